#pragma once
// The older string reader: cuts groups out of an XML text by searching for their
// tags and reads typed fields and attributes from the current group. It parses
// nothing, so it also reads answers that are not well formed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/variant.h"

namespace pcnLeitor {

// Optional routine asked first by TLeitor::rCampo with the type, the tag and the
// field's text; it sets tratado with valor to answer in its place. Nothing in the
// system sets it.
using rCampoHookFunc = std::function<void(TDUDeTipoCampo tipo, const std::string& tag, const std::string& conteudo,
                                          bool& tratado, Variant& valor)>;
extern rCampoHookFunc rCampoHook;

// 1-based position of an attribute name in texto from inicio on: the name as given
// when it ends with "=", else the name followed by "=", else by a blank; 0 when absent.
std::size_t PosicaoAtributo(std::string_view atributo, std::string_view texto, std::size_t inicio = 1);

}  // namespace pcnLeitor

// The whole text of a reader: a string that counts its assignments, so that the
// reader knows, without comparing texts, when the one it searched last has changed.
// It reads as a std::string; it changes only by assignment.
class TLeitorTexto {
 public:
  TLeitorTexto() = default;
  TLeitorTexto& operator=(std::string texto) {
    FTexto = std::move(texto);
    ++FGeracao;
    return *this;
  }
  operator const std::string&() const { return FTexto; }
  operator std::string_view() const { return FTexto; }
  const std::string& Texto() const { return FTexto; }
  std::uint64_t Geracao() const { return FGeracao; }
  friend bool operator==(const TLeitorTexto& a, std::string_view b) { return a.FTexto == b; }
  friend std::ostream& operator<<(std::ostream& out, const TLeitorTexto& t) { return out << t.FTexto; }

 private:
  std::string FTexto;
  std::uint64_t FGeracao = 0;
};

class TLeitor {
 public:
  static constexpr int kNiveis = 10;

  TLeitorTexto Arquivo;  // the whole text
  std::string Grupo;     // the group fields are read from
  bool FloatIsIntString = false;  // decimal fields hold integers with implied decimals

  // The file's lines joined by CR LF with a final line break; raises base::Exception
  // when the file cannot be read.
  bool CarregarArquivo(const std::filesystem::path& caminho);
  bool CarregarArquivo(std::istream& stream);

  // The item-th element named tag_inicio (ended by tag_fim, the same name when
  // empty) inside the group last extracted at nivel - 1 (the whole text at level 1);
  // it becomes Grupo and the text of nivel. Empty when absent. nivel must lie from 1
  // to 10 (base::EArgumentOutOfRangeException otherwise). Taking the items of one
  // text in order costs as much as one pass over it.
  std::string rExtrai(int nivel, std::string_view tag_inicio, std::string_view tag_fim = "", int item = 1);
  // The typed value of the first element named tag in Grupo (names compared without
  // regard to case); empty when a stop tag stands before it.
  Variant rCampo(TDUDeTipoCampo tipo, std::string_view tag, std::string_view tag_parada = "");
  std::string rCampoCNPJCPF(std::string_view tag_parada = "");
  // An attribute value of Grupo (double or single quotes), searched from tag on when
  // the first match stands before it.
  std::string rAtributo(std::string_view atributo, std::string_view tag = "");

  static std::size_t PosLast(std::string_view sub, std::string_view texto);

  void GroupStore();
  void GroupRestore(bool remover_ultimo = true);

  const std::string& Nivel(int nivel) const;

 private:
  // Where the search for an item began last time, per level: the next item of the
  // same text and end tag starts from there.
  struct Retomada {
    std::uint64_t geracao = 0;
    std::string fim;
    int item = 0;
    std::size_t posicao = 0;
  };

  std::array<std::string, kNiveis + 1> FNivel;  // entry 0 unused: level 0 is Arquivo
  // Bumped whenever the text of a level changes (level 0: Arquivo counts itself).
  std::array<std::uint64_t, kNiveis + 1> FGeracao{};
  std::array<Retomada, kNiveis + 1> FRetomada;
  std::vector<std::string> FGroup;
};
