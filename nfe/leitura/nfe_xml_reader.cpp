/*
 * Reads an NF-e XML text held in Arquivo into the TNFe object that NFe points to, one group at a
 * time. LerXml loads the text into Document(), unwraps a processed wrapper (nfeProc or procNFe) by
 * reading its protocol first, then walks the children of infNFe in schema order, handing each to
 * one Ler_ method that writes into the matching part of NFe. Items are appended in document order,
 * and each item's product and tax groups are read by Ler_prod and Ler_imposto. The helpers in the
 * anonymous namespace turn a child's text into integers, decimals, currency values, dates and
 * enums, and treat an absent element as zero or empty. LerXml sets infNFe.Versao before any group
 * reader runs, and several readers take or skip fields according to Desde300 and Desde400.
 */
#include "nfe/leitura/nfe_xml_reader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/datetime_offset.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/leitura/no_xml.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"
#include "nfe/xmlbase/signature_ids.h"

namespace {

using nfe_leitura::Filho;
using nfe_leitura::FilhoQualquerPrefixo;
using nfe_leitura::ParaCadaFilho;
using nfe_leitura::ParaCadaFilhoQualquerPrefixo;
using nfe_leitura::TextoFilho;
using Texto = std::string_view;

// ---- typed reading of a child's text ----------------------------------------------

// Digits only, as the typed reader takes an integer: "-5" is 5, and a number above
// the limit, or no digit at all, is 0.
std::int64_t Digitos(Texto texto, std::int64_t limite) {
  // v is checked after every digit and the limits used here are far below the int64 range, so v *
  // 10 + 9 cannot overflow. For example, "12a3" gives 123, and with limite 999 the text "1000"
  // reaches 1000 at its fourth digit and gives 0.
  std::int64_t v = 0;
  for (char c : texto) {
    // Signs, points and spaces are skipped rather than ending the number, so "1.5" reads as 15 and
    // " 42 " as 42.
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    // A value over the limit gives 0, not the limit, so an oversized field reads the same as an
    // empty one.
    if (v > limite) return 0;
  }
  return v;
}

// The view VistaFilho returns is fully read before reserva goes out of scope at the end of this
// call.
std::int64_t Digitos(xmlNodePtr g, Texto nome, std::int64_t limite) {
  std::string reserva;
  return Digitos(nfe_leitura::VistaFilho(g, nome, reserva), limite);
}

// The cap is the int32 maximum, so the cast to int never has to narrow a larger value:
// "2147483647" is kept and "2147483648" gives 0.
int Inteiro(Texto texto) { return static_cast<int>(Digitos(texto, std::numeric_limits<std::int32_t>::max())); }

int Inteiro(xmlNodePtr g, Texto nome) {
  return static_cast<int>(Digitos(g, nome, std::numeric_limits<std::int32_t>::max()));
}

// A count the layout allows fifteen digits for.
std::int64_t Inteiro15(xmlNodePtr g, Texto nome) { return Digitos(g, nome, 999999999999999); }

// A decimal as documents from many emitters write it: "." and "," both separate
// the decimals, all but the last taken for thousands marks; 0 when it is still no
// number. Read straight from the digits, so no place is lost to a double.
base::Decimal DecimalTexto(Texto texto) {
  // There is a fast path and a cleanup path. The fast path handles text with no comma and at most
  // one point. Otherwise every comma becomes a point, and all points but the last are dropped.
  // "1.234,56" becomes "1.234.56" and then "1234.56". "1,5" becomes "1.5". "1.234.567" becomes
  // "1234.567", because its last point is taken as the decimal one.
  base::Decimal d;
  // find and rfind of '.' agree only when the text has no point (both npos) or exactly one, so
  // this is the "already a plain number" case.
  if (texto.find(',') == Texto::npos && texto.find('.') == texto.rfind('.'))
    return base::Decimal::TryParse(texto, d) ? d : base::Decimal();
  std::string t(texto);
  for (char& c : t)
    if (c == ',') c = '.';
  const std::size_t ultimo = t.rfind('.');
  std::string limpo;
  limpo.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] != '.' || i == ultimo) limpo += t[i];
  return base::Decimal::TryParse(limpo, d) ? d : base::Decimal();
}

// Digits with at most one point and no more than ten places ("462.24": nearly every
// value of a note) as digits and places; false for anything else, which the general
// reading above takes. Exact: at most 19 digits, well inside what both types hold.
bool DecimalSimples(Texto texto, std::uint64_t& digitos, int& casas) {
  // casas stays -1 until a point is seen, so a second point returns false. "462.24" gives digitos
  // 46224 and casas 2, "5." gives 5 and 0, ".5" gives 5 and 1, and "." alone fails because no
  // digit was seen.
  if (texto.empty() || texto.size() > 19) return false;
  digitos = 0;
  casas = -1;
  bool algum = false;
  for (char c : texto) {
    if (c == '.') {
      if (casas >= 0) return false;
      casas = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digitos = digitos * 10 + static_cast<std::uint64_t>(c - '0');
    algum = true;
    if (casas >= 0) ++casas;
  }
  if (casas < 0) casas = 0;
  // Text with more places than Decimal keeps returns false here, so ValorDecimal hands it to
  // DecimalTexto instead of scaling it.
  return algum && casas <= base::Decimal::kCasas;
}

// A zero or negative n skips the loop and gives 1. The callers pass kCasas - casas or 4 - casas,
// which have already been checked not to be negative.
constexpr std::int64_t Potencia10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An absent or empty element is zero; most of the fields a group is asked for are absent.
base::Decimal ValorDecimal(xmlNodePtr g, Texto nome) {
  std::string reserva;
  const Texto texto = nfe_leitura::VistaFilho(g, nome, reserva);
  // An absent child and an empty one both end here, with the default Decimal.
  if (texto.empty()) return base::Decimal();
  std::uint64_t digitos = 0;
  int casas = 0;
  if (DecimalSimples(texto, digitos, casas))
    return base::Decimal::FromRaw(static_cast<base::Decimal::Bruto>(digitos) * Potencia10(base::Decimal::kCasas - casas));
  return DecimalTexto(texto);
}

// Four places, as a Currency field holds them.
base::Currency Moeda(xmlNodePtr g, Texto nome) {
  std::string reserva;
  const Texto texto = nfe_leitura::VistaFilho(g, nome, reserva);
  // Absent or empty text gives the default Currency without parsing.
  if (texto.empty()) return base::Currency();
  std::uint64_t digitos = 0;
  int casas = 0;
  // Up to four places the value is exact; more are rounded by the general reading.
  if (DecimalSimples(texto, digitos, casas) && casas <= 4 &&
      digitos <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / Potencia10(4 - casas)))
    return base::Currency::FromRaw(static_cast<std::int64_t>(digitos) * Potencia10(4 - casas));
  // Text with commas, with more than four places, or too large for the exact path comes here and
  // is converted through Decimal.
  return DecimalTexto(texto).ToCurrency();
}

// One value of a group, transcribed from the layout as (element, field): groups of
// many plain values are read from such tables.
template <class G, class V>
struct Campo {
  Texto nome;
  V G::*campo;
};

// Entries are read in table order, and each listed member is overwritten even when its element is
// absent, which gives it the zero Moeda returns.
template <class G, std::size_t N>
void LerMoedas(xmlNodePtr g, G& destino, const Campo<G, base::Currency> (&campos)[N]) {
  for (const auto& c : campos) destino.*c.campo = Moeda(g, c.nome);
}

// The Decimal counterpart of LerMoedas: every listed member is overwritten, and an absent element
// gives zero.
template <class G, std::size_t N>
void LerDecimais(xmlNodePtr g, G& destino, const Campo<G, base::Decimal> (&campos)[N]) {
  for (const auto& c : campos) destino.*c.campo = ValorDecimal(g, c.nome);
}

// The child's text is read with its fields in year, month, day order.
base::TDateTime Data(xmlNodePtr g, Texto nome) {
  return DUDeXmlBase::LerDataTexto(TextoFilho(g, nome), DUDeXmlBase::OrdemData::AnoMesDia);
}

// A date-time with the UTC offset it was written with.
base::DateTimeOffset DataHora(const std::string& t) {
  // The same text is parsed twice: once for the clock value and once by UtcOffsetText for the
  // offset written after it.
  return {DUDeXmlBase::LerDataTexto(t, DUDeXmlBase::OrdemData::AnoMesDia), base::UtcOffsetText(t)};
}

base::DateTimeOffset DataHora(xmlNodePtr g, Texto nome) { return DataHora(TextoFilho(g, nome)); }

// The child's text is converted as a tcHor field and then returned as a date-time value.
base::TDateTime Hora(xmlNodePtr g, Texto nome) {
  return DUDeXmlBase::ObterConteudoTexto(TextoFilho(g, nome), TDUDeTipoCampo::tcHor, false, nome).AsDateTime();
}

// A text field that the issuer may have escaped once more than XML needs
// ("&amp;amp;"): entities left in the text become their characters, every other
// character is kept as it is.
std::string Decodificado(xmlNodePtr g, Texto nome) { return base::XmlDecode(TextoFilho(g, nome)); }

// The content of the child CNPJ, or of the child CPF when CNPJ is blank.
std::string CNPJCPF(xmlNodePtr g) {
  // CNPJ wins whenever it is non-empty. CPF is read only when CNPJ is blank or absent.
  std::string doc = TextoFilho(g, "CNPJ");
  return doc.empty() ? TextoFilho(g, "CPF") : doc;
}

// A lenient pair conversion: a code it does not know gives its own first value.
template <class E>
E Enum(E (*conversao)(std::string_view, bool&), Texto texto) {
  // ok is discarded, so an unknown code never raises or reports anything. The caller just gets
  // whatever value the conversion returns.
  bool ok = false;
  return conversao(texto, ok);
}

// existe reports whether the attribute was there at all. The text is trimmed, so an attribute that
// holds only spaces is present with an empty value.
std::string AtributoAparado(xmlNodePtr no, Texto nome, bool& existe) {
  std::string valor;
  existe = nfe_leitura::Atributo(no, nome, valor);
  return base::Trim(valor);
}

// competApur is a month ("2026-03"), held as its first day.
base::TDateTime Competencia(xmlNodePtr g) { return base::ParseDateTime(TextoFilho(g, "competApur") + "-01", "yyyy-mm-dd"); }

// ---- the protocol ------------------------------------------------------------------

constexpr Texto kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// An element of the protocol, looked up by its local name in the NF-e namespace:
// SEFAZ writes its protocol under a prefix of its own (ns2:, ns3:) as often as without
// one, and a stored protocol keeps what it came with. A document written without
// namespaces has it in none. An element of another vocabulary that shares the name is
// not the protocol's.
xmlNodePtr DoProtocolo(xmlNodePtr pai, Texto nome) {
  // The NF-e namespace is tried first, and a child in no namespace is used only when none is
  // found. If both exist, the namespaced one wins.
  if (xmlNodePtr no = nfe_leitura::FilhoNoNamespace(pai, nome, kNamespaceNFe)) return no;
  return nfe_leitura::FilhoNoNamespace(pai, nome, {});
}

// Trimmed, so values padded with whitespace still convert, for example through Inteiro or
// DataHora.
std::string TextoDoProtocolo(xmlNodePtr pai, Texto nome) {
  return base::Trim(nfe_leitura::Conteudo(DoProtocolo(pai, nome)));
}

// ---- groups that only copy values ---------------------------------------------------

void LerEndereco(xmlNodePtr e, TEndereco& ender) {
  // A country code that is absent, blank or all non-digits reads as 0 and becomes 1058, and an
  // empty country name becomes "BRASIL". Ler_local applies neither default.
  ender.xLgr = TextoFilho(e, "xLgr");
  ender.nro = TextoFilho(e, "nro");
  ender.xCpl = TextoFilho(e, "xCpl");
  ender.xBairro = TextoFilho(e, "xBairro");
  ender.cMun = Inteiro(e, "cMun");
  ender.xMun = TextoFilho(e, "xMun");
  ender.UF = TextoFilho(e, "UF");
  ender.CEP = Inteiro(e, "CEP");
  ender.cPais = Inteiro(e, "cPais");
  if (ender.cPais == 0) ender.cPais = 1058;
  ender.xPais = TextoFilho(e, "xPais");
  if (ender.xPais.empty()) ender.xPais = "BRASIL";
  ender.fone = TextoFilho(e, "fone");
}

