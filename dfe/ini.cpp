/*
 * Holds an INI store as a vector of sections in load order, each with its key/value pairs in
 * order, plus hash indexes from the trimmed upper-case name to a position in those vectors. Every
 * lookup goes through Procurar or Valor, and every insertion through Obter or a try_emplace on an
 * index, so an index and its vector must always change together; ApagarChave renumbers the indexes
 * it leaves behind. Text is read with CR, LF or CR LF breaks and written with CR LF, and file
 * bytes are decoded from UTF-8 or Windows-1252 before parsing.
 */
#include "dfe/ini.h"

#include "base/files.h"
#include "base/text.h"

namespace {

std::string SemQuebras(std::string_view valor) {
  std::string resultado(valor);
  for (char& c : resultado) {
    // CR and LF each become one blank, so "a\r\nb" turns into "a  b" with two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return resultado;
}

}  // namespace

const TDUDeIni::Secao* TDUDeIni::Procurar(std::string_view secao) const {
  const auto it = FIndice.find(base::UpperCase(base::TrimmedView(secao)));
  // The pointer points into FSecoes, so adding a section through Obter can move the element; hold
  // it only until the next insertion.
  return it == FIndice.end() ? nullptr : &FSecoes[it->second];
}

TDUDeIni::Secao& TDUDeIni::Obter(std::string_view secao) {
  const std::string nome = base::Trim(secao);
  // The index is the position the section will take, and it is used only when the name is new; a
  // known name, in any case, returns the existing section and keeps the spelling it was first
  // given.
  const auto [it, nova] = FIndice.try_emplace(base::UpperCase(nome), FSecoes.size());
  if (nova) FSecoes.push_back(Secao{nome, {}, {}});
  return FSecoes[it->second];
}

const std::string* TDUDeIni::Valor(const Secao& secao, std::string_view chave) {
  const auto it = secao.indice.find(base::UpperCase(base::TrimmedView(chave)));
  return it == secao.indice.end() ? nullptr : &secao.valores[it->second].second;
}

void TDUDeIni::CarregarTexto(std::string_view texto) {
  Limpar();
  Secao* atual = nullptr;
  std::size_t inicio = 0;
  // The "<=" lets a last line without a break be read; a CR LF pair yields an empty line between
  // its two characters, which the empty-line test skips.
  while (inicio <= texto.size()) {
    std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view linha = base::TrimmedView(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
    if (linha.empty() || linha.front() == ';') continue;
    // "[]" opens a section with an empty name; a "[" with no closing "]" is read like any other
    // line.
    if (linha.front() == '[' && linha.back() == ']' && linha.size() >= 2) {
      // atual is reassigned at once, so the move of FSecoes that a new section may cause never
      // leaves it pointing at an old element.
      atual = &Obter(linha.substr(1, linha.size() - 2));
      continue;
    }
    const std::size_t igual = linha.find('=');
    if (!atual || igual == std::string_view::npos) continue;
    const std::string chave = base::Trim(linha.substr(0, igual));
    if (chave.empty()) continue;
    // try_emplace fails for a key already in the section, so the first value wins and later ones
    // are dropped.
    if (atual->indice.try_emplace(base::UpperCase(chave), atual->valores.size()).second) {
      atual->valores.emplace_back(chave, base::Trim(linha.substr(igual + 1)));
    }
  }
}

void TDUDeIni::CarregarLinhas(const std::vector<std::string>& linhas) {
  CarregarTexto(base::Join(linhas, "\n"));
}

std::string TDUDeIni::Texto() const {
  std::string texto;
  for (const Secao& secao : FSecoes) {
    texto += "[" + secao.nome + "]\r\n";
    for (const auto& [chave, valor] : secao.valores) texto += chave + "=" + valor + "\r\n";
    texto += "\r\n";
  }
  return texto;
}

bool TDUDeIni::SecaoExiste(std::string_view secao) const { return Procurar(secao) != nullptr; }

bool TDUDeIni::ValorExiste(std::string_view secao, std::string_view chave) const {
  const Secao* s = Procurar(secao);
  return s && Valor(*s, chave);
}

std::vector<std::string> TDUDeIni::Secoes() const {
  std::vector<std::string> nomes;
  for (const Secao& secao : FSecoes) nomes.push_back(secao.nome);
  return nomes;
}

std::vector<std::string> TDUDeIni::Chaves(std::string_view secao) const {
  std::vector<std::string> chaves;
  if (const Secao* s = Procurar(secao)) {
    for (const auto& par : s->valores) chaves.push_back(par.first);
  }
  return chaves;
}

std::string TDUDeIni::LerTexto(std::string_view secao, std::string_view chave, std::string_view padrao) const {
  const Secao* s = Procurar(secao);
  const std::string* valor = s ? Valor(*s, chave) : nullptr;
  return valor ? *valor : std::string(padrao);
}

int TDUDeIni::LerInteiro(std::string_view secao, std::string_view chave, int padrao) const {
  int valor = 0;
  // A missing key reads as "" through LerTexto's default, which fails the conversion and gives
  // padrao.
  return base::TryStrToInt(LerTexto(secao, chave), valor) ? valor : padrao;
}

bool TDUDeIni::LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const {
  const std::string valor = LerTexto(secao, chave);
  // "1" and "0" must match exactly, "true" and "false" in any case; blanks around them cannot
  // occur, since every stored value is trimmed.
  if (valor == "1" || base::SameText(valor, "true")) return true;
  if (valor == "0" || base::SameText(valor, "false")) return false;
  return padrao;
}

void TDUDeIni::GravarTexto(std::string_view secao, std::string_view chave, std::string_view valor) {
  Secao& s = Obter(secao);
  const std::string nome = base::Trim(chave);
  // A new key is appended at the end of its section; an existing one is overwritten in place and
  // keeps its first spelling.
  const auto [it, nova] = s.indice.try_emplace(base::UpperCase(nome), s.valores.size());
  if (nova) {
    s.valores.emplace_back(nome, base::Trim(SemQuebras(valor)));
  } else {
    s.valores[it->second].second = base::Trim(SemQuebras(valor));
  }
}

void TDUDeIni::GravarInteiro(std::string_view secao, std::string_view chave, long long valor) {
  GravarTexto(secao, chave, std::to_string(valor));
}

void TDUDeIni::GravarBooleano(std::string_view secao, std::string_view chave, bool valor) {
  GravarTexto(secao, chave, valor ? "1" : "0");
}

void TDUDeIni::ApagarChave(std::string_view secao, std::string_view chave) {
  const auto it = FIndice.find(base::UpperCase(base::TrimmedView(secao)));
  if (it == FIndice.end()) return;
  Secao& s = FSecoes[it->second];
  const auto achada = s.indice.find(base::UpperCase(base::TrimmedView(chave)));
  if (achada == s.indice.end()) return;
  const std::size_t posicao = achada->second;
  // Erasing shifts the later pairs down by one, so every index above the erased position is
  // lowered to match: with A at 0, B at 1 and C at 2, deleting B moves C's index from 2 to 1. The
  // section stays even when left empty.
  s.valores.erase(s.valores.begin() + static_cast<std::ptrdiff_t>(posicao));
  s.indice.erase(achada);
  for (auto& [_, indice] : s.indice) {
    if (indice > posicao) --indice;
  }
}

std::vector<std::string> LinhasDeTexto(std::string_view bytes) {
  const std::string texto = base::DecodeUtf8OrCp1252(base::StripUtf8Bom(bytes));
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) fim = texto.size();
    linhas.push_back(texto.substr(inicio, fim - inicio));
    // A CR LF pair counts as one break and a lone CR or LF as one, so "a\r\n\nb" gives "a", "" and
    // "b".
    inicio = fim + (texto.compare(fim, 2, "\r\n") == 0 ? 2 : 1);
  }
  return linhas;
}

void TDUDeIni::CarregarArquivo(const std::filesystem::path& arquivo) {
  std::string texto;
  if (base::TryReadFileBytes(arquivo, texto)) {
    // The decoded text goes straight to CarregarTexto, which splits lines itself.
    CarregarTexto(base::DecodeUtf8OrCp1252(base::StripUtf8Bom(texto)));
  } else {
    // An unreadable file leaves an empty store rather than the previous content.
    Limpar();
  }
}

void TDUDeIni::SalvarArquivo(const std::filesystem::path& arquivo) const {
  // Permission bits 0600: read and write for the owner only.
  base::WriteFileAtomic(arquivo, Texto(), std::filesystem::perms(0600));
}
