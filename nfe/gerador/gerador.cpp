/*
 * Builds an XML text by appending. wGrupo opens and closes groups, keeping the open-group path in
 * FTagNivel and the indentation level inside the options. wCampo formats each typed field, writes
 * it and sends its alerts through wAlerta, which stamps them with that path. When LayoutArquivoTXT
 * holds lines, the same calls fill a TXT text alongside: gtNivel copies a group's marked layout
 * lines and gtCampo fills their field tokens. gtAjustarRegistros must run last to clear what was
 * left unfilled.
 */
#include "nfe/gerador/gerador.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"
#include "nfe/gerador/auxiliar.h"
#include "nfe/xmlbase/campo.h"

namespace {

constexpr std::string_view kQuebra = "\r\n";
constexpr std::string_view kTrema = "\xC2\xA8";  // "¨", the end mark of a layout field

// Lines of a text, split at CR LF, CR or LF, as a string list reads them.
std::vector<std::string> Linhas(std::string_view texto) {
  // Each CR LF, CR or LF closes one line, so "a\n\nb" gives a, an empty line and b. A text ending
  // in a break adds no empty line, so Linhas(JuntarLinhas(v)) gives v back when no element holds a
  // break.
  std::vector<std::string> linhas;
  std::string atual;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\r' || c == '\n') {
      linhas.push_back(atual);
      atual.clear();
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    } else {
      atual += c;
    }
  }
  if (!atual.empty()) linhas.push_back(atual);
  return linhas;
}

std::string JuntarLinhas(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const auto& l : linhas) texto += l + std::string(kQuebra);
  return texto;
}

// True when the group text (without its closing slash) begins with a name of a
// "|name|name|" list.
bool ComecaComListado(std::string_view lista, std::string_view grupo) {
  if (!grupo.empty() && grupo[0] == '/') grupo.remove_prefix(1);
  // Empty entries from the outer bars are skipped. The test is a prefix one, so an entry "det"
  // also covers "detPag" and "det nItem=\"1\"".
  for (const std::string& nome : base::Split(lista, '|'))
    if (!nome.empty() && base::StartsStr(nome, grupo)) return true;
  return false;
}

}  // namespace

TGeradorOpcoes::TGeradorOpcoes() : FormatoAlerta(DUDeXmlBase::kFormatoAlertaPadrao) {}

void TGeradorOpcoes::Assign(const TGeradorOpcoes& source) { *this = source; }

void TGerador::Assign(const TGerador& source) { *this = source; }

void TGerador::EscreverLinha(std::string_view texto, int nivel) {
  // Negative values count as zero; level 2 with TamanhoIdentacao 3 gives 6 blanks.
  const int brancos = std::max(0, nivel) * std::max(0, FOpcoes.TamanhoIdentacao);
  ArquivoFormatoXML += std::string(static_cast<std::size_t>(brancos), ' ');
  ArquivoFormatoXML += texto;
  ArquivoFormatoXML += kQuebra;
}

