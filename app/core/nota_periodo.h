#pragma once
// The notes of a period as the download service keeps them between clicks: the
// fields the period's list reads, held compactly. A month of a busy shop is hundreds
// of thousands of notes, and ten strings a note cost more than the notes' own data:
// here the numbers are numbers, and every text lives in blocks the list owns, the
// company id and the series (the same from note to note) once for a run of notes
// that share them, so a note costs its record and the bytes of its own texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/core/modelo.h"
#include "base/datetime.h"

namespace app {

// One note of the period. Its texts are views into the blocks of the list that
// holds it: valid while the list is.
struct TOstrelNotaPeriodo {
  std::string_view IdEmpresa;
  std::string_view NumeroRP;
  std::string_view Serie;
  std::string_view ChaveEletronica;
  std::string_view ChaveContingencia;
  std::string_view PathXml;
  std::string_view PathXmlEnvio;
  double NumeroNota = 0;
  double ValorTotal = 0;
  base::TDateTime DataEmissao = 0;  // local time
  TNFCeSituacaoNotaEletronica Situacao = TNFCeSituacaoNotaEletronica::snEmAberto;
  TNFCeAmbiente Ambiente = TNFCeAmbiente::taProducao;
};

class TOstrelListaNotasPeriodo {
 public:
  TOstrelListaNotasPeriodo() = default;
  // The notes' texts point into the blocks: the list neither copies nor moves them away.
  TOstrelListaNotasPeriodo(const TOstrelListaNotasPeriodo&) = delete;
  TOstrelListaNotasPeriodo& operator=(const TOstrelListaNotasPeriodo&) = delete;

  int Count() const { return FCount; }
  // Raises base::EArgumentOutOfRangeException for an index outside 0 .. Count - 1.
  const TOstrelNotaPeriodo& Items(int index) const;

  class Iterador {
   public:
    Iterador(const TOstrelListaNotasPeriodo& lista, int index) : FLista(&lista), FIndex(index) {}
    const TOstrelNotaPeriodo& operator*() const { return FLista->Nota(FIndex); }
    const TOstrelNotaPeriodo* operator->() const { return &FLista->Nota(FIndex); }
    Iterador& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator==(const Iterador& other) const { return FIndex == other.FIndex; }

   private:
    const TOstrelListaNotasPeriodo* FLista;
    int FIndex;
  };
  Iterador begin() const { return {*this, 0}; }
  Iterador end() const { return {*this, FCount}; }

  // Appends the note with its texts copied into the list's blocks; the texts it was
  // given may go away afterwards.
  void Add(const TOstrelNotaPeriodo& nota);

  // What the list holds in memory: its records and its text blocks.
  std::size_t Bytes() const;

 private:
  // Pages of records, so the list grows without copying what it holds or keeping
  // room for as many again.
  static constexpr int kPagina = 512;

  const TOstrelNotaPeriodo& Nota(int index) const {
    return FPaginas[static_cast<std::size_t>(index / kPagina)][static_cast<std::size_t>(index % kPagina)];
  }
  std::string_view Guardar(std::string_view texto, std::string_view anterior);

  std::vector<std::unique_ptr<TOstrelNotaPeriodo[]>> FPaginas;
  int FCount = 0;
  std::vector<std::unique_ptr<char[]>> FBlocos;
  std::size_t FBytesBlocos = 0;
  char* FLivre = nullptr;  // the room left in the last block
  std::size_t FRestante = 0;
};

}  // namespace app