// An observation with its xCampo attribute, kept as it was when the attribute is absent.
template <class T>
void LerObservacao(xmlNodePtr obs, T& destino) {
  // The attribute text is moved in only when the attribute exists, so an earlier xCampo survives
  // an observation that lacks one. xTexto is always overwritten.
  bool existe = false;
  std::string campo = AtributoAparado(obs, "xCampo", existe);
  if (existe) destino.xCampo = std::move(campo);
  destino.xTexto = TextoFilho(obs, "xTexto");
}

// Whether a group the item may lack was in the XML (the writer writes none it lacked).
TPresencaGrupo Presenca(xmlNodePtr grupo) {
  // A null pointer means the group was absent. Any non-null node counts as present, even an empty
  // one.
  return grupo ? TPresencaGrupo::pgPresente : TPresencaGrupo::pgAusente;
}

// The child group of that name, or null, recording which.
xmlNodePtr GrupoRegistrado(xmlNodePtr pai, Texto nome, TPresencaGrupo& presenca) {
  // The presence flag is written on every call, including when the child is missing, so it never
  // keeps a value from before.
  xmlNodePtr g = Filho(pai, nome);
  presenca = Presenca(g);
  return g;
}

// Reads one of gIBSUF, gIBSMun and gCBS, which share a layout. The caller passes the names of the
// rate and value elements. A null group returns at once and leaves every output untouched. gDif
// and gDevTrib are written only when their element exists. gRed always gets its presence recorded.
void LerTributoIBSCBS(xmlNodePtr g, Texto aliquota, Texto valor, base::Decimal& p, TgDif& gDif, TgDevTrib& gDevTrib,
                      TgRed& gRed, base::Decimal& v) {
  if (!g) return;
  p = ValorDecimal(g, aliquota);
  if (xmlNodePtr dif = Filho(g, "gDif")) {
    gDif.pDif = ValorDecimal(dif, "pDif");
    gDif.vDif = ValorDecimal(dif, "vDif");
  }
  if (xmlNodePtr dev = Filho(g, "gDevTrib")) gDevTrib.vDevTrib = ValorDecimal(dev, "vDevTrib");
  if (xmlNodePtr red = GrupoRegistrado(g, "gRed", gRed.Presenca)) {
    gRed.pRedAliq = ValorDecimal(red, "pRedAliq");
    gRed.pAliqEfet = ValorDecimal(red, "pAliqEfet");
  }
  v = ValorDecimal(g, valor);
}

// A null group leaves cred untouched. Otherwise all three values are overwritten, and absent ones
// become zero.
void LerCredPres(xmlNodePtr g, TgIBSCBSCredPres& cred) {
  if (!g) return;
  cred.pCredPres = ValorDecimal(g, "pCredPres");
  cred.vCredPres = ValorDecimal(g, "vCredPres");
  cred.vCredPresCondSus = ValorDecimal(g, "vCredPresCondSus");
}

// Presence is recorded before the null check, so an absent gEstornoCred is marked absent and its
// values keep what they held.
void LerEstornoCred(xmlNodePtr g, TgEstornoCred& estorno) {
  estorno.Presenca = Presenca(g);
  if (!g) return;
  estorno.vIBSEstCred = ValorDecimal(g, "vIBSEstCred");
  estorno.vCBSEstCred = ValorDecimal(g, "vCBSEstCred");
}

// The ICMS groups in the order they are read; when an ICMS holds several, the one
// read last decides every field. ICMS80 and ICMS81 are no NF-e groups, but the writer
// names the groups of CST 80 and 81 so: read last, they bring a note it wrote back
// with its situation and change nothing for any other note.
constexpr std::array<Texto, 23> kGruposICMS = {
    "ICMS00",    "ICMS02",    "ICMS10",    "ICMS15",    "ICMS20",    "ICMS30",   "ICMS40",   "ICMS51",
    "ICMS53",    "ICMS60",    "ICMS61",    "ICMS70",    "ICMS90",    "ICMSSN101", "ICMSSN102", "ICMSSN201",
    "ICMSSN202", "ICMSSN500", "ICMSSN900", "ICMSPart",  "ICMSST",    "ICMS80",    "ICMS81"};

}  // namespace

// ---- LerXml -----------------------------------------------------------------------------

bool TNFeXmlReader::LerXml() {
  // Both preconditions throw before the document is touched.
  if (!NFe) throw base::Exception("Destino não informado, informe a classe [TNFe] de destino.");
  if (Arquivo.empty()) throw base::Exception("Arquivo xml da Nfe não carregado.");

  // The document is cleared before loading, so nodes from an earlier load are not mixed with the
  // new file.
  Document().Clear();
  // Only values are taken: the indentation of the text is not kept as nodes.
  Document().LoadFromXml(Arquivo, true);
  nfe_leitura::Indice indice(Document().XmlDocInternal());

  // The same tree is followed in two forms: the libxml node, used by the group readers, and the
  // TDUDeXmlNode wrapper, which LerSignature needs. documento and documento_no must point at the
  // same element.
  xmlNodePtr raiz = xmlDocGetRootElement(Document().XmlDocInternal());
  TDUDeXmlNode* raiz_no = Document().Root();
  xmlNodePtr documento = raiz;
  TDUDeXmlNode* documento_no = raiz_no;
  // The processed forms are recognised by their local name, so a wrapper written
  // with a namespace prefix is read like one without.
  if (nfe_leitura::NomeLocal(raiz, "nfeProc") || nfe_leitura::NomeLocal(raiz, "procNFe")) {
    // The protocol is read before the note. A wrapper without an NFe child returns true with only
    // procNFe filled.
    Ler_protNFe(DoProtocolo(raiz, "protNFe"));
    documento = FilhoQualquerPrefixo(raiz, "NFe");
    if (!documento) return true;
    // The wrapper node is found by local name in any namespace, the same way FilhoQualquerPrefixo
    // found the libxml node.
    documento_no = raiz_no ? raiz_no->Childrens().FindAnyNs("NFe") : nullptr;
  }

  xmlNodePtr infNFe = Filho(documento, "infNFe");
  // Without infNFe nothing is read, either unwrapped or under a wrapper.
  if (!infNFe) throw base::Exception("Arquivo xml incorreto.");

  std::string valor;
  // Id and versao are both required. The same string valor is reused for the second attribute.
  if (!nfe_leitura::Atributo(infNFe, "Id", valor)) throw base::Exception("Não encontrei o atributo: Id");
  NFe->infNFe.ID = valor;
  if (!nfe_leitura::Atributo(infNFe, "versao", valor)) throw base::Exception("Não encontrei o atributo: versao");
  {
    // A point or a comma separates the decimals ("3,10" is 3.1).
    std::string numero = base::Trim(valor);
    for (char& c : numero)
      if (c == ',') c = '.';
    double versao = 0;
    // The error message shows the attribute as written, before trimming and before commas were
    // replaced.
    if (!base::TryStrToFloat(numero, versao))
      throw base::EConvertError("'" + valor + "' is not a valid floating point value");
    NFe->infNFe.Versao = versao;
  }

  // ide is read first because Ler_IPI, which runs inside Ler_det, picks its default CST from
  // Ide.tpNF.
  Ler_ide(Filho(infNFe, "ide"));
  Ler_emit(Filho(infNFe, "emit"));
  Ler_avulsa(Filho(infNFe, "avulsa"));
  Ler_dest(Filho(infNFe, "dest"));
  Ler_local(Filho(infNFe, "retirada"), NFe->Retirada);
  Ler_local(Filho(infNFe, "entrega"), NFe->Entrega);
  Ler_autXML(infNFe);
  // Each det appends one item, in document order.
  ParaCadaFilho(infNFe, "det", [this](xmlNodePtr det) { Ler_det(det); });
  Ler_total(Filho(infNFe, "total"));
  Ler_transp(Filho(infNFe, "transp"));
  // Ler_cobr_pag takes infNFe itself, because pag can occur several times directly under it in
  // layout 3.10.
  Ler_cobr_pag(infNFe);
  if (xmlNodePtr intermed = Filho(infNFe, "infIntermed")) {
    NFe->infIntermed.CNPJ = TextoFilho(intermed, "CNPJ");
    NFe->infIntermed.idCadIntTran = TextoFilho(intermed, "idCadIntTran");
  }
  Ler_infAdic(Filho(infNFe, "infAdic"));
  if (xmlNodePtr exporta = Filho(infNFe, "exporta")) {
    NFe->exporta.UFembarq = TextoFilho(exporta, "UFEmbarq");
    NFe->exporta.xLocEmbarq = TextoFilho(exporta, "xLocEmbarq");
    NFe->exporta.UFSaidaPais = TextoFilho(exporta, "UFSaidaPais");
    NFe->exporta.xLocExporta = TextoFilho(exporta, "xLocExporta");
    NFe->exporta.xLocDespacho = TextoFilho(exporta, "xLocDespacho");
  }
  if (xmlNodePtr compra = Filho(infNFe, "compra")) {
    NFe->compra.xNEmp = TextoFilho(compra, "xNEmp");
    NFe->compra.xPed = TextoFilho(compra, "xPed");
    NFe->compra.xCont = TextoFilho(compra, "xCont");
  }
  Ler_cana(Filho(infNFe, "cana"));
  if (xmlNodePtr resp = Filho(infNFe, "infRespTec")) {
    NFe->infRespTec.CNPJ = TextoFilho(resp, "CNPJ");
    NFe->infRespTec.xContato = TextoFilho(resp, "xContato");
    NFe->infRespTec.email = TextoFilho(resp, "email");
    NFe->infRespTec.fone = TextoFilho(resp, "fone");
    NFe->infRespTec.idCSRT = Inteiro(resp, "idCSRT");
    NFe->infRespTec.hashCSRT = TextoFilho(resp, "hashCSRT");
  }
  if (xmlNodePtr solic = Filho(infNFe, "infSolicNFF")) NFe->infSolicNFF.xSolic = TextoFilho(solic, "xSolic");
  Ler_agropecuario(Filho(infNFe, "agropecuario"));
  // infPAA is the last child of infNFe, where the schema places it.
  Ler_infPAA(Filho(infNFe, "infPAA"));

  // infNFeSupl is looked up under the NFe element, beside infNFe, not inside it.
  Ler_infNFeSupl(Filho(documento, "infNFeSupl"));
  // The signature is read only when a wrapper node for the document exists. It is looked up by
  // local name in any namespace.
  if (documento_no) DUDeXmlBase::LerSignature(documento_no->Childrens().FindAnyNs("Signature"), NFe->signature);
  // Every path that does not throw returns true, including a wrapper that has no NFe.
  return true;
}

// ---- protocol ---------------------------------------------------------------------------

