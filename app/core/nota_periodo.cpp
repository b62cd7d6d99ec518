/*
 * Holds a period's notes in pages of records whose text fields are views into large character
 * blocks owned by the list, so thousands of notes cost few allocations. Add copies each text field
 * into the blocks through Guardar, reusing the previous note's text when it is equal, then puts
 * the record in the last page, opening a new page every kPagina notes. Only the characters are
 * moved into the blocks: the records' other fields are copied as they are. Bytes estimates the
 * memory held.
 */
#include "app/core/nota_periodo.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"

namespace app {
namespace {

// Large enough that a block's own bookkeeping is lost in it, small enough that the
// last block's unused room is too.
constexpr std::size_t kBloco = 64 * 1024;

}  // namespace

const TOstrelNotaPeriodo& TOstrelListaNotasPeriodo::Items(int index) const {
  // The pages may hold unused records past FCount, so the bounds come from FCount, not from the
  // pages.
  if (index < 0 || index >= FCount) throw base::EArgumentOutOfRangeException();
  return Nota(index);
}

void TOstrelListaNotasPeriodo::Add(const TOstrelNotaPeriodo& nota) {
  // Comparing with the previous note's stored views lets runs of equal texts, such as one
  // company's id, share storage.
  const TOstrelNotaPeriodo* anterior = FCount ? &Nota(FCount - 1) : nullptr;
  const auto texto = [&](std::string_view TOstrelNotaPeriodo::*campo) {
    return Guardar(nota.*campo, anterior ? (*anterior).*campo : std::string_view());
  };
  TOstrelNotaPeriodo guardada = nota;
  guardada.IdEmpresa = texto(&TOstrelNotaPeriodo::IdEmpresa);
  guardada.NumeroRP = texto(&TOstrelNotaPeriodo::NumeroRP);
  guardada.Serie = texto(&TOstrelNotaPeriodo::Serie);
  guardada.ChaveEletronica = texto(&TOstrelNotaPeriodo::ChaveEletronica);
  guardada.ChaveContingencia = texto(&TOstrelNotaPeriodo::ChaveContingencia);
  guardada.PathXml = texto(&TOstrelNotaPeriodo::PathXml);
  guardada.PathXmlEnvio = texto(&TOstrelNotaPeriodo::PathXmlEnvio);
  // When FCount is a multiple of kPagina, e.g. 0 or kPagina, the last page is full or absent, and
  // the note becomes slot 0 of a new page.
  if (FCount % kPagina == 0) FPaginas.push_back(std::make_unique<TOstrelNotaPeriodo[]>(kPagina));
  FPaginas.back()[static_cast<std::size_t>(FCount % kPagina)] = guardada;
  ++FCount;
}

std::size_t TOstrelListaNotasPeriodo::Bytes() const {
  // Counts capacities and whole blocks, unused room included, since that is what is held.
  return sizeof *this + FPaginas.capacity() * sizeof(FPaginas[0]) +
         FPaginas.size() * kPagina * sizeof(TOstrelNotaPeriodo) + FBlocos.capacity() * sizeof(FBlocos[0]) +
         FBytesBlocos;
}

// A text equal to the previous note's same field is that note's text again.
std::string_view TOstrelListaNotasPeriodo::Guardar(std::string_view texto, std::string_view anterior) {
  // Empty text takes no storage and yields an empty view.
  if (texto.empty()) return {};
  if (texto == anterior) return anterior;
  // A text that does not fit in the room left opens a new block, and that room is abandoned. A
  // text longer than kBloco, e.g. 70000 chars, gets a block of exactly that size and leaves
  // FRestante at 0.
  if (texto.size() > FRestante) {
    const std::size_t tamanho = std::max(kBloco, texto.size());
    FBlocos.push_back(std::make_unique_for_overwrite<char[]>(tamanho));
    FBytesBlocos += tamanho;
    FLivre = FBlocos.back().get();
    FRestante = tamanho;
  }
  std::memcpy(FLivre, texto.data(), texto.size());
  const std::string_view guardado(FLivre, texto.size());
  FLivre += texto.size();
  FRestante -= texto.size();
  return guardado;
}

}  // namespace app