void TGerador::wGrupo(std::string_view grupo, std::string_view id, bool identar) {
  const bool fechamento = !grupo.empty() && grupo[0] == '/';
  // Prefixo goes after the slash of a closing group: with "ns:", "/infProt" becomes "/ns:infProt".
  // Attribute text stays part of the name written.
  const std::string nome = fechamento ? "/" + Prefixo + std::string(grupo.substr(1)) : Prefixo + std::string(grupo);

  // Runs first, for closing groups too, so the level's TXT lines exist before the attribute below
  // or any field fills them.
  gtNivel(id);
  // Only the first attribute is read: "infProt Id=\"ID1\"" gives the name "Id" and the value
  // "ID1", which fill the "|ID¨" token of the level's TXT lines.
  if (grupo.find("=\"") != std::string_view::npos || grupo.find("= \"") != std::string_view::npos) {
    const std::size_t branco = grupo.find(' ');
    const std::size_t igual = grupo.find('=');
    const std::size_t aspa1 = grupo.find('"');
    const std::size_t aspa2 = grupo.find('"', aspa1 + 1);
    const std::string nome_atributo =
        branco != std::string_view::npos && branco < igual ? std::string(grupo.substr(branco + 1, igual - branco - 1))
                                                           : std::string();
    const std::string valor =
        aspa2 != std::string_view::npos ? std::string(grupo.substr(aspa1 + 1, aspa2 - aspa1 - 1)) : std::string();
    gtCampo(base::Trim(nome_atributo), valor);
  }

  if (!ComecaComListado(FIgnorarTagNivel, grupo)) {
    if (!fechamento) {
      FTagNivel += "<" + std::string(grupo) + ">";
    } else {
      const std::string fechado(grupo.substr(1));
      // A det opening carries attributes, so its closing cuts the path from the first "<det" on:
      // "<infNFe><det nItem=\"1\"><prod>" becomes "<infNFe>".
      if (base::StartsStr("det", fechado)) {
        const std::size_t det = FTagNivel.find("<det");
        if (det != std::string::npos) FTagNivel.resize(det);
      } else {
        const std::size_t p = FTagNivel.find("<" + fechado + ">");
        if (p != std::string::npos) FTagNivel.erase(p, fechado.size() + 2);
      }
    }
  }

  const std::string tag = "<" + nome + ">";
  if (!FOpcoes.IdentarXML) {
    ArquivoFormatoXML += tag;
    return;
  }
  // The level lives in FOpcoes and so persists between calls. A closing steps down before writing
  // and an opening steps up after, so both tags of a group opened at level 1 are written at level
  // 1. identar false keeps the level; groups listed in FIgnorarTagIdentacao are written one level
  // lower but still move it.
  int& nivel = FOpcoes.FNivelIdentacao;
  if (fechamento && identar && nivel > 0) --nivel;
  EscreverLinha(tag, nivel - (ComecaComListado(FIgnorarTagIdentacao, grupo) ? 1 : 0));
  if (!fechamento && identar) ++nivel;
}

void TGerador::wCampo(TDUDeTipoCampo tipo, std::string_view id_bruto, std::string_view tag_bruta, std::int16_t minimo,
                      std::int16_t maximo, std::int16_t ocorrencia, const Variant& valor, std::string_view descricao,
                      bool parse_texto, std::string_view atributo_bruto) {
  using namespace DUDeXmlBase;
  // Nothing is written, alerted or filled into the TXT.
  if (ocorrencia < 0) return;
  const std::string id = base::Trim(id_bruto);
  const std::string tag = Prefixo + base::Trim(tag_bruta);
  const std::string atributo = base::Trim(atributo_bruto);

  // FormatarCampo gives the text and its empty and invalid flags; one field can thus raise two
  // alerts, the invalid one and EscolherAlerta's.
  const CampoFormatado campo = FormatarCampo(tipo, valor, minimo, maximo, ocorrencia, FOpcoes.DecimalChar,
                                             FOpcoes.SuprimirDecimais, EstiloCampo::Gerador);
  if (campo.conteudo_invalido) wAlerta(id, tag, descricao, kMsgConteudoInvalido);
  wAlerta(id, tag, descricao, EscolherAlerta(campo, valor, ocorrencia, EstiloCampo::Gerador));

  // With SomenteValidar the alerts above and the TXT fill below still happen; only the XML is
  // skipped.
  if (!FOpcoes.SomenteValidar) {
    const std::string attr = atributo.empty() ? std::string() : " " + atributo;
    const int nivel = FOpcoes.FNivelIdentacao;
    // An empty value is written only for occurrence 1, as <tag/> or <tag></tag>; with occurrence 0
    // an empty field leaves no element.
    if (ocorrencia == 1 && campo.vazio) {
      const bool curto = FOpcoes.TagVaziaNoFormatoResumido;
      if (FOpcoes.IdentarXML)
        EscreverLinha(curto ? "<" + tag + "/>" : "<" + tag + "></" + tag + ">", nivel);
      else
        ArquivoFormatoXML += curto ? "<" + tag + attr + "/>" : "<" + tag + attr + "></" + tag + ">";
    } else if (!campo.vazio) {
      // parse_texto filters and escapes the content, always replacing line breaks with
      // QuebraLinha; otherwise the content is written as formatted.
      const std::string conteudo =
          parse_texto ? pcnAuxiliar::FiltrarTextoXML(FOpcoes.RetirarEspacos, campo.conteudo, FOpcoes.RetirarAcentos,
                                                     true, FOpcoes.QuebraLinha)
                      : campo.conteudo;
      const std::string elemento = "<" + tag + attr + ">" + conteudo + "</" + tag + ">";
      if (FOpcoes.IdentarXML)
        EscreverLinha(elemento, nivel);
      else
        ArquivoFormatoXML += elemento;
    }
  }
  // Runs even in validation mode, with the prefixed tag; an empty field fills its token with
  // nothing.
  gtCampo(tag, campo.vazio ? std::string() : campo.conteudo);
}