void TNFeXmlReader::Ler_protNFe(xmlNodePtr protNFe) {
  // Without infProt, procNFe keeps all its earlier values.
  xmlNodePtr inf = DoProtocolo(protNFe, "infProt");
  if (!inf) return;
  TProcNFe& proc = NFe->procNFe;
  std::string id;
  // IdInfProt is overwritten only when the attribute exists.
  if (nfe_leitura::Atributo(inf, "Id", id)) proc.IdInfProt = id;
  proc.tpAmb = Enum(pcnConversao::StrToTpAmb, TextoDoProtocolo(inf, "tpAmb"));
  proc.verAplic = TextoDoProtocolo(inf, "verAplic");
  proc.chNFe = TextoDoProtocolo(inf, "chNFe");
  proc.dhRecbto = DataHora(TextoDoProtocolo(inf, "dhRecbto"));
  proc.nProt = TextoDoProtocolo(inf, "nProt");
  proc.digVal = TextoDoProtocolo(inf, "digVal");
  // Read with Inteiro, so non-digit characters are dropped: " 100 " is 100, and an absent cStat is
  // 0.
  proc.cStat = Inteiro(TextoDoProtocolo(inf, "cStat"));
  proc.xMotivo = TextoDoProtocolo(inf, "xMotivo");
  proc.cMsg = Inteiro(TextoDoProtocolo(inf, "cMsg"));
  proc.xMsg = TextoDoProtocolo(inf, "xMsg");
  // SEFAZ may sign its protocol; the signature is kept with it. It is the XML-DSig
  // Signature of this protNFe, not of another element of that name.
  xmlNodePtr assinatura = nfe_leitura::FilhoNoNamespace(protNFe, "Signature", xmldsig::kNamespace);
  // The signature is read through the wrapper tree, so the libxml node found above has to be
  // matched back to its wrapper.
  TDUDeXmlNode* raiz = assinatura ? Document().Root() : nullptr;
  if (!raiz) return;
  // Only the root's direct children are searched for protNFe, and only protNFe's direct children
  // for the signature. The loop stops at the first matching protNFe, whether or not the signature
  // was found.
  for (TDUDeXmlNode* prot : raiz->Childrens()) {
    if (prot->XmlNodeInternal() != protNFe) continue;
    for (TDUDeXmlNode* filho : prot->Childrens())
      if (filho->XmlNodeInternal() == assinatura) DUDeXmlBase::LerSignature(filho, proc.signature);
    return;
  }
}

// ---- ide ----------------------------------------------------------------------------------

void TNFeXmlReader::Ler_ide(xmlNodePtr ide) {
  // An absent ide leaves NFe->Ide unchanged.
  if (!ide) return;
  TIde& Ide = NFe->Ide;
  Ide.cUF = Inteiro(ide, "cUF");
  Ide.cNF = Inteiro(ide, "cNF");
  // Code 0 asks the access-key builder for the code 0 itself, not a random one.
  if (Ide.cNF == 0) Ide.cNF = -2;
  Ide.natOp = TextoFilho(ide, "natOp");
  Ide.indPag = pcnConversaoNFe::StrToIndicadorPagamento(TextoFilho(ide, "indPag"));
  Ide.modelo = Inteiro(ide, "mod");
  Ide.serie = Inteiro(ide, "serie");
  Ide.nNF = Inteiro(ide, "nNF");
  // Layouts before 3.00 carry separate date and time elements. From 3.00 on, dhEmi and dhSaiEnt
  // carry date, time and offset together, and hSaiEnt is not read.
  if (!Desde300()) {
    Ide.dEmi = Data(ide, "dEmi");
    Ide.dSaiEnt = Data(ide, "dSaiEnt");
    Ide.hSaiEnt = Hora(ide, "hSaiEnt");
  } else {
    Ide.dEmi = DataHora(ide, "dhEmi");
    Ide.dSaiEnt = DataHora(ide, "dhSaiEnt");
  }
  // dPrevEntrega is read whatever the layout, and is a plain date without an offset.
  Ide.dPrevEntrega = Data(ide, "dPrevEntrega");
  Ide.tpNF = Enum(pcnConversao::StrToTpNF, TextoFilho(ide, "tpNF"));
  if (Desde300()) Ide.idDest = Enum(pcnConversaoNFe::StrToDestinoOperacao, TextoFilho(ide, "idDest"));
  Ide.cMunFG = Inteiro(ide, "cMunFG");
  Ide.cMunFGIBS = Inteiro(ide, "cMunFGIBS");
  Ide.tpImp = Enum(pcnConversao::StrToTpImp, TextoFilho(ide, "tpImp"));
  Ide.tpEmis = Enum(pcnConversao::StrToTpEmis, TextoFilho(ide, "tpEmis"));
  Ide.cDV = Inteiro(ide, "cDV");
  Ide.tpAmb = Enum(pcnConversao::StrToTpAmb, TextoFilho(ide, "tpAmb"));
  Ide.finNFe = Enum(pcnConversaoNFe::StrToFinalidadeNFe, TextoFilho(ide, "finNFe"));
  // The debit and credit note types are read only from layout 4.00 on, and go through their own
  // conversions rather than Enum.
  if (Desde400()) {
    Ide.tpNFDebito = pcnConversaoNFe::StrTotpNFDebito(TextoFilho(ide, "tpNFDebito"));
    Ide.tpNFCredito = pcnConversaoNFe::StrTotpNFCredito(TextoFilho(ide, "tpNFCredito"));
  }
  if (Desde300()) {
    Ide.indFinal = Enum(pcnConversaoNFe::StrToConsumidorFinal, TextoFilho(ide, "indFinal"));
    Ide.indPres = Enum(pcnConversaoNFe::StrToPresencaComprador, TextoFilho(ide, "indPres"));
  }
  if (Desde400()) Ide.indIntermed = Enum(pcnConversaoNFe::StrToIndIntermed, TextoFilho(ide, "indIntermed"));
  Ide.procEmi = Enum(pcnConversao::StrToProcEmi, TextoFilho(ide, "procEmi"));
  Ide.verProc = TextoFilho(ide, "verProc");
  Ide.dhCont = DataHora(ide, "dhCont");
  Ide.xJust = TextoFilho(ide, "xJust");

  // Each NFref appends one entry, in document order.
  ParaCadaFilho(ide, "NFref", [this](xmlNodePtr nfref) { Ler_NFref(nfref); });

  if (xmlNodePtr gov = Filho(ide, "gCompraGov")) {
    Ide.gCompraGov.tpEnteGov = DUDeDFe::Conversao::StrTotpEnteGov(TextoFilho(gov, "tpEnteGov"));
    Ide.gCompraGov.pRedutor = ValorDecimal(gov, "pRedutor");
    Ide.gCompraGov.tpOperGov = DUDeDFe::Conversao::StrTotpOperGov(TextoFilho(gov, "tpOperGov"));
  }
  // The keys are kept exactly as written.
  ParaCadaFilho(Filho(ide, "gPagAntecipado"), "refNFe",
                [&Ide](xmlNodePtr ref) { Ide.gPagAntecipado.New()->refNFe = nfe_leitura::Conteudo(ref); });
}

void TNFeXmlReader::Ler_NFref(xmlNodePtr nfref) {
  // An entry is appended for every NFref, even one whose children are all unknown.
  TNFrefCollectionItem& ref = *NFe->Ide.NFref.New();
  ref.refNFe = TextoFilho(nfref, "refNFe");
  ref.refNFeSig = TextoFilho(nfref, "refNFeSig");
  if (xmlNodePtr nf = Filho(nfref, "refNF")) {
    ref.RefNF.cUF = Inteiro(nf, "cUF");
    ref.RefNF.AAMM = TextoFilho(nf, "AAMM");
    ref.RefNF.CNPJ = TextoFilho(nf, "CNPJ");
    ref.RefNF.modelo = Inteiro(nf, "mod");
    ref.RefNF.serie = Inteiro(nf, "serie");
    ref.RefNF.nNF = Inteiro(nf, "nNF");
  }
  if (xmlNodePtr nfp = Filho(nfref, "refNFP")) {
    ref.RefNFP.cUF = Inteiro(nfp, "cUF");
    ref.RefNFP.AAMM = TextoFilho(nfp, "AAMM");
    ref.RefNFP.CNPJCPF = CNPJCPF(nfp);
    ref.RefNFP.IE = TextoFilho(nfp, "IE");
    ref.RefNFP.modelo = std::to_string(Inteiro(nfp, "mod"));  // "04" is held as "4"
    ref.RefNFP.serie = Inteiro(nfp, "serie");
    ref.RefNFP.nNF = Inteiro(nfp, "nNF");
  }
  ref.refCTe = TextoFilho(nfref, "refCTe");
  if (xmlNodePtr ecf = Filho(nfref, "refECF")) {
    ref.RefECF.modelo = Enum(pcnConversaoNFe::StrToECFModRef, TextoFilho(ecf, "mod"));
    ref.RefECF.nECF = TextoFilho(ecf, "nECF");
    ref.RefECF.nCOO = TextoFilho(ecf, "nCOO");
  }
}

// ---- parties ----------------------------------------------------------------------------

void TNFeXmlReader::Ler_emit(xmlNodePtr emit) {
  if (!emit) return;
  TEmit& Emit = NFe->Emit;
  // CNPJ is preferred to CPF, as CNPJCPF decides.
  Emit.CNPJCPF = CNPJCPF(emit);
  // Names are decoded, so an entity the issuer escaped twice ends up as its character.
  Emit.xNome = Decodificado(emit, "xNome");
  Emit.xFant = Decodificado(emit, "xFant");
  Emit.IE = TextoFilho(emit, "IE");
  Emit.IEST = TextoFilho(emit, "IEST");
  Emit.IM = TextoFilho(emit, "IM");
  Emit.CNAE = TextoFilho(emit, "CNAE");
  Emit.CRT = Enum(pcnConversaoNFe::StrToCRT, TextoFilho(emit, "CRT"));
  // The address is read only when enderEmit exists, and then gets LerEndereco's country defaults.
  if (xmlNodePtr ender = Filho(emit, "enderEmit")) LerEndereco(ender, Emit.EnderEmit);
}

void TNFeXmlReader::Ler_avulsa(xmlNodePtr avulsa) {
  // All the fields are plain copies except the two dates and vDAR, which is read as currency.
  if (!avulsa) return;
  TAvulsa& A = NFe->Avulsa;
  A.CNPJ = TextoFilho(avulsa, "CNPJ");
  A.xOrgao = TextoFilho(avulsa, "xOrgao");
  A.matr = TextoFilho(avulsa, "matr");
  A.xAgente = TextoFilho(avulsa, "xAgente");
  A.fone = TextoFilho(avulsa, "fone");
  A.UF = TextoFilho(avulsa, "UF");
  A.nDAR = TextoFilho(avulsa, "nDAR");
  A.dEmi = Data(avulsa, "dEmi");
  A.vDAR = Moeda(avulsa, "vDAR");
  A.repEmi = TextoFilho(avulsa, "repEmi");
  A.dPag = Data(avulsa, "dPag");
}

void TNFeXmlReader::Ler_dest(xmlNodePtr dest) {
  // A note without dest marks the recipient as a non-contributor and leaves every other field as
  // it was.
  TDest& Dest = NFe->Dest;
  if (!dest) {
    Dest.indIEDest = TindIEDest::inNaoContribuinte;
    return;
  }
  Dest.CNPJCPF = CNPJCPF(dest);
  // idEstrangeiro, indIEDest and IM exist only from layout 3.00 on, so older files leave these
  // fields untouched.
  if (Desde300()) Dest.idEstrangeiro = TextoFilho(dest, "idEstrangeiro");
  Dest.xNome = Decodificado(dest, "xNome");
  if (Desde300()) Dest.indIEDest = Enum(pcnConversao::StrToindIEDest, TextoFilho(dest, "indIEDest"));
  Dest.IE = TextoFilho(dest, "IE");
  Dest.ISUF = TextoFilho(dest, "ISUF");
  if (Desde300()) Dest.IM = TextoFilho(dest, "IM");
  Dest.Email = TextoFilho(dest, "email");
  if (xmlNodePtr ender = Filho(dest, "enderDest")) LerEndereco(ender, Dest.EnderDest);
}

void TNFeXmlReader::Ler_local(xmlNodePtr local, TLocal& L) {
  // Unlike LerEndereco, there are no defaults here: an absent cPais stays 0 and xPais stays empty.
  if (!local) return;
  L.CNPJCPF = CNPJCPF(local);
  L.xNome = Decodificado(local, "xNome");
  L.xLgr = TextoFilho(local, "xLgr");
  L.nro = TextoFilho(local, "nro");
  L.xCpl = TextoFilho(local, "xCpl");
  L.xBairro = TextoFilho(local, "xBairro");
  L.cMun = Inteiro(local, "cMun");
  L.xMun = TextoFilho(local, "xMun");
  L.UF = TextoFilho(local, "UF");
  L.CEP = Inteiro(local, "CEP");
  L.cPais = Inteiro(local, "cPais");
  L.xPais = TextoFilho(local, "xPais");
  L.fone = TextoFilho(local, "fone");
  L.Email = TextoFilho(local, "email");
  L.IE = TextoFilho(local, "IE");
}

