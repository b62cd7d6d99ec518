/*
 * Reads an XML text by plain searching. CarregarArquivo sets Arquivo, and rExtrai cuts an element
 * out of the level above into its own level and Grupo. rCampo, rAtributo and rCampoCNPJCPF read
 * only from Grupo. A level must be extracted before the one below it, and generation counters tell
 * rExtrai when a saved resume point still fits, so items read in order are not rescanned from the
 * start.
 */
#include "nfe/gerador/leitor.h"

#include <algorithm>
#include <iterator>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "nfe/xmlbase/conteudo.h"

namespace pcnLeitor {

rCampoHookFunc rCampoHook;

std::size_t PosicaoAtributo(std::string_view atributo, std::string_view texto, std::size_t inicio) {
  const std::string nome(atributo);
  // Plain substring search, so "Id" also matches the end of "nId=".
  if (base::EndsStr("=", nome)) return base::Pos(nome, texto, inicio);
  const std::size_t p = base::Pos(nome + "=", texto, inicio);
  return p != 0 ? p : base::Pos(nome + " ", texto, inicio);
}

}  // namespace pcnLeitor

namespace {

// 1-based position of sub in s from the 1-based position from on.
std::size_t Posicao(std::string_view sub, std::string_view s, std::size_t from = 1) {
  return base::Pos(sub, s, from);
}

// 1-based position of the first start tag of that name that carries attributes:
// "<" + name followed by a blank, a tab or a line break; 0 when absent.
std::size_t PosicaoInicioComAtributos(std::string_view nome, std::string_view s) {
  const std::string abre = "<" + std::string(nome);
  // Only a start tag followed by whitespace counts; "<NNF>" and "<NNFX " are passed over.
  for (std::size_t p = s.find(abre); p != std::string_view::npos; p = s.find(abre, p + 1)) {
    const std::size_t depois = p + abre.size();
    if (depois < s.size() && (s[depois] == ' ' || s[depois] == '\t' || s[depois] == '\r' || s[depois] == '\n'))
      return p + 1;
  }
  return 0;
}

int NumeroOuZero(std::string_view v, int posicao, int tamanho) {
  int n = 0;
  return DUDeXmlBase::TentarNumeroPosicao(v, posicao, tamanho, n) ? n : 0;
}

// A date and a time from fixed positions; a time that is not written at all reads as
// midnight, one that is written but not a number raises.
base::TDateTime DataHora(std::string_view v, int p_ano, int p_mes, int p_dia, int p_hora, int p_min, int p_seg) {
  using DUDeXmlBase::LerNumeroPosicao;
  const int ano = LerNumeroPosicao(v, p_ano, 4);
  const int mes = LerNumeroPosicao(v, p_mes, 2);
  const int dia = LerNumeroPosicao(v, p_dia, 2);
  int h = 0, n = 0;
  // The time is read only when its position lies inside the text: "YYYY-MM-DD" with the hour at 12
  // gives midnight. Seconds that are absent or not numeric give 0.
  if (p_hora > 0 && static_cast<std::size_t>(p_hora) <= v.size()) {
    h = LerNumeroPosicao(v, p_hora, 2);
    n = LerNumeroPosicao(v, p_min, 2);
  }
  const int s = p_seg > 0 ? NumeroOuZero(v, p_seg, 2) : 0;
  return base::EncodeDateTime(ano, mes, dia, h, n, s);
}

base::TDateTime Hora(std::string_view v, int p_hora, int p_min, int p_seg) {
  using DUDeXmlBase::LerNumeroPosicao;
  return base::EncodeTime(LerNumeroPosicao(v, p_hora, 2), LerNumeroPosicao(v, p_min, 2), NumeroOuZero(v, p_seg, 2));
}

base::TDateTime LerDataHora(std::string_view v) {
  // Without a slash the layout is "YYYY-MM-DDThh:mm:ss". With one, "DD/MM/YYYY" followed by T or a
  // blank as its eleventh character puts the hour at 12; otherwise the hour starts right after the
  // year, at 11.
  if (v.find('/') == std::string_view::npos) return DataHora(v, 1, 6, 9, 12, 15, 18);
  if (v.size() > 10 && (v[10] == 'T' || v[10] == ' ')) return DataHora(v, 7, 4, 1, 12, 15, 18);
  return DataHora(v, 7, 4, 1, 11, 14, 17);
}

}  // namespace

