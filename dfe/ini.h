#pragma once
// An INI store held in memory: the services table of the DF-e component and the INI
// form of its settings. Sections and keys keep their order and compare without regard
// to ASCII case; values are trimmed text.
//
// Reading text: "[name]" opens a section (a name repeated later continues the first
// one), "key=value" adds a key to the current section, lines that start with ";" and
// blank lines are skipped, and so is anything before the first section and any line
// without "=". A key repeated in a section keeps its first value.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDUDeIni {
 public:
  TDUDeIni() = default;
  explicit TDUDeIni(std::string nome) : FNome(std::move(nome)) {}

  // The name the store was made for (a file name); only kept.
  const std::string& Nome() const { return FNome; }
  void SetNome(std::string nome) { FNome = std::move(nome); }

  // Replaces the whole content.
  void CarregarTexto(std::string_view texto);
  void CarregarLinhas(const std::vector<std::string>& linhas);
  // The content as text: sections in order, each followed by a blank line, CR LF.
  std::string Texto() const;
  void Limpar() {
    FSecoes.clear();
    FIndice.clear();
  }

  bool SecaoExiste(std::string_view secao) const;
  bool ValorExiste(std::string_view secao, std::string_view chave) const;
  std::vector<std::string> Secoes() const;
  // The key names of a section in order; empty when the section is missing.
  std::vector<std::string> Chaves(std::string_view secao) const;

  std::string LerTexto(std::string_view secao, std::string_view chave, std::string_view padrao = "") const;
  // A value that is not a whole decimal number gives the default.
  int LerInteiro(std::string_view secao, std::string_view chave, int padrao) const;
  // "1" and "0" as written by GravarBooleano; "true"/"false" are read too; anything
  // else gives the default.
  bool LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const;

  // Creates the section and the key when missing; the key keeps its place otherwise.
  // Line breaks in a value would break the text form, so they are written as blanks.
  void GravarTexto(std::string_view secao, std::string_view chave, std::string_view valor);
  void GravarInteiro(std::string_view secao, std::string_view chave, long long valor);
  void GravarBooleano(std::string_view secao, std::string_view chave, bool valor);
  void ApagarChave(std::string_view secao, std::string_view chave);

  // Reads a file (missing: empty store) / writes the text through a temporary file and a
  // rename, readable by the owner only, since settings name certificates.
  void CarregarArquivo(const std::filesystem::path& arquivo);
  void SalvarArquivo(const std::filesystem::path& arquivo) const;

 private:
  // Names are found through their upper-case form, so a large text loads in linear time.
  struct Secao {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> valores;
    std::unordered_map<std::string, std::size_t> indice;
  };
  const Secao* Procurar(std::string_view secao) const;
  Secao& Obter(std::string_view secao);
  static const std::string* Valor(const Secao& secao, std::string_view chave);

  std::string FNome;
  std::vector<Secao> FSecoes;
  std::unordered_map<std::string, std::size_t> FIndice;
};

// The lines of a text file's bytes: a UTF-8 byte-order mark dropped, bytes that are not
// UTF-8 read as Windows-1252, CR LF, LF or CR ending a line (no empty line after the last).
std::vector<std::string> LinhasDeTexto(std::string_view bytes);