void TNFeXmlReader::Ler_autXML(xmlNodePtr infNFe) {
  // One entry is appended for each autXML, holding its CNPJ or, failing that, its CPF.
  ParaCadaFilho(infNFe, "autXML", [this](xmlNodePtr aut) { NFe->autXML.New()->CNPJCPF = CNPJCPF(aut); });
}

// ---- items ------------------------------------------------------------------------------

void TNFeXmlReader::Ler_det(xmlNodePtr det) {
  // New appends before Count is read, so the count already includes this item: the first det
  // becomes item 1, the third becomes item 3.
  TDetCollectionItem& item = *NFe->Det.New();
  // The position in the list, whatever the nItem attribute says.
  item.Prod.nItem = NFe->Det.Count();
  item.infAdProd = TextoFilho(det, "infAdProd");
  if (xmlNodePtr prod = Filho(det, "prod")) Ler_prod(prod, item.Prod);
  // Called even when imposto is absent, so the item's ICMS, II, PIS and COFINS presence flags are
  // still recorded as absent.
  Ler_imposto(item, Filho(det, "imposto"));
  if (xmlNodePtr devol = Filho(det, "impostoDevol")) {
    // pDevol is read as currency, so up to four places are kept exactly.
    item.pDevol = Moeda(devol, "pDevol");
    if (xmlNodePtr ipi = Filho(devol, "IPI")) item.vIPIDevol = Moeda(ipi, "vIPIDevol");
  }
  if (xmlNodePtr obs = Filho(det, "obsItem")) {
    if (xmlNodePtr cont = Filho(obs, "obsCont")) LerObservacao(cont, item.obsCont);
    if (xmlNodePtr fisco = Filho(obs, "obsFisco")) LerObservacao(fisco, item.obsFisco);
  }
  // vItem is read at det level, after the tax groups.
  item.vItem = Moeda(det, "vItem");
  if (xmlNodePtr ref = Filho(det, "DFeReferenciado")) {
    item.DFeReferenciado.chaveAcesso = TextoFilho(ref, "chaveAcesso");
    item.DFeReferenciado.nItem = Inteiro(ref, "nItem");
  }
}

void TNFeXmlReader::Ler_prod(xmlNodePtr prod, TProd& P) {
  P.cProd = TextoFilho(prod, "cProd");
  P.cEAN = TextoFilho(prod, "cEAN");
  P.cBarra = TextoFilho(prod, "cBarra");
  P.xProd = TextoFilho(prod, "xProd");
  P.NCM = TextoFilho(prod, "NCM");
  P.CEST = TextoFilho(prod, "CEST");
  if (Desde400()) {
    // Only from layout 4.00: indEscala, CNPJFab, cBenef and the gCred list. In older files these
    // fields keep what they held.
    P.indEscala = Enum(pcnConversaoNFe::StrToIndEscala, TextoFilho(prod, "indEscala"));
    P.CNPJFab = TextoFilho(prod, "CNPJFab");
    P.cBenef = TextoFilho(prod, "cBenef");
    // gCred and its children are found in any namespace. The values are parsed from the raw
    // content with DecimalTexto rather than ValorDecimal.
    ParaCadaFilhoQualquerPrefixo(prod, "gCred", [&P](xmlNodePtr g) {
      TCredPresumidoCollectionItem& cred = *P.CredPresumido.New();
      cred.cCredPresumido = base::Trim(nfe_leitura::Conteudo(FilhoQualquerPrefixo(g, "cCredPresumido")));
      cred.pCredPresumido = DecimalTexto(nfe_leitura::Conteudo(FilhoQualquerPrefixo(g, "pCredPresumido")));
      cred.vCredPresumido = DecimalTexto(nfe_leitura::Conteudo(FilhoQualquerPrefixo(g, "vCredPresumido")));
    });
  }
  // Read in every layout, with its own conversion rather than Enum.
  P.tpCredPresIBSZFM = pcnConversaoNFe::StrToTpCredPresIBSZFM(TextoFilho(prod, "tpCredPresIBSZFM"));
  P.EXTIPI = TextoFilho(prod, "EXTIPI");
  P.CFOP = TextoFilho(prod, "CFOP");
  P.uCom = TextoFilho(prod, "uCom");
  // Quantities and totals are Currency, with four places. The unit values vUnCom and vUnTrib are
  // Decimal, so they can keep more places.
  P.qCom = Moeda(prod, "qCom");
  P.vUnCom = ValorDecimal(prod, "vUnCom");
  P.vProd = Moeda(prod, "vProd");
  P.cEANTrib = TextoFilho(prod, "cEANTrib");
  P.cBarraTrib = TextoFilho(prod, "cBarraTrib");
  P.uTrib = TextoFilho(prod, "uTrib");
  P.qTrib = Moeda(prod, "qTrib");
  P.vUnTrib = ValorDecimal(prod, "vUnTrib");
  P.vFrete = Moeda(prod, "vFrete");
  P.vSeg = Moeda(prod, "vSeg");
  P.vDesc = Moeda(prod, "vDesc");
  P.vOutro = Moeda(prod, "vOutro");
  P.IndTot = Enum(pcnConversaoNFe::StrToIndicadorTotal, TextoFilho(prod, "indTot"));
  P.xPed = TextoFilho(prod, "xPed");
  P.nItemPed = TextoFilho(prod, "nItemPed");
  P.nRECOPI = TextoFilho(prod, "nRECOPI");
  P.nFCI = TextoFilho(prod, "nFCI");
  P.indBemMovelUsado = Enum(pcnConversao::StrToIndicadorEx, TextoFilho(prod, "indBemMovelUsado"));

  // Each NVE appends one trimmed code.
  ParaCadaFilho(prod, "NVE", [&P](xmlNodePtr nve) { P.NVE.New()->NVE = base::Trim(nfe_leitura::Conteudo(nve)); });
  // Each DI appends one entry, which Ler_DI fills.
  ParaCadaFilho(prod, "DI", [this, &P](xmlNodePtr di) { Ler_DI(di, *P.DI.New()); });
  ParaCadaFilho(prod, "detExport", [&P](xmlNodePtr exp) {
    TdetExportCollectionItem& e = *P.detExport.New();
    e.nDraw = TextoFilho(exp, "nDraw");
    if (xmlNodePtr ind = Filho(exp, "exportInd")) {
      e.nRE = TextoFilho(ind, "nRE");
      e.chNFe = TextoFilho(ind, "chNFe");
      e.qExport = Moeda(ind, "qExport");
    }
  });
  // Each rastro appends one lot, with its dates read in year-month-day order.
  ParaCadaFilho(prod, "rastro", [&P](xmlNodePtr r) {
    TRastroCollectionItem& lote = *P.rastro.New();
    lote.nLote = TextoFilho(r, "nLote");
    lote.qLote = Moeda(r, "qLote");
    lote.dFab = Data(r, "dFab");
    lote.dVal = Data(r, "dVal");
    lote.cAgreg = TextoFilho(r, "cAgreg");
  });
  if (xmlNodePtr nff = Filho(prod, "infProdNFF")) {
    P.infProdNFF.cProdFisco = TextoFilho(nff, "cProdFisco");
    P.infProdNFF.cOperNFF = TextoFilho(nff, "cOperNFF");
  }
  if (xmlNodePtr emb = Filho(prod, "infProdEmb")) {
    P.infProdEmb.xEmb = TextoFilho(emb, "xEmb");
    P.infProdEmb.qVolEmb = Moeda(emb, "qVolEmb");
    P.infProdEmb.uEmb = TextoFilho(emb, "uEmb");
  }
  // veicProd, comb and the lists around them are independent groups of prod, each read only when
  // present.
  if (xmlNodePtr veic = Filho(prod, "veicProd")) Ler_veicProd(veic, P.veicProd);
  ParaCadaFilho(prod, "med", [&P](xmlNodePtr m) {
    TMedCollectionItem& med = *P.med.New();
    med.cProdANVISA = TextoFilho(m, "cProdANVISA");
    med.xMotivoIsencao = TextoFilho(m, "xMotivoIsencao");
    med.nLote = TextoFilho(m, "nLote");
    med.qLote = Moeda(m, "qLote");
    med.dFab = Data(m, "dFab");
    med.dVal = Data(m, "dVal");
    med.vPMC = Moeda(m, "vPMC");
  });
  ParaCadaFilho(prod, "arma", [&P](xmlNodePtr a) {
    TArmaCollectionItem& arma = *P.arma.New();
    arma.tpArma = Enum(pcnConversaoNFe::StrToTipoArma, TextoFilho(a, "tpArma"));
    arma.nSerie = TextoFilho(a, "nSerie");
    arma.nCano = TextoFilho(a, "nCano");
    arma.descr = TextoFilho(a, "descr");
  });
  if (xmlNodePtr comb = Filho(prod, "comb")) Ler_comb(comb, P.comb);
}

void TNFeXmlReader::Ler_DI(xmlNodePtr di, TDICollectionItem& DI) {
  // The element nDI fills the member nDi, and dDI fills dDi.
  DI.nDi = TextoFilho(di, "nDI");
  DI.dDi = Data(di, "dDI");
  DI.xLocDesemb = TextoFilho(di, "xLocDesemb");
  DI.UFDesemb = TextoFilho(di, "UFDesemb");
  DI.dDesemb = Data(di, "dDesemb");
  // Read as integers, so "01" and "1" are the same route.
  DI.tpViaTransp = Enum(pcnConversaoNFe::StrToTipoViaTransp, std::to_string(Inteiro(di, "tpViaTransp")));
  DI.vAFRMM = Moeda(di, "vAFRMM");
  DI.tpIntermedio = Enum(pcnConversaoNFe::StrToTipoIntermedio, std::to_string(Inteiro(di, "tpIntermedio")));
  // Goes through CNPJCPF, so a DI that carries only a CPF stores it in the CNPJ field.
  DI.CNPJ = CNPJCPF(di);
  DI.UFTerceiro = TextoFilho(di, "UFTerceiro");
  DI.cExportador = TextoFilho(di, "cExportador");
  ParaCadaFilho(di, "adi", [&DI](xmlNodePtr a) {
    TAdiCollectionItem& adi = *DI.adi.New();
    adi.nAdicao = Inteiro(a, "nAdicao");
    // The element is nSeqAdic and the member is nSeqAdi.
    adi.nSeqAdi = Inteiro(a, "nSeqAdic");
    adi.cFabricante = TextoFilho(a, "cFabricante");
    adi.vDescDI = Moeda(a, "vDescDI");
    adi.nDraw = TextoFilho(a, "nDraw");
  });
}

void TNFeXmlReader::Ler_veicProd(xmlNodePtr v, TveicProd& V) {
  // The element is tpOp and the member is tpOP. Most vehicle fields are kept as text exactly as
  // written.
  V.tpOP = Enum(pcnConversaoNFe::StrToTipoOperacao, TextoFilho(v, "tpOp"));
  V.chassi = TextoFilho(v, "chassi");
  V.cCor = TextoFilho(v, "cCor");
  V.xCor = TextoFilho(v, "xCor");
  V.pot = TextoFilho(v, "pot");
  V.Cilin = TextoFilho(v, "cilin");
  V.pesoL = TextoFilho(v, "pesoL");
  V.pesoB = TextoFilho(v, "pesoB");
  V.nSerie = TextoFilho(v, "nSerie");
  V.tpComb = TextoFilho(v, "tpComb");
  V.nMotor = TextoFilho(v, "nMotor");
  V.CMT = TextoFilho(v, "CMT");
  V.dist = TextoFilho(v, "dist");
  // The years and the vehicle type and kind codes are integers, so an absent element gives 0.
  V.anoMod = Inteiro(v, "anoMod");
  V.anoFab = Inteiro(v, "anoFab");
  V.tpPint = TextoFilho(v, "tpPint");
  V.tpVeic = Inteiro(v, "tpVeic");
  V.espVeic = Inteiro(v, "espVeic");
  V.VIN = TextoFilho(v, "VIN");
  V.condVeic = Enum(pcnConversaoNFe::StrToCondicaoVeiculo, TextoFilho(v, "condVeic"));
  V.cMod = TextoFilho(v, "cMod");
  V.cCorDENATRAN = TextoFilho(v, "cCorDENATRAN");
  V.lota = Inteiro(v, "lota");
  V.tpRest = Inteiro(v, "tpRest");
}