bool TLeitor::CarregarArquivo(const std::filesystem::path& caminho) {
  // The BOM is stripped, UTF-8 or CP1252 decoded and lines rejoined by CR LF; the assignment bumps
  // the generation, voiding saved resume points.
  Arquivo = base::CrlfLines(base::DecodeUtf8OrCp1252(base::StripUtf8Bom(base::ReadFileBytes(caminho))));
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& stream) {
  Arquivo = std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return true;
}

const std::string& TLeitor::Nivel(int nivel) const {
  if (nivel < 0 || nivel > kNiveis) throw base::EArgumentOutOfRangeException();
  return nivel == 0 ? Arquivo.Texto() : FNivel[static_cast<std::size_t>(nivel)];
}

std::string TLeitor::rExtrai(int nivel, std::string_view tag_inicio, std::string_view tag_fim, int item) {
  if (nivel < 1 || nivel > kNiveis)
    throw base::EArgumentOutOfRangeException("Nível de grupo inválido: " + std::to_string(nivel) +
                                             " (use de 1 a " + std::to_string(kNiveis) + ").");
  const auto n = static_cast<std::size_t>(nivel);
  const std::string t = base::Trim(tag_inicio);
  const std::string f = base::Trim(tag_fim).empty() ? t : base::Trim(tag_fim);
  const std::string fim = "</" + f + ">";
  const std::string fim_prefixado = "</" + f + ":";
  const std::string_view fonte = nivel == 1 ? std::string_view(Arquivo.Texto()) : std::string_view(FNivel[n - 1]);
  const std::uint64_t geracao = nivel == 1 ? Arquivo.Geracao() : FGeracao[n - 1];
  Grupo.clear();

  // The items before the one asked for are skipped, each just past its end tag;
  // the next item of the same text resumes where the last search began.
  std::size_t desde = 0;
  int pulados = 1;
  Retomada& retomada = FRetomada[n];
  // Reading items 1, 2, 3 in order: item 1 starts at 0 and saves item 1 at 0; item 2 resumes
  // there, skips one end tag and saves the position past it; item 3 skips just one more. A lower
  // item, another end tag or a changed parent text starts over from 0.
  if (retomada.geracao == geracao && retomada.fim == fim && retomada.item >= 1 && retomada.item <= item) {
    desde = retomada.posicao;
    pulados = retomada.item;
  }
  // A missing end tag moves the start to the end of the text, so the item reads as absent.
  for (int i = pulados; i < item && desde < fonte.size(); ++i) {
    const std::size_t p = fonte.find(fim, desde);
    desde = p == std::string_view::npos ? fonte.size() : p + fim.size();
  }
  retomada = Retomada{geracao, fim, std::max(item, 1), desde};
  std::string_view s = desde < fonte.size() ? fonte.substr(desde) : std::string_view();

  std::size_t p = s.find(fim);
  std::size_t tamanho_fim = fim.size();
  if (p == std::string_view::npos) {
    p = s.find(fim_prefixado);
    tamanho_fim = fim_prefixado.size();
  }
  // The window ends one character past the item's first end tag, so the start tag is looked for
  // only inside this item. End tags written with a prefix, "</name:", are the fallback.
  if (p != std::string_view::npos) s = s.substr(0, std::min(s.size(), p + tamanho_fim + 1));

  std::size_t inicio = s.find("<" + t + ">");
  if (inicio == std::string_view::npos) inicio = s.find("<" + t + " ");
  if (inicio == std::string_view::npos) inicio = s.find("<" + t + ":");
  // When absent, Grupo stays empty but the level keeps its earlier text and generation.
  if (inicio == std::string_view::npos) return {};

  std::size_t termino = s.find(fim, inicio);
  if (termino != std::string_view::npos) {
    termino += fim.size();
  } else {
    termino = s.find(fim_prefixado, inicio);
    termino = termino == std::string_view::npos ? s.size() : termino + fim_prefixado.size();
  }
  const std::string grupo = base::TrimRight(s.substr(inicio, termino - inicio));
  FNivel[n] = grupo;
  ++FGeracao[n];
  Grupo = grupo;
  return grupo;
}