void TGerador::wCampoCNPJCPF(std::string_view id_cnpj, std::string_view id_cpf, std::string_view numero,
                             bool obrigatorio, bool preencher_zeros) {
  using namespace DUDeXmlBase;
  const DocumentoCNPJCPF d =
      PrepararCNPJCPF(DUDeDFeUtil::CNPJCPFNormalizado(numero), obrigatorio, preencher_zeros);
  const std::int16_t ocorrencia = obrigatorio ? 1 : 0;
  if (d.cpf) {
    wCampo(TDUDeTipoCampo::tcStr, id_cpf, "CPF", 0, 11, ocorrencia, d.numero);
    // A CPF is always checked, a CNPJ only when d.conferir is set.
    if (!pcnAuxiliar::ConferirCPF(d.numero)) wAlerta(id_cpf, "CPF", "CPF", kMsgConteudoInvalido);
  } else {
    wCampo(TDUDeTipoCampo::tcStr, id_cnpj, "CNPJ", 0, 14, ocorrencia, d.numero);
    if (d.conferir && !pcnAuxiliar::ConferirCNPJ(d.numero)) wAlerta(id_cnpj, "CNPJ", "CNPJ", kMsgConteudoInvalido);
  }
  if (d.tamanho_invalido)
    wAlerta(std::string(id_cnpj) + "-" + std::string(id_cpf), "CNPJ-CPF", "CNPJ/CPF", kMsgConteudoInvalido);
}

void TGerador::CampoDocumento(std::string_view tag, std::string_view id, std::string_view descricao, int tamanho,
                              std::string_view numero, int codigo_pais, bool obrigatorio, bool cnpj) {
  // Any country code other than 1058 writes the tag as a mandatory empty field, with no digits and
  // no check.
  if (codigo_pais != 1058) {
    wCampo(TDUDeTipoCampo::tcStr, id, tag, 0, 0, 1, std::string());
    return;
  }
  const std::string n = cnpj ? DUDeDFeUtil::CNPJCPFNormalizado(numero) : base::SomenteNumeros(numero);
  const auto t = static_cast<std::int16_t>(tamanho);
  // minimo and maximo both equal tamanho, so the length must be exact: 14 for CNPJ, 11 for CPF.
  wCampo(cnpj ? DUDeXmlBase::TipoCampoCNPJ(n) : TDUDeTipoCampo::tcEsp, id, tag, t, t, obrigatorio ? 1 : 0, n, descricao);
  const bool valido = cnpj ? pcnAuxiliar::ConferirCNPJ(n) : pcnAuxiliar::ConferirCPF(n);
  if (!valido) wAlerta(id, tag, descricao, DUDeXmlBase::kMsgConteudoInvalido);
}

void TGerador::wCampoCNPJ(std::string_view id, std::string_view cnpj, int codigo_pais, bool obrigatorio) {
  CampoDocumento("CNPJ", id, "CNPJ(MF)", 14, cnpj, codigo_pais, obrigatorio, true);
}

void TGerador::wCampoCPF(std::string_view id, std::string_view cpf, int codigo_pais, bool obrigatorio) {
  CampoDocumento("CPF", id, "CPF", 11, cpf, codigo_pais, obrigatorio, false);
}

void TGerador::wTexto(std::string_view texto) { ArquivoFormatoXML += texto; }

void TGerador::wAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                       std::string_view alerta) {
  // %TAGNIVEL% takes the path open at the time of the call, so each alert names where its field
  // sits.
  const std::string formato = base::ReplaceAll(FOpcoes.FormatoAlerta, "%TAGNIVEL%", FTagNivel);
  const std::string linha = DUDeXmlBase::FormatarAlerta(formato, id, tag, descricao, alerta);
  if (!linha.empty()) ListaDeAlertas.push_back(linha);
}