void TNFeXmlReader::Ler_comb(xmlNodePtr c, TComb& C) {
  // cProdANP is read as an integer, so non-digit characters are dropped and an absent element
  // gives 0.
  C.cProdANP = Inteiro(c, "cProdANP");
  C.pMixGN = Moeda(c, "pMixGN");
  C.descANP = TextoFilho(c, "descANP");
  C.pGLP = Moeda(c, "pGLP");
  C.pGNn = Moeda(c, "pGNn");
  C.pGNi = Moeda(c, "pGNi");
  C.vPart = Moeda(c, "vPart");
  C.CODIF = TextoFilho(c, "CODIF");
  C.qTemp = Moeda(c, "qTemp");
  // C.UFcons is taken from an element spelled "UFCons". ICMSCons.UFcons is first taken from a
  // comb-level "UFcons", and is replaced from the ICMSCons group when that group exists.
  C.UFcons = TextoFilho(c, "UFCons");
  C.ICMSCons.UFcons = TextoFilho(c, "UFcons");
  if (xmlNodePtr cide = Filho(c, "CIDE")) {
    C.CIDE.qBCProd = Moeda(cide, "qBCProd");
    C.CIDE.vAliqProd = Moeda(cide, "vAliqProd");
    C.CIDE.vCIDE = Moeda(cide, "vCIDE");
  }
  if (xmlNodePtr enc = Filho(c, "encerrante")) {
    C.encerrante.nBico = Inteiro(enc, "nBico");
    C.encerrante.nBomba = Inteiro(enc, "nBomba");
    C.encerrante.nTanque = Inteiro(enc, "nTanque");
    C.encerrante.vEncIni = Moeda(enc, "vEncIni");
    C.encerrante.vEncFin = Moeda(enc, "vEncFin");
  }
  C.pBio = Moeda(c, "pBio");
  // Each origComb appends one origin entry.
  ParaCadaFilho(c, "origComb", [&C](xmlNodePtr o) {
    TorigCombCollectionItem& orig = *C.origComb.New();
    orig.indImport = Enum(pcnConversaoNFe::StrToindImport, TextoFilho(o, "indImport"));
    orig.cUFOrig = Inteiro(o, "cUFOrig");
    orig.pOrig = Moeda(o, "pOrig");
  });
  if (xmlNodePtr icms = Filho(c, "ICMSComb")) {
    C.ICMS.vBCICMS = Moeda(icms, "vBCICMS");
    C.ICMS.vICMS = Moeda(icms, "vICMS");
    C.ICMS.vBCICMSST = Moeda(icms, "vBCICMSST");
    C.ICMS.vICMSST = Moeda(icms, "vICMSST");
  }
  if (xmlNodePtr inter = Filho(c, "ICMSInter")) {
    C.ICMSInter.vBCICMSSTDest = Moeda(inter, "vBCICMSSTDest");
    C.ICMSInter.vICMSSTDest = Moeda(inter, "vICMSSTDest");
  }
  if (xmlNodePtr cons = Filho(c, "ICMSCons")) {
    C.ICMSCons.vBCICMSSTCons = Moeda(cons, "vBCICMSSTCons");
    C.ICMSCons.vICMSSTCons = Moeda(cons, "vICMSSTCons");
    C.ICMSCons.UFcons = TextoFilho(cons, "UFCons");
  }
}

// ---- item taxes -----------------------------------------------------------------------------

void TNFeXmlReader::Ler_imposto(TDetCollectionItem& Item, xmlNodePtr imposto) {
  // The four flags are recorded before the null check on imposto, so they are set on every call.
  TImposto& I = Item.Imposto;
  // The groups whose defaults the writer would otherwise write; the rest write nothing
  // from their defaults. An item without imposto lacks them all.
  xmlNodePtr icms = GrupoRegistrado(imposto, "ICMS", I.ICMS.Presenca);
  xmlNodePtr ii = GrupoRegistrado(imposto, "II", I.II.Presenca);
  xmlNodePtr pis = GrupoRegistrado(imposto, "PIS", I.PIS.Presenca);
  xmlNodePtr cofins = GrupoRegistrado(imposto, "COFINS", I.COFINS.Presenca);
  if (!imposto) return;
  // vTotTrib is read only when imposto exists.
  I.vTotTrib = Moeda(imposto, "vTotTrib");

  if (icms) {
    // Groups are read in the order of kGruposICMS, and each one overwrites every field. When an
    // ICMS holds more than one group, the later entry in the list wins.
    for (Texto grupo : kGruposICMS)
      if (xmlNodePtr g = Filho(icms, grupo)) Ler_ICMS(g, I.ICMS);
    // The partition and repetition groups share their codes with plain ones.
    if (FilhoQualquerPrefixo(icms, "ICMSPart")) {
      if (I.ICMS.CST == TCSTIcms::cst10) I.ICMS.CST = TCSTIcms::cstPart10;
      if (I.ICMS.CST == TCSTIcms::cst20) I.ICMS.CST = TCSTIcms::cstPart20;
      if (I.ICMS.CST == TCSTIcms::cst90) I.ICMS.CST = TCSTIcms::cstPart90;
    } else if (FilhoQualquerPrefixo(icms, "ICMSST")) {
      if (I.ICMS.CST == TCSTIcms::cst41) I.ICMS.CST = TCSTIcms::cstRep41;
      if (I.ICMS.CST == TCSTIcms::cst60) I.ICMS.CST = TCSTIcms::cstRep60;
    }
  }

  if (xmlNodePtr uf = Filho(imposto, "ICMSUFDest")) {
    using D = Campo<TICMSUFDest, base::Currency>;
    // Every member listed is overwritten from ICMSUFDest, and absent elements become zero.
    static constexpr D kCampos[] = {
        {"vBCUFDest", &TICMSUFDest::vBCUFDest},      {"vBCFCPUFDest", &TICMSUFDest::vBCFCPUFDest},
        {"pFCPUFDest", &TICMSUFDest::pFCPUFDest},    {"pICMSUFDest", &TICMSUFDest::pICMSUFDest},
        {"pICMSInter", &TICMSUFDest::pICMSInter},    {"pICMSInterPart", &TICMSUFDest::pICMSInterPart},
        {"vFCPUFDest", &TICMSUFDest::vFCPUFDest},    {"vICMSUFDest", &TICMSUFDest::vICMSUFDest},
        {"vICMSUFRemet", &TICMSUFDest::vICMSUFRemet}};
    LerMoedas(uf, I.ICMSUFDest, kCampos);
  }

  // Ler_IPI needs Ide.tpNF, which Ler_ide has already set.
  if (xmlNodePtr ipi = Filho(imposto, "IPI")) Ler_IPI(ipi, I.IPI);

  // II is read only when present, as its recorded flag says.
  if (ii) {
    I.II.vBc = Moeda(ii, "vBC");
    I.II.vDespAdu = Moeda(ii, "vDespAdu");
    I.II.vII = Moeda(ii, "vII");
    I.II.vIOF = Moeda(ii, "vIOF");
  }

  if (pis) {
    auto cst = [](xmlNodePtr g) { return Enum(pcnConversao::StrToCSTPIS, TextoFilho(g, "CST")); };
    // Checked in the order Aliq, Qtde, NT, Outr. Each one present overwrites CST, so the last
    // present group decides it, while fields a later group lacks keep earlier values.
    if (xmlNodePtr g = Filho(pis, "PISAliq")) {
      I.PIS.CST = cst(g);
      I.PIS.vBC = Moeda(g, "vBC");
      I.PIS.pPIS = Moeda(g, "pPIS");
      I.PIS.vPIS = Moeda(g, "vPIS");
    }
    if (xmlNodePtr g = Filho(pis, "PISQtde")) {
      I.PIS.CST = cst(g);
      I.PIS.qBCProd = Moeda(g, "qBCProd");
      I.PIS.vAliqProd = Moeda(g, "vAliqProd");
      I.PIS.vPIS = Moeda(g, "vPIS");
    }
    if (xmlNodePtr g = Filho(pis, "PISNT")) I.PIS.CST = cst(g);
    if (xmlNodePtr g = Filho(pis, "PISOutr")) {
      I.PIS.CST = cst(g);
      I.PIS.vBC = Moeda(g, "vBC");
      I.PIS.pPIS = Moeda(g, "pPIS");
      I.PIS.qBCProd = Moeda(g, "qBCProd");
      I.PIS.vAliqProd = Moeda(g, "vAliqProd");
      I.PIS.vPIS = Moeda(g, "vPIS");
    }
  }

  // PISST sits beside PIS, not inside it, and is read on its own.
  if (xmlNodePtr st = Filho(imposto, "PISST")) {
    I.PISST.vBc = Moeda(st, "vBC");
    I.PISST.pPis = Moeda(st, "pPIS");
    I.PISST.qBCProd = Moeda(st, "qBCProd");
    I.PISST.vAliqProd = Moeda(st, "vAliqProd");
    I.PISST.vPIS = Moeda(st, "vPIS");
    I.PISST.indSomaPISST = Enum(pcnConversaoNFe::StrToIndSomaPISST, TextoFilho(st, "indSomaPISST"));
  }

  if (cofins) {
    // Same order and override rule as PIS.
    auto cst = [](xmlNodePtr g) { return Enum(pcnConversao::StrToCSTCOFINS, TextoFilho(g, "CST")); };
    if (xmlNodePtr g = Filho(cofins, "COFINSAliq")) {
      I.COFINS.CST = cst(g);
      I.COFINS.vBC = Moeda(g, "vBC");
      I.COFINS.pCOFINS = Moeda(g, "pCOFINS");
      I.COFINS.vCOFINS = Moeda(g, "vCOFINS");
    }
    if (xmlNodePtr g = Filho(cofins, "COFINSQtde")) {
      I.COFINS.CST = cst(g);
      I.COFINS.qBCProd = Moeda(g, "qBCProd");
      I.COFINS.vAliqProd = Moeda(g, "vAliqProd");
      I.COFINS.vCOFINS = Moeda(g, "vCOFINS");
    }
    if (xmlNodePtr g = Filho(cofins, "COFINSNT")) I.COFINS.CST = cst(g);
    if (xmlNodePtr g = Filho(cofins, "COFINSOutr")) {
      I.COFINS.CST = cst(g);
      I.COFINS.vBC = Moeda(g, "vBC");
      I.COFINS.pCOFINS = Moeda(g, "pCOFINS");
      I.COFINS.qBCProd = Moeda(g, "qBCProd");
      I.COFINS.vAliqProd = Moeda(g, "vAliqProd");
      I.COFINS.vCOFINS = Moeda(g, "vCOFINS");
    }
  }

  if (xmlNodePtr st = Filho(imposto, "COFINSST")) {
    I.COFINSST.vBC = Moeda(st, "vBC");
    I.COFINSST.pCOFINS = Moeda(st, "pCOFINS");
    I.COFINSST.qBCProd = Moeda(st, "qBCProd");
    I.COFINSST.vAliqProd = Moeda(st, "vAliqProd");
    I.COFINSST.vCOFINS = Moeda(st, "vCOFINS");
    I.COFINSST.indSomaCOFINSST = Enum(pcnConversaoNFe::StrToIndSomaCOFINSST, TextoFilho(st, "indSomaCOFINSST"));
  }

  // ISSQN is read only when present. Every listed member is overwritten, and absent elements
  // become zero.
  if (xmlNodePtr iss = Filho(imposto, "ISSQN")) {
    TISSQN& S = I.ISSQN;
    S.vBC = Moeda(iss, "vBC");
    S.vAliq = Moeda(iss, "vAliq");
    S.vISSQN = Moeda(iss, "vISSQN");
    S.cMunFG = Inteiro(iss, "cMunFG");
    S.cListServ = TextoFilho(iss, "cListServ");
    S.cSitTrib = Enum(pcnConversaoNFe::StrToISSQNcSitTrib, TextoFilho(iss, "cSitTrib"));
    S.vDeducao = Moeda(iss, "vDeducao");
    S.vOutro = Moeda(iss, "vOutro");
    S.vDescIncond = Moeda(iss, "vDescIncond");
    S.vDescCond = Moeda(iss, "vDescCond");
    S.vISSRet = Moeda(iss, "vISSRet");
    S.indISS = Enum(pcnConversaoNFe::StrToindISS, TextoFilho(iss, "indISS"));
    S.cServico = TextoFilho(iss, "cServico");
    S.cMun = Inteiro(iss, "cMun");
    S.cPais = Inteiro(iss, "cPais");
    S.nProcesso = TextoFilho(iss, "nProcesso");
    S.indIncentivo = Enum(pcnConversao::StrToindIncentivo, TextoFilho(iss, "indIncentivo"));
  }

  // IS and IBSCBS handle their own null pointer, so these calls need no check here.
  Ler_IS(Filho(imposto, "IS"), I.ISel);
  Ler_IBSCBS(Filho(imposto, "IBSCBS"), I.IBSCBS);
}