Variant TLeitor::rCampo(TDUDeTipoCampo tipo, std::string_view tag_bruta, std::string_view tag_parada) {
  const std::string tag = base::Trim(tag_bruta);
  const std::string tag_maiuscula = base::UpperCase(tag);
  // Tag and group are compared in upper case; the positions found there cut the value from the
  // original Grupo.
  const std::string grupo = base::UpperCase(Grupo);
  const std::string inicio_tag = "<" + tag_maiuscula + ">";
  const std::string fim_tag = "</" + tag_maiuscula + ">";

  std::string v;
  std::size_t posicao_campo = 0;
  // For "<vProd>10.00</vProd>" the start is at 1, the content at 8 and the end tag at 13, giving
  // the five characters "10.00". The first match anywhere in Grupo is taken, nested groups
  // included.
  const std::size_t ini = Posicao(inicio_tag, grupo);
  if (ini != 0) {
    posicao_campo = ini;
    const std::size_t conteudo = ini + inicio_tag.size();
    const std::size_t fim = Posicao(fim_tag, grupo, conteudo);
    if (fim != 0) v = Grupo.substr(conteudo - 1, fim - conteudo);
  } else if (const std::size_t com_atributos = PosicaoInicioComAtributos(tag_maiuscula, grupo); com_atributos != 0) {
    posicao_campo = com_atributos;
    const std::size_t fim = Posicao(fim_tag, grupo, com_atributos);
    if (fim != 0) {
      const std::size_t maior = grupo.rfind('>', fim - 1);
      if (maior != std::string::npos && maior + 1 >= com_atributos) v = Grupo.substr(maior + 1, fim - 1 - (maior + 1));
    }
  }
  v = base::Trim(v);

  // When the stop tag's first match comes before the field's, the field is taken to lie beyond it
  // and reads as empty.
  if (!base::Trim(tag_parada).empty() && posicao_campo != 0) {
    const std::size_t parada = Posicao("<" + base::UpperCase(base::Trim(tag_parada)) + ">", grupo);
    if (parada != 0 && parada < posicao_campo) v.clear();
  }

  // The hook gets the trimmed text before any conversion and may answer with its own value.
  if (pcnLeitor::rCampoHook) {
    bool tratado = false;
    Variant valor;
    pcnLeitor::rCampoHook(tipo, tag, v, tratado, valor);
    if (tratado) return valor;
  }

  // Numbers read as the libxml2 readers read them.
  if (tipo == TDUDeTipoCampo::tcInt || tipo == TDUDeTipoCampo::tcInt64 || DUDeXmlBase::TipoDecimal(tipo))
    return DUDeXmlBase::ObterConteudoTexto(v, tipo, FloatIsIntString, tag);
  const bool vazio = v.empty();
  switch (tipo) {
    case TDUDeTipoCampo::tcStr:
      return Variant(base::XmlDecode(v));
    case TDUDeTipoCampo::tcEsp:
      return Variant(v);
    // Empty date and time fields read as 0. tcDatHor aside, the positions in case order fit
    // "YYYY-MM-DD", "hh:mm:ss", "YYYYMMDD", "hhmmss", "DD/MM/YYYY", "YYYYMMDDhhmmss" and
    // "DDMMYYYY".
    case TDUDeTipoCampo::tcDat:
      return Variant::FromDateTime(vazio ? 0 : DataHora(v, 1, 6, 9, 0, 0, 0));
    case TDUDeTipoCampo::tcDatHor:
      return Variant::FromDateTime(vazio ? 0 : LerDataHora(v));
    case TDUDeTipoCampo::tcHor:
      return Variant::FromDateTime(vazio ? 0 : Hora(v, 1, 4, 7));
    case TDUDeTipoCampo::tcDatCFe:
      return Variant::FromDateTime(vazio ? 0 : DataHora(v, 1, 5, 7, 0, 0, 0));
    case TDUDeTipoCampo::tcHorCFe:
      return Variant::FromDateTime(vazio ? 0 : Hora(v, 1, 3, 5));
    case TDUDeTipoCampo::tcDatVcto:
      return Variant::FromDateTime(vazio ? 0 : DataHora(v, 7, 4, 1, 0, 0, 0));
    case TDUDeTipoCampo::tcDatHorCFe:
      return Variant::FromDateTime(vazio ? 0 : DataHora(v, 1, 5, 7, 9, 11, 13));
    case TDUDeTipoCampo::tcDatBol:
      return Variant::FromDateTime(vazio ? 0 : DataHora(v, 5, 3, 1, 0, 0, 0));
    default:
      break;
  }
  // Any other type raises with the tag and its text.
  throw base::Exception("Tag <" + tag + "> com conteúdo inválido. " + v);
}