void TGerador::gtNivel(std::string_view id) {
  if (LayoutArquivoTXT.empty()) return;
  FIDNivel = base::UpperCase(id);
  const std::string marca = "<" + FIDNivel + ">";
  // Every layout line holding the mark, compared without case, is appended in layout order.
  // Opening the same id again, as with repeated items, appends a fresh copy.
  for (const std::string& linha : LayoutArquivoTXT)
    if (base::UpperCase(linha).find(marca) != std::string::npos) ArquivoFormatoTXT += linha + std::string(kQuebra);
}

void TGerador::gtCampo(std::string_view tag, std::string_view valor) {
  if (LayoutArquivoTXT.empty()) return;
  const std::string nivel = "<" + FIDNivel + ">";
  // The token is "|", then the tag in upper case, then the end mark. Replacing it with "|" plus
  // the value removes the mark, so a line already filled is not filled again and a repeated
  // level's new copy takes the next value. Only the first token on each line is replaced.
  const std::string campo = "|" + base::UpperCase(tag) + std::string(kTrema);
  std::vector<std::string> linhas = Linhas(ArquivoFormatoTXT);
  for (std::string& linha : linhas) {
    const std::string maiusculas = base::UpperCase(linha);
    if (maiusculas.find(nivel) == std::string::npos) continue;
    const std::size_t p = maiusculas.find(campo);
    if (p != std::string::npos) linha.replace(p, campo.size(), "|" + std::string(valor));
  }
  ArquivoFormatoTXT = JuntarLinhas(linhas);
}

void TGerador::gtAjustarRegistros(std::string_view id) {
  if (LayoutArquivoTXT.empty()) return;
  // Every "|name¨" token of the layout.
  std::set<std::string> tokens;
  // A token runs from a bar to the first end mark found before the next bar, e.g. "|XNOME¨" and
  // "|CNPJ¨" in "|XNOME¨|CNPJ¨"; every bar is tried as a start.
  for (const std::string& linha : LayoutArquivoTXT) {
    std::size_t p = 0;
    while ((p = linha.find('|', p)) != std::string::npos) {
      const std::size_t fim = linha.find(kTrema, p + 1);
      const std::size_t prox = linha.find('|', p + 1);
      if (fim != std::string::npos && (prox == std::string::npos || fim < prox))
        tokens.insert(linha.substr(p, fim + kTrema.size() - p));
      p = p + 1;
    }
  }
  std::vector<std::string> saida;
  for (std::string linha : Linhas(ArquivoFormatoTXT)) {
    const bool do_layout =
        std::find(LayoutArquivoTXT.begin(), LayoutArquivoTXT.end(), linha) != LayoutArquivoTXT.end();
    // A line still identical to a layout line and holding an end mark had no field filled, so the
    // whole record is dropped.
    if (do_layout && linha.find(kTrema) != std::string::npos) continue;
    const std::size_t marca = linha.find("^ID^");
    // ^ID^ is replaced by id unless it opens the line.
    if (marca != std::string::npos && marca > 0) linha = base::ReplaceAll(linha, "^ID^", id);
    for (const std::string& token : tokens) {
      const std::size_t p = linha.find(token);
      if (p != std::string::npos) linha.replace(p, token.size(), "|");
    }
    const std::size_t maior = linha.find('>');
    if (maior != std::string::npos) {
      linha = base::Trim(linha.substr(maior + 1));
      const std::size_t barra = linha.find('|');
      const std::string antes = linha.substr(0, barra == std::string::npos ? linha.size() : barra);
      // The record name before the first bar gets its last character lowered when it is longer
      // than two characters, is not "NOTA FISCAL" and does not end in a digit: "E10A" becomes
      // "E10a", while "C05" stays as it is.
      if (antes.size() > 2 && base::UpperCase(antes) != "NOTA FISCAL" &&
          !std::isdigit(static_cast<unsigned char>(antes.back()))) {
        const std::size_t ultimo = antes.size() - 1;
        linha[ultimo] = static_cast<char>(std::tolower(static_cast<unsigned char>(linha[ultimo])));
      }
    }
    saida.push_back(linha);
  }
  ArquivoFormatoTXT = JuntarLinhas(saida);
}

bool TGerador::SalvarArquivo(const std::filesystem::path& caminho, TpcnFormatoGravacao formato) {
  // One more CR LF follows the chosen text; true is returned on every path that returns.
  const std::string& texto = formato == TpcnFormatoGravacao::fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT;
  base::WriteFileAtomic(caminho, texto + std::string(kQuebra));
  return true;
}