void TNFeXmlReader::Ler_ICMS(xmlNodePtr g, TICMS& C) {
  using M = Campo<TICMS, base::Currency>;
  // A static table keeps the element-to-member mapping in one place. It is read in order, and
  // LerMoedas writes every entry.
  static constexpr M kValores[] = {
      {"pRedBC", &TICMS::pRedBC},
      {"vBC", &TICMS::vBC},
      {"pICMS", &TICMS::pICMS},
      {"vICMSOp", &TICMS::vICMSOp},
      {"pDif", &TICMS::pDif},
      {"vICMSDif", &TICMS::vICMSDif},
      {"vICMS", &TICMS::vICMS},
      {"vBCFCP", &TICMS::vBCFCP},
      {"pFCP", &TICMS::pFCP},
      {"vFCP", &TICMS::vFCP},
      {"pMVAST", &TICMS::pMVAST},
      {"pRedBCST", &TICMS::pRedBCST},
      {"vBCST", &TICMS::vBCST},
      {"pICMSST", &TICMS::pICMSST},
      {"vICMSST", &TICMS::vICMSST},
      {"vBCFCPST", &TICMS::vBCFCPST},
      {"pFCPST", &TICMS::pFCPST},
      {"vFCPST", &TICMS::vFCPST},
      {"pBCOp", &TICMS::pBCOp},
      {"vBCSTRet", &TICMS::vBCSTRet},
      {"vICMSSTRet", &TICMS::vICMSSTRet},
      {"vICMSDeson", &TICMS::vICMSDeson},
      {"vBCFCPSTRet", &TICMS::vBCFCPSTRet},
      {"pFCPSTRet", &TICMS::pFCPSTRet},
      {"vFCPSTRet", &TICMS::vFCPSTRet},
      {"pST", &TICMS::pST},
      {"pCredSN", &TICMS::pCredSN},
      {"vCredICMSSN", &TICMS::vCredICMSSN},
      {"vBCSTDest", &TICMS::vBCSTDest},
      {"vICMSSTDest", &TICMS::vICMSSTDest},
      {"pRedBCEfet", &TICMS::pRedBCEfet},
      {"vBCEfet", &TICMS::vBCEfet},
      {"pICMSEfet", &TICMS::pICMSEfet},
      {"vICMSEfet", &TICMS::vICMSEfet},
      {"vICMSSubstituto", &TICMS::vICMSSubstituto},
      {"vICMSSTDeson", &TICMS::vICMSSTDeson},
      {"pFCPDif", &TICMS::pFCPDif},
      {"vFCPDif", &TICMS::vFCPDif},
      {"vFCPEfet", &TICMS::vFCPEfet},
      {"adRemICMS", &TICMS::adRemICMS},
      {"vICMSMono", &TICMS::vICMSMono},
      {"adRemICMSReten", &TICMS::adRemICMSReten},
      {"vICMSMonoReten", &TICMS::vICMSMonoReten},
      {"vICMSMonoDif", &TICMS::vICMSMonoDif},
      {"adRemICMSRet", &TICMS::adRemICMSRet},
      {"vICMSMonoRet", &TICMS::vICMSMonoRet},
      {"qBCMono", &TICMS::qBCMono},
      {"qBCMonoReten", &TICMS::qBCMonoReten},
      {"qBCMonoRet", &TICMS::qBCMonoRet},
      {"vICMSMonoOp", &TICMS::vICMSMonoOp},
      {"qBCMonoDif", &TICMS::qBCMonoDif},
      {"adRemICMSDif", &TICMS::adRemICMSDif},
  };
  // Every field is set from the group, present or not: the group read last decides.
  C.orig = Enum(pcnConversao::StrToOrig, TextoFilho(g, "orig"));
  // CST and CSOSN are both read from every group. The one a group lacks gets whatever the
  // conversion returns for empty text.
  C.CST = Enum(pcnConversao::StrToCSTICMS, TextoFilho(g, "CST"));
  C.CSOSN = Enum(pcnConversao::StrToCSOSNIcms, TextoFilho(g, "CSOSN"));
  C.modBC = Enum(pcnConversaoNFe::StrToDeterminacaoBaseIcms, TextoFilho(g, "modBC"));
  C.modBCST = Enum(pcnConversaoNFe::StrToDeterminacaoBaseIcmsST, TextoFilho(g, "modBCST"));
  C.UFST = TextoFilho(g, "UFST");
  // All the table's members are overwritten by each group, so values from a group read earlier do
  // not survive.
  LerMoedas(g, C, kValores);
  C.motDesICMS = Enum(pcnConversaoNFe::StrToMotivoDesoneracaoICMS, TextoFilho(g, "motDesICMS"));
  C.motDesICMSST = Enum(pcnConversaoNFe::StrToMotivoDesoneracaoICMS, TextoFilho(g, "motDesICMSST"));
  C.pRedAdRem = Moeda(g, "pRedAdRem");
  // The reason only means something beside a reduction.
  if (C.pRedAdRem != base::Currency()) C.motRedAdRem = Enum(pcnConversaoNFe::StrTomotRedAdRem, TextoFilho(g, "motRedAdRem"));
  // indDeduzDeson and cBenefRBC close the group, and are overwritten like the rest.
  C.indDeduzDeson = Enum(pcnConversao::StrToIndicadorEx, TextoFilho(g, "indDeduzDeson"));
  C.cBenefRBC = TextoFilho(g, "cBenefRBC");
}

void TNFeXmlReader::Ler_IPI(xmlNodePtr ipi, TIPI& P) {
  P.clEnq = TextoFilho(ipi, "clEnq");
  P.CNPJProd = TextoFilho(ipi, "CNPJProd");
  P.cSelo = TextoFilho(ipi, "cSelo");
  // qSelo takes up to twelve digits, and a longer count reads as 0.
  P.qSelo = Digitos(ipi, "qSelo", 999999999999);
  P.cEnq = TextoFilho(ipi, "cEnq");
  // Without a situation group the CST follows the note's direction.
  P.CST = NFe->Ide.tpNF == TTipoNFe::tnEntrada ? TpcnCstIpi::ipi53 : TpcnCstIpi::ipi03;
  if (xmlNodePtr trib = Filho(ipi, "IPITrib")) {
    // IPITrib replaces the default CST with its own. IPINT, read after it, replaces the CST again
    // when both are present.
    P.CST = Enum(pcnConversaoNFe::StrToCstIpi, TextoFilho(trib, "CST"));
    P.vBC = Moeda(trib, "vBC");
    P.qUnid = Moeda(trib, "qUnid");
    P.vUnid = Moeda(trib, "vUnid");
    P.pIPI = Moeda(trib, "pIPI");
    P.vIPI = Moeda(trib, "vIPI");
  }
  if (xmlNodePtr nt = Filho(ipi, "IPINT")) P.CST = Enum(pcnConversaoNFe::StrToCstIpi, TextoFilho(nt, "CST"));
}

// All the numeric IS fields are Decimal, and absent ones become zero.
void TNFeXmlReader::Ler_IS(xmlNodePtr is, TgIS& S) {
  if (!is) return;
  S.CSTIS = TextoFilho(is, "CSTIS");
  S.cClassTribIS = TextoFilho(is, "cClassTribIS");
  S.vBCIS = ValorDecimal(is, "vBCIS");
  S.pIS = ValorDecimal(is, "pIS");
  S.pISEspec = ValorDecimal(is, "pISEspec");
  S.uTrib = TextoFilho(is, "uTrib");
  S.qTrib = ValorDecimal(is, "qTrib");
  S.vIS = ValorDecimal(is, "vIS");
}