std::string TLeitor::rCampoCNPJCPF(std::string_view tag_parada) {
  std::string doc = rCampo(TDUDeTipoCampo::tcStr, "CNPJ", tag_parada).AsString();
  if (doc.empty()) doc = rCampo(TDUDeTipoCampo::tcStr, "CPF", tag_parada).AsString();
  return doc;
}

std::string TLeitor::rAtributo(std::string_view atributo, std::string_view tag) {
  const std::string nome = base::Trim(atributo);
  if (nome.empty()) return {};
  std::size_t p = pcnLeitor::PosicaoAtributo(nome, Grupo);
  if (!tag.empty() && p != 0) {
    const std::size_t posicao_tag = Posicao(tag, Grupo);
    // A first match that lies before tag is searched again from tag on.
    if (posicao_tag != 0 && p < posicao_tag) p = pcnLeitor::PosicaoAtributo(nome, Grupo, posicao_tag);
  }
  if (p == 0) return {};

  const std::string resto = base::Trim(std::string_view(Grupo).substr(p - 1 + nome.size()));
  const std::size_t dupla = resto.find('"');
  const std::size_t simples = resto.find('\'');
  // The quote used is whichever kind comes first after the name: "Id=\"ID1\"" gives "ID1". An
  // empty value between the quotes gives an empty result, and blanks after the opening quote are
  // dropped.
  const char aspa = simples != std::string::npos && (dupla == std::string::npos || simples < dupla) ? '\'' : '"';
  const std::size_t abre = resto.find(aspa);
  if (abre == std::string::npos) return {};
  const std::string depois = base::TrimLeft(std::string_view(resto).substr(abre + 1));
  const std::size_t fecha = depois.find(aspa);
  if (fecha == std::string::npos || fecha == 0) return {};
  return base::XmlDecode(depois.substr(0, fecha));
}

std::size_t TLeitor::PosLast(std::string_view sub, std::string_view texto) {
  if (sub.empty()) return 0;
  const std::size_t p = texto.rfind(sub);
  return p == std::string_view::npos ? 0 : p + 1;
}

void TLeitor::GroupStore() { FGroup.push_back(Grupo); }

// On an empty stack Grupo goes back to the whole text; remover_ultimo false restores without
// popping.
void TLeitor::GroupRestore(bool remover_ultimo) {
  if (FGroup.empty()) {
    Grupo = Arquivo.Texto();
    return;
  }
  Grupo = FGroup.back();
  if (remover_ultimo) FGroup.pop_back();
}