void TNFeXmlReader::Ler_IBSCBS(xmlNodePtr g, TIBSCBS& T) {
  if (!g) return;
  // CST uses the DFe conversion directly, not Enum.
  T.CST = DUDeDFe::Conversao::StrToCSTIBSCBS(TextoFilho(g, "CST"));
  T.cClassTrib = TextoFilho(g, "cClassTrib");
  T.indDoacao = Enum(pcnConversao::StrToIndicadorEx, TextoFilho(g, "indDoacao"));

  // The groups of which an item carries at most one.
  xmlNodePtr ord = GrupoRegistrado(g, "gIBSCBS", T.gIBSCBS.Presenca);
  xmlNodePtr mono = GrupoRegistrado(g, "gIBSCBSMono", T.gIBSCBSMono.Presenca);
  xmlNodePtr transf = GrupoRegistrado(g, "gTransfCred", T.gTransfCred.Presenca);
  xmlNodePtr ajuste = GrupoRegistrado(g, "gAjusteCompet", T.gAjusteCompet.Presenca);

  // vBC and vIBS are read at the gIBSCBS level, around the per-tax subgroups.
  if (ord) {
    TgIBSCBS& O = T.gIBSCBS;
    O.vBC = ValorDecimal(ord, "vBC");
    if (xmlNodePtr uf = Filho(ord, "gIBSUF"))
      LerTributoIBSCBS(uf, "pIBSUF", "vIBSUF", O.gIBSUF.pIBSUF, O.gIBSUF.gDif, O.gIBSUF.gDevTrib, O.gIBSUF.gRed,
                       O.gIBSUF.vIBSUF);
    if (xmlNodePtr mun = Filho(ord, "gIBSMun"))
      LerTributoIBSCBS(mun, "pIBSMun", "vIBSMun", O.gIBSMun.pIBSMun, O.gIBSMun.gDif, O.gIBSMun.gDevTrib, O.gIBSMun.gRed,
                       O.gIBSMun.vIBSMun);
    O.vIBS = ValorDecimal(ord, "vIBS");
    if (xmlNodePtr cbs = Filho(ord, "gCBS"))
      LerTributoIBSCBS(cbs, "pCBS", "vCBS", O.gCBS.pCBS, O.gCBS.gDif, O.gCBS.gDevTrib, O.gCBS.gRed, O.gCBS.vCBS);
    if (xmlNodePtr reg = Filho(ord, "gTribRegular")) {
      TgTribRegular& R = O.gTribRegular;
      R.CSTReg = DUDeDFe::Conversao::StrToCSTIBSCBS(TextoFilho(reg, "CSTReg"));
      R.cClassTribReg = TextoFilho(reg, "cClassTribReg");
      R.pAliqEfetRegIBSUF = ValorDecimal(reg, "pAliqEfetRegIBSUF");
      R.vTribRegIBSUF = ValorDecimal(reg, "vTribRegIBSUF");
      R.pAliqEfetRegIBSMun = ValorDecimal(reg, "pAliqEfetRegIBSMun");
      R.vTribRegIBSMun = ValorDecimal(reg, "vTribRegIBSMun");
      R.pAliqEfetRegCBS = ValorDecimal(reg, "pAliqEfetRegCBS");
      R.vTribRegCBS = ValorDecimal(reg, "vTribRegCBS");
    }
    // gTribCompraGov presence is recorded even when the group is absent, and its six decimals are
    // read only when it exists.
    if (xmlNodePtr gov = GrupoRegistrado(ord, "gTribCompraGov", O.gTribCompraGov.Presenca)) {
      static constexpr Campo<TgTribCompraGov, base::Decimal> kCampos[] = {
          {"pAliqIBSUF", &TgTribCompraGov::pAliqIBSUF},   {"vTribIBSUF", &TgTribCompraGov::vTribIBSUF},
          {"pAliqIBSMun", &TgTribCompraGov::pAliqIBSMun}, {"vTribIBSMun", &TgTribCompraGov::vTribIBSMun},
          {"pAliqCBS", &TgTribCompraGov::pAliqCBS},       {"vTribCBS", &TgTribCompraGov::vTribCBS},
      };
      LerDecimais(gov, O.gTribCompraGov, kCampos);
    }
  }

  if (mono) {
    TgIBSCBSMono& M = T.gIBSCBSMono;
    // Each monophase subgroup is read only when it exists, and otherwise keeps its values.
    if (xmlNodePtr p = Filho(mono, "gMonoPadrao")) {
      M.gMonoPadrao.qBCMono = ValorDecimal(p, "qBCMono");
      M.gMonoPadrao.adRemIBS = ValorDecimal(p, "adRemIBS");
      M.gMonoPadrao.adRemCBS = ValorDecimal(p, "adRemCBS");
      M.gMonoPadrao.vIBSMono = ValorDecimal(p, "vIBSMono");
      M.gMonoPadrao.vCBSMono = ValorDecimal(p, "vCBSMono");
    }
    if (xmlNodePtr r = Filho(mono, "gMonoReten")) {
      M.gMonoReten.qBCMonoReten = ValorDecimal(r, "qBCMonoReten");
      M.gMonoReten.adRemIBSReten = ValorDecimal(r, "adRemIBSReten");
      M.gMonoReten.vIBSMonoReten = ValorDecimal(r, "vIBSMonoReten");
      M.gMonoReten.adRemCBSReten = ValorDecimal(r, "adRemCBSReten");
      M.gMonoReten.vCBSMonoReten = ValorDecimal(r, "vCBSMonoReten");
    }
    if (xmlNodePtr r = Filho(mono, "gMonoRet")) {
      M.gMonoRet.qBCMonoRet = ValorDecimal(r, "qBCMonoRet");
      M.gMonoRet.adRemIBSRet = ValorDecimal(r, "adRemIBSRet");
      M.gMonoRet.vIBSMonoRet = ValorDecimal(r, "vIBSMonoRet");
      M.gMonoRet.adRemCBSRet = ValorDecimal(r, "adRemCBSRet");
      M.gMonoRet.vCBSMonoRet = ValorDecimal(r, "vCBSMonoRet");
    }
    if (xmlNodePtr d = Filho(mono, "gMonoDif")) {
      M.gMonoDif.pDifIBS = ValorDecimal(d, "pDifIBS");
      M.gMonoDif.vIBSMonoDif = ValorDecimal(d, "vIBSMonoDif");
      M.gMonoDif.pDifCBS = ValorDecimal(d, "pDifCBS");
      M.gMonoDif.vCBSMonoDif = ValorDecimal(d, "vCBSMonoDif");
    }
    // The item totals are read from gIBSCBSMono itself whenever it exists, whichever subgroups it
    // holds.
    M.vTotIBSMonoItem = ValorDecimal(mono, "vTotIBSMonoItem");
    M.vTotCBSMonoItem = ValorDecimal(mono, "vTotCBSMonoItem");
  }

  if (transf) {
    T.gTransfCred.vIBS = ValorDecimal(transf, "vIBS");
    T.gTransfCred.vCBS = ValorDecimal(transf, "vCBS");
  }
  if (ajuste) {
    // competApur is a "yyyy-mm" text that is read as the first day of that month.
    T.gAjusteCompet.competApur = Competencia(ajuste);
    T.gAjusteCompet.vIBS = ValorDecimal(ajuste, "vIBS");
    T.gAjusteCompet.vCBS = ValorDecimal(ajuste, "vCBS");
  }
  // gEstornoCred presence is recorded whether or not the group exists.
  LerEstornoCred(Filho(g, "gEstornoCred"), T.gEstornoCred);
  // The IBS and CBS presumed credits share one reader, each given its own subgroup.
  if (xmlNodePtr oper = Filho(g, "gCredPresOper")) {
    T.gCredPresOper.vBCCredPres = ValorDecimal(oper, "vBCCredPres");
    T.gCredPresOper.cCredPres = DUDeDFe::Conversao::StrTocCredPres(TextoFilho(oper, "cCredPres"));
    LerCredPres(Filho(oper, "gIBSCredPres"), T.gCredPresOper.gIBSCredPres);
    LerCredPres(Filho(oper, "gCBSCredPres"), T.gCredPresOper.gCBSCredPres);
  }
  if (xmlNodePtr zfm = Filho(g, "gCredPresIBSZFM")) {
    T.gCredPresIBSZFM.competApur = Competencia(zfm);
    T.gCredPresIBSZFM.tpCredPresIBSZFM = pcnConversaoNFe::StrToTpCredPresIBSZFM(TextoFilho(zfm, "tpCredPresIBSZFM"));
    T.gCredPresIBSZFM.vCredPresIBSZFM = ValorDecimal(zfm, "vCredPresIBSZFM");
  }
}

// ---- totals -----------------------------------------------------------------------------------

void TNFeXmlReader::Ler_total(xmlNodePtr total) {
  // An absent total leaves NFe->Total untouched.
  if (!total) return;
  TTotal& T = NFe->Total;
  if (xmlNodePtr t = Filho(total, "ICMSTot")) {
    static constexpr Campo<TICMSTot, base::Currency> kCampos[] = {
        {"vBC", &TICMSTot::vBC},
        {"vICMS", &TICMSTot::vICMS},
        {"vICMSDeson", &TICMSTot::vICMSDeson},
        {"vFCPUFDest", &TICMSTot::vFCPUFDest},
        {"vICMSUFDest", &TICMSTot::vICMSUFDest},
        {"vICMSUFRemet", &TICMSTot::vICMSUFRemet},
        {"vFCP", &TICMSTot::vFCP},
        {"vBCST", &TICMSTot::vBCST},
        {"vST", &TICMSTot::vST},
        {"vFCPST", &TICMSTot::vFCPST},
        {"vFCPSTRet", &TICMSTot::vFCPSTRet},
        {"qBCMono", &TICMSTot::qBCMono},
        {"vICMSMono", &TICMSTot::vICMSMono},
        {"qBCMonoReten", &TICMSTot::qBCMonoReten},
        {"vICMSMonoReten", &TICMSTot::vICMSMonoReten},
        {"qBCMonoRet", &TICMSTot::qBCMonoRet},
        {"vICMSMonoRet", &TICMSTot::vICMSMonoRet},
        {"vProd", &TICMSTot::vProd},
        {"vFrete", &TICMSTot::vFrete},
        {"vSeg", &TICMSTot::vSeg},
        {"vDesc", &TICMSTot::vDesc},
        {"vII", &TICMSTot::vII},
        {"vIPI", &TICMSTot::vIPI},
        {"vIPIDevol", &TICMSTot::vIPIDevol},
        {"vPIS", &TICMSTot::vPIS},
        {"vCOFINS", &TICMSTot::vCOFINS},
        {"vOutro", &TICMSTot::vOutro},
        {"vNF", &TICMSTot::vNF},
        {"vTotTrib", &TICMSTot::vTotTrib},
    };
    // Every listed ICMSTot member is overwritten, and absent elements become zero.
    LerMoedas(t, T.ICMSTot, kCampos);
  }
  if (xmlNodePtr t = Filho(total, "ISSQNtot")) {
    TISSQNtot& S = T.ISSQNtot;
    S.vServ = Moeda(t, "vServ");
    S.vBC = Moeda(t, "vBC");
    S.vISS = Moeda(t, "vISS");
    S.vPIS = Moeda(t, "vPIS");
    S.vCOFINS = Moeda(t, "vCOFINS");
    // The competence date, the deductions and the regime exist only from layout 3.00 on.
    if (Desde300()) {
      S.dCompet = Data(t, "dCompet");
      S.vDeducao = Moeda(t, "vDeducao");
      S.vOutro = Moeda(t, "vOutro");
      S.vDescIncond = Moeda(t, "vDescIncond");
      S.vDescCond = Moeda(t, "vDescCond");
      S.vISSRet = Moeda(t, "vISSRet");
      // An empty regime is the code "0".
      const std::string regime = TextoFilho(t, "cRegTrib");
      S.cRegTrib = Enum(pcnConversao::StrToRegTribISSQN, regime.empty() ? Texto("0") : Texto(regime));
    }
  }
  if (xmlNodePtr t = Filho(total, "retTrib")) {
    TretTrib& R = T.retTrib;
    R.vRetPIS = Moeda(t, "vRetPIS");
    R.vRetCOFINS = Moeda(t, "vRetCOFINS");
    R.vRetCSLL = Moeda(t, "vRetCSLL");
    R.vBCIRRF = Moeda(t, "vBCIRRF");
    R.vIRRF = Moeda(t, "vIRRF");
    R.vBCRetPrev = Moeda(t, "vBCRetPrev");
    R.vRetPrev = Moeda(t, "vRetPrev");
  }
  // ISTot presence is always recorded, and vIS is read only when it exists.
  if (xmlNodePtr t = GrupoRegistrado(total, "ISTot", T.ISTot.Presenca)) T.ISTot.vIS = ValorDecimal(t, "vIS");
  Ler_IBSCBSTot(Filho(total, "IBSCBSTot"), T.IBSCBSTot);
  // vNFTot sits directly under total, not in one of its groups.
  T.vNFTot = ValorDecimal(total, "vNFTot");
}

void TNFeXmlReader::Ler_IBSCBSTot(xmlNodePtr t, TIBSCBSTot& T) {
  // vBCIBSCBS is read first, and then each subgroup only when present.
  if (!t) return;
  T.vBCIBSCBS = ValorDecimal(t, "vBCIBSCBS");
  if (xmlNodePtr ibs = Filho(t, "gIBS")) {
    if (xmlNodePtr uf = Filho(ibs, "gIBSUF")) {
      T.gIBS.gIBSUFTot.vDif = ValorDecimal(uf, "vDif");
      T.gIBS.gIBSUFTot.vDevTrib = ValorDecimal(uf, "vDevTrib");
      T.gIBS.gIBSUFTot.vIBSUF = ValorDecimal(uf, "vIBSUF");
    }
    if (xmlNodePtr mun = Filho(ibs, "gIBSMun")) {
      T.gIBS.gIBSMunTot.vDif = ValorDecimal(mun, "vDif");
      T.gIBS.gIBSMunTot.vDevTrib = ValorDecimal(mun, "vDevTrib");
      T.gIBS.gIBSMunTot.vIBSMun = ValorDecimal(mun, "vIBSMun");
    }
    T.gIBS.vIBS = ValorDecimal(ibs, "vIBS");
    T.gIBS.vCredPres = ValorDecimal(ibs, "vCredPres");
    T.gIBS.vCredPresCondSus = ValorDecimal(ibs, "vCredPresCondSus");
  }
  if (xmlNodePtr cbs = Filho(t, "gCBS")) {
    T.gCBS.vDif = ValorDecimal(cbs, "vDif");
    T.gCBS.vDevTrib = ValorDecimal(cbs, "vDevTrib");
    T.gCBS.vCBS = ValorDecimal(cbs, "vCBS");
    T.gCBS.vCredPres = ValorDecimal(cbs, "vCredPres");
    T.gCBS.vCredPresCondSus = ValorDecimal(cbs, "vCredPresCondSus");
  }
  if (xmlNodePtr mono = Filho(t, "gMono")) {
    static constexpr Campo<TgMono, base::Decimal> kCampos[] = {
        {"vIBSMono", &TgMono::vIBSMono},           {"vCBSMono", &TgMono::vCBSMono},
        {"vIBSMonoReten", &TgMono::vIBSMonoReten}, {"vCBSMonoReten", &TgMono::vCBSMonoReten},
        {"vIBSMonoRet", &TgMono::vIBSMonoRet},     {"vCBSMonoRet", &TgMono::vCBSMonoRet},
    };
    // The six monophase totals are read through one table.
    LerDecimais(mono, T.gMono, kCampos);
  }
  // Presence is recorded even when gEstornoCred is absent.
  LerEstornoCred(Filho(t, "gEstornoCred"), T.gEstornoCred);
}

// ---- transport, billing, payment ------------------------------------------------------------------

void TNFeXmlReader::Ler_transp(xmlNodePtr transp) {
  if (!transp) return;
  TTransp& T = NFe->Transp;
  // modFrete is read with the lenient Enum, so an unknown code gets its conversion's fallback.
  T.modFrete = Enum(pcnConversaoNFe::StrToModalidadeFrete, TextoFilho(transp, "modFrete"));
  T.vagao = TextoFilho(transp, "vagao");
  T.balsa = TextoFilho(transp, "balsa");
  if (xmlNodePtr t = Filho(transp, "transporta")) {
    T.Transporta.CNPJCPF = CNPJCPF(t);
    T.Transporta.xNome = Decodificado(t, "xNome");
    T.Transporta.IE = TextoFilho(t, "IE");
    T.Transporta.xEnder = TextoFilho(t, "xEnder");
    T.Transporta.xMun = TextoFilho(t, "xMun");
    T.Transporta.UF = TextoFilho(t, "UF");
  }
  if (xmlNodePtr r = Filho(transp, "retTransp")) {
    T.retTransp.vServ = Moeda(r, "vServ");
    T.retTransp.vBCRet = Moeda(r, "vBCRet");
    T.retTransp.pICMSRet = Moeda(r, "pICMSRet");
    T.retTransp.vICMSRet = Moeda(r, "vICMSRet");
    T.retTransp.CFOP = TextoFilho(r, "CFOP");
    T.retTransp.cMunFG = Inteiro(r, "cMunFG");
  }
  if (xmlNodePtr v = Filho(transp, "veicTransp")) {
    T.veicTransp.placa = TextoFilho(v, "placa");
    T.veicTransp.UF = TextoFilho(v, "UF");
    T.veicTransp.RNTC = TextoFilho(v, "RNTC");
  }
  // Each reboque appends one trailer, in document order.
  ParaCadaFilho(transp, "reboque", [&T](xmlNodePtr r) {
    TReboqueCollectionItem& reboque = *T.Reboque.New();
    reboque.placa = TextoFilho(r, "placa");
    reboque.UF = TextoFilho(r, "UF");
    reboque.RNTC = TextoFilho(r, "RNTC");
  });
  ParaCadaFilho(transp, "vol", [&T](xmlNodePtr v) {
    TVolCollectionItem& vol = *T.Vol.New();
    // qVol takes up to fifteen digits, and a longer count reads as 0.
    vol.qVol = Inteiro15(v, "qVol");
    vol.esp = TextoFilho(v, "esp");
    vol.marca = TextoFilho(v, "marca");
    vol.nVol = TextoFilho(v, "nVol");
    vol.pesoL = Moeda(v, "pesoL");
    vol.pesoB = Moeda(v, "pesoB");
    // Each lacres appends one seal to the volume being read.
    ParaCadaFilho(v, "lacres", [&vol](xmlNodePtr l) { vol.Lacres.New()->nLacre = TextoFilho(l, "nLacre"); });
  });
}

void TNFeXmlReader::Ler_cobr_pag(xmlNodePtr infNFe) {
  // cobr and fat are found in any namespace, but dup is looked up with ParaCadaFilho.
  if (xmlNodePtr cobr = FilhoQualquerPrefixo(infNFe, "cobr")) {
    if (xmlNodePtr fat = FilhoQualquerPrefixo(cobr, "fat")) {
      NFe->Cobr.Fat.nFat = TextoFilho(fat, "nFat");
      NFe->Cobr.Fat.vOrig = Moeda(fat, "vOrig");
      NFe->Cobr.Fat.vDesc = Moeda(fat, "vDesc");
      NFe->Cobr.Fat.vLiq = Moeda(fat, "vLiq");
    }
    ParaCadaFilho(cobr, "dup", [this](xmlNodePtr d) {
      TDupCollectionItem& dup = *NFe->Cobr.Dup.New();
      dup.nDup = TextoFilho(d, "nDup");
      dup.dVenc = Data(d, "dVenc");
      dup.vDup = Moeda(d, "vDup");
    });
  }

  // Before layout 3.00, no payment is read, and NFe->pag is left as it was.
  if (!Desde300()) return;
  // Cleared first, so the list holds only this document's payments.
  NFe->pag.Clear();
  if (!Desde400()) {
    // Layout 3.10: every pag of infNFe is one payment.
    ParaCadaFilhoQualquerPrefixo(infNFe, "pag", [this](xmlNodePtr p) { Ler_pagamento(p); });
    return;
  }
  // From 4.00 there is one pag holding vTroco and any number of detPag, each becoming one payment.
  if (xmlNodePtr pag = FilhoQualquerPrefixo(infNFe, "pag")) {
    NFe->pag.vTroco = Moeda(pag, "vTroco");
    ParaCadaFilhoQualquerPrefixo(pag, "detPag", [this](xmlNodePtr p) { Ler_pagamento(p); });
  }
}

void TNFeXmlReader::Ler_pagamento(xmlNodePtr p) {
  // Appends one payment entry for either layout: a pag in 3.10, or a detPag in 4.00.
  TpagCollectionItem& pag = *NFe->pag.New();
  pag.indPag = pcnConversaoNFe::StrToIndicadorPagamento(TextoFilho(p, "indPag"));
  pag.tPag = Enum(pcnConversaoNFe::StrToFormaPagamento, TextoFilho(p, "tPag"));
  pag.xPag = TextoFilho(p, "xPag");
  pag.vPag = Moeda(p, "vPag");
  pag.dPag = Data(p, "dPag");
  pag.CNPJPag = TextoFilho(p, "CNPJPag");
  pag.UFPag = TextoFilho(p, "UFPag");
  // The card fields are read only when card exists, and otherwise keep their values.
  if (xmlNodePtr card = Filho(p, "card")) {
    pag.tpIntegra = Enum(pcnConversao::StrTotpIntegra, TextoFilho(card, "tpIntegra"));
    pag.CNPJ = TextoFilho(card, "CNPJ");
    // An absent flag keeps the mark of no brand.
    pag.tBand = Enum(pcnConversaoNFe::StrToBandeiraCartao, TextoFilho(card, "tBand"));
    pag.cAut = TextoFilho(card, "cAut");
    pag.CNPJReceb = TextoFilho(card, "CNPJReceb");
    pag.idTermPag = TextoFilho(card, "idTermPag");
  }
}

// ---- closing groups ---------------------------------------------------------------------------

void TNFeXmlReader::Ler_infAdic(xmlNodePtr infAdic) {
  if (!infAdic) return;
  TInfAdic& A = NFe->InfAdic;
  A.infAdFisco = TextoFilho(infAdic, "infAdFisco");
  A.infCpl = TextoFilho(infAdic, "infCpl");
  // Each observation appends one entry, and LerObservacao keeps xCampo only when the attribute
  // exists.
  ParaCadaFilho(infAdic, "obsCont", [&A](xmlNodePtr o) { LerObservacao(o, *A.obsCont.New()); });
  ParaCadaFilho(infAdic, "obsFisco", [&A](xmlNodePtr o) { LerObservacao(o, *A.obsFisco.New()); });
  ParaCadaFilho(infAdic, "procRef", [&A](xmlNodePtr p) {
    TprocRefCollectionItem& proc = *A.procRef.New();
    proc.nProc = TextoFilho(p, "nProc");
    // indProc and tpAto go through the lenient Enum.
    proc.indProc = Enum(pcnConversaoNFe::StrToIndicadorProcesso, TextoFilho(p, "indProc"));
    proc.tpAto = Enum(pcnConversaoNFe::StrTotpAto, TextoFilho(p, "tpAto"));
  });
}

void TNFeXmlReader::Ler_cana(xmlNodePtr cana) {
  if (!cana) return;
  Tcana& C = NFe->cana;
  C.safra = TextoFilho(cana, "safra");
  C.ref = TextoFilho(cana, "ref");
  // The cane quantities are Decimal, and the amounts are Currency with four places.
  C.qTotMes = ValorDecimal(cana, "qTotMes");
  C.qTotAnt = ValorDecimal(cana, "qTotAnt");
  C.qTotGer = ValorDecimal(cana, "qTotGer");
  C.vFor = Moeda(cana, "vFor");
  C.vTotDed = Moeda(cana, "vTotDed");
  C.vLiqFor = Moeda(cana, "vLiqFor");
  ParaCadaFilho(cana, "forDia", [&C](xmlNodePtr f) {
    TForDiaCollectionItem& dia = *C.fordia.New();
    // A day that is missing or not a number raises the integer conversion error.
    std::string texto;
    // The attribute's return value is ignored: a missing dia leaves texto empty, and StrToInt then
    // receives empty text.
    nfe_leitura::Atributo(f, "dia", texto);
    dia.dia = base::StrToInt(texto);
    dia.qtde = ValorDecimal(f, "qtde");
  });
  ParaCadaFilho(cana, "deduc", [&C](xmlNodePtr d) {
    TDeducCollectionItem& deduc = *C.deduc.New();
    deduc.xDed = TextoFilho(d, "xDed");
    deduc.vDed = Moeda(d, "vDed");
  });
}

void TNFeXmlReader::Ler_agropecuario(xmlNodePtr agro) {
  if (!agro) return;
  // Finds the child in any namespace and trims its content. It is used for every field of this
  // group.
  auto texto = [](xmlNodePtr g, Texto nome) {
    return base::Trim(nfe_leitura::Conteudo(FilhoQualquerPrefixo(g, nome)));
  };
  Tagropecuario& A = NFe->agropecuario;
  // Each defensivo appends one entry, in document order.
  ParaCadaFilhoQualquerPrefixo(agro, "defensivo", [&A, &texto](xmlNodePtr d) {
    TdefensivoCollectionItem& def = *A.defensivo.New();
    def.nReceituario = texto(d, "nReceituario");
    def.CPFRespTec = texto(d, "CPFRespTec");
  });
  if (xmlNodePtr guia = FilhoQualquerPrefixo(agro, "guiaTransito")) {
    A.guiaTransito.UFGuia = texto(guia, "UFGuia");
    A.guiaTransito.tpGuia = pcnConversaoNFe::StrTotpGuia(texto(guia, "tpGuia"));
    A.guiaTransito.serieGuia = texto(guia, "serieGuia");
    // nGuia is stored as the decimal text of the integer LerInteiroDigitos produces, not as it was
    // written.
    A.guiaTransito.nGuia = std::to_string(DUDeXmlBase::LerInteiroDigitos(texto(guia, "nGuia")));
  }
}

void TNFeXmlReader::Ler_infNFeSupl(xmlNodePtr supl) {
  if (!supl) return;
  std::string qr = TextoFilho(supl, "qrCode");
  // A CDATA wrapper that reached the text (escaped once more) is taken off.
  if (const std::size_t i = qr.find("<![CDATA["); i != std::string::npos) qr.erase(i, 9);
  if (const std::size_t i = qr.find("]]>"); i != std::string::npos) qr.erase(i, 3);
  NFe->infNFeSupl.qrCode = std::move(qr);
  // urlChave is copied as it is, with no CDATA handling.
  NFe->infNFeSupl.urlChave = TextoFilho(supl, "urlChave");
}

void TNFeXmlReader::Ler_infPAA(xmlNodePtr paa) {
  if (!paa) return;
  NFe->infPAA.CNPJPAA = TextoFilho(paa, "CNPJPAA");
  // The signature value and RSA key are read only when their elements exist. CNPJPAA is read
  // whenever infPAA exists.
  if (xmlNodePtr sig = Filho(paa, "PAASignature")) {
    NFe->infPAA.SignatureValue = TextoFilho(sig, "SignatureValue");
    if (xmlNodePtr rsa = Filho(sig, "RSAKeyValue")) {
      NFe->infPAA.Modulus = TextoFilho(rsa, "Modulus");
      NFe->infPAA.Exponent = TextoFilho(rsa, "Exponent");
    }
  }
}
