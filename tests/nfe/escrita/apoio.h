#pragma once
// What the writer tests share: reading a sample into the model, writing it back,
// the canonical form of infNFe, a small valid note to vary, and element lookups.
#include <libxml/c14n.h>
#include <libxml/tree.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/files.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "nfe/xml/xml_parse.h"

namespace escrita_teste {

inline std::string Amostra(const std::string& nome) {
  return base::ReadFileBytes(std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples" / nome);
}

inline void Ler(const std::string& xml, TNFe& nfe) {
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = xml;
  leitor.LerXml();
}

// Writes with the text options off, as the rewrite command does.
inline std::string Escrever(TNFe& nfe, std::vector<std::string>* alertas = nullptr) {
  TNFeXmlWriter w(&nfe);
  w.Opcoes().RetirarAcentos = false;
  w.Opcoes().RetirarEspacos = false;
  w.GerarXml();
  if (alertas) *alertas = w.ListaDeAlertas;
  return w.Document().Xml();
}

// A text read and written, then what was written read and written again: the two
// writes, which are the same for any note the reader takes.
struct DuasEscritas {
  std::string primeira, segunda;
};
inline DuasEscritas EscreverDuasVezes(const std::string& xml) {
  TNFe lida, relida;
  Ler(xml, lida);
  DuasEscritas e;
  e.primeira = Escrever(lida);
  Ler(e.primeira, relida);
  e.segunda = Escrever(relida);
  return e;
}

inline xmlNodePtr Primeiro(xmlNodePtr no, const char* nome) {
  if (!no) return nullptr;
  if (no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, reinterpret_cast<const xmlChar*>(nome))) return no;
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (xmlNodePtr achado = Primeiro(c, nome)) return achado;
  return nullptr;
}

// Inclusive C14N of the infNFe subtree of a tree as it is in memory.
inline std::string C14NInfNFe(xmlDocPtr doc) {
  xmlNodePtr inf = Primeiro(xmlDocGetRootElement(doc), "infNFe");
  if (!inf) return {};
  xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
  xmlC14NExecute(
      doc,
      [](void* raiz, xmlNodePtr no, xmlNodePtr pai) -> int {
        xmlNodePtr n = (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
        for (; n; n = n->parent)
          if (n == raiz) return 1;
        return 0;
      },
      inf, 0, nullptr, 0, saida);
  std::string texto(reinterpret_cast<const char*>(xmlOutputBufferGetContent(saida)), xmlOutputBufferGetSize(saida));
  xmlOutputBufferClose(saida);
  return texto;
}

inline std::string C14NInfNFe(const std::string& xml) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  std::string texto = C14NInfNFe(doc);
  xmlFreeDoc(doc);
  return texto;
}

// The names of an element's child elements, joined by blanks.
inline std::string Filhos(xmlNodePtr no) {
  std::string s;
  if (!no) return "<ausente>";
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) s += (s.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(c->name));
  return s;
}

inline std::string Texto(xmlNodePtr no) {
  if (!no) return "<ausente>";
  xmlChar* c = xmlNodeGetContent(no);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

// A number as a number: "1.50", "1.5" and "01.500" are all "1.5".
inline std::string Normalizar(const std::string& v) {
  static const std::regex numero(R"(-?\d+(\.\d+)?)");
  if (!std::regex_match(v, numero) || v.size() > 30) return v;
  std::string s = v;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  const bool neg = s[0] == '-';
  std::string digitos = neg ? s.substr(1) : s;
  while (digitos.size() > 1 && digitos[0] == '0' && digitos[1] != '.') digitos.erase(0, 1);
  return (neg && digitos != "0" ? "-" : "") + digitos;
}

// Every element value and attribute below no as "path=value", with a count.
inline void Folhas(xmlNodePtr no, const std::string& caminho, std::map<std::string, int>& saida) {
  const std::string p = caminho + "/" + reinterpret_cast<const char*>(no->name);
  for (xmlAttrPtr a = no->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(no->doc, a->children, 1);
    ++saida[p + "@" + reinterpret_cast<const char*>(a->name) + "=" + (v ? reinterpret_cast<const char*>(v) : "")];
    xmlFree(v);
  }
  bool tem_filho = false;
  for (xmlNodePtr c = no->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    tem_filho = true;
    Folhas(c, p, saida);
  }
  if (!tem_filho) {
    std::string t = Texto(no);
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    ++saida[p + "=" + Normalizar(t)];
  }
}

// The leaves of the first element of that name (the root when nome is null).
inline std::map<std::string, int> FolhasDe(const std::string& xml, const char* nome = nullptr) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  std::map<std::string, int> saida;
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (xmlNodePtr no = nome ? Primeiro(raiz, nome) : raiz) Folhas(no, "", saida);
  xmlFreeDoc(doc);
  return saida;
}

// The tax groups of each item (elements below imposto that hold elements), as
// "det[n]/imposto/.../group", with a count.
inline void Grupos(xmlNodePtr no, const std::string& caminho, std::map<std::string, int>& saida) {
  for (xmlNodePtr c = no->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string p = caminho + "/" + reinterpret_cast<const char*>(c->name);
    bool grupo = false;
    for (xmlNodePtr n = c->children; n && !grupo; n = n->next) grupo = n->type == XML_ELEMENT_NODE;
    if (!grupo) continue;
    ++saida[p];
    Grupos(c, p, saida);
  }
}

inline std::map<std::string, int> GruposDosImpostos(const std::string& xml) {
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  std::map<std::string, int> saida;
  int n = 0;
  for (xmlNodePtr det = Primeiro(xmlDocGetRootElement(doc), "det"); det; det = det->next) {
    if (det->type != XML_ELEMENT_NODE || !xmlStrEqual(det->name, reinterpret_cast<const xmlChar*>("det"))) continue;
    const std::string item = "det[" + std::to_string(++n) + "]";
    for (xmlNodePtr c = det->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("imposto"))) {
        ++saida[item + "/imposto"];
        Grupos(c, item + "/imposto", saida);
      }
  }
  xmlFreeDoc(doc);
  return saida;
}

// The tax groups written that the items read did not have, joined by blanks: a note
// read and written back brings no group of its own.
inline std::string GruposAcrescentados(const std::string& entrada, const std::string& saida) {
  const auto antes = GruposDosImpostos(entrada);
  std::string acrescentados;
  for (const auto& [grupo, n] : GruposDosImpostos(saida)) {
    const auto it = antes.find(grupo);
    if (it == antes.end() || it->second < n) acrescentados += (acrescentados.empty() ? "" : " ") + grupo;
  }
  return acrescentados;
}

// A small NFC-e or NF-e of layout 4.00 that the official schema accepts: one item,
// cash payment; tests change what they look at.
// Signature values of no signer: what the schema wants after infNFe, for a test that
// validates a note it wrote.
inline void AssinaturaDeMentira(TNFe& n) {
  n.signature.DigestValue = "ZA==";
  n.signature.SignatureValue = "U0E=";
  n.signature.X509Certificate = "WDU=";
}

inline void NotaValida(TNFe& n, int modelo = 65) {
  n.infNFe.Versao = 4.0;
  TIde& ide = n.Ide;
  ide.cUF = 35;
  ide.cNF = 12345678;
  ide.natOp = "VENDA";
  ide.modelo = modelo;
  ide.serie = 1;
  ide.nNF = 1001;
  ide.dEmi = base::DateTimeOffset(base::EncodeDateTime(2024, 5, 31, 10, 20, 30), "-03:00");
  ide.tpNF = TTipoNFe::tnSaida;
  ide.idDest = TpcnDestinoOperacao::doInterna;
  ide.cMunFG = 3550308;
  ide.tpImp = modelo == 65 ? TDUDeTipoImpressao::tiNFCe : TDUDeTipoImpressao::tiRetrato;
  ide.tpEmis = TDUDeTipoEmissao::teNormal;
  ide.tpAmb = TDUDeTipoAmbiente::taProducao;
  ide.finNFe = TpcnFinalidadeNFe::fnNormal;
  ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
  ide.indPres = TpcnPresencaComprador::pcPresencial;
  ide.procEmi = TDUDeProcessoEmissao::peAplicativoContribuinte;
  ide.verProc = "1.0";
  TEmit& e = n.Emit;
  e.CNPJCPF = "11222333000181";
  e.xNome = "EMPRESA TESTE LTDA";
  e.EnderEmit.xLgr = "RUA A";
  e.EnderEmit.nro = "10";
  e.EnderEmit.xBairro = "CENTRO";
  e.EnderEmit.cMun = 3550308;
  e.EnderEmit.xMun = "SAO PAULO";
  e.EnderEmit.UF = "SP";
  e.EnderEmit.CEP = 1001000;
  e.IE = "111111111111";
  e.CRT = TpcnCRT::crtRegimeNormal;
  if (modelo == 55) {
    n.Dest.CNPJCPF = "11144477735";
    n.Dest.xNome = "CLIENTE";
    n.Dest.indIEDest = TindIEDest::inNaoContribuinte;
    n.Dest.EnderDest = e.EnderEmit;
  }
  TDetCollectionItem& item = *n.Det.New();
  TProd& p = item.Prod;
  p.nItem = 1;
  p.cProd = "001";
  p.cEAN = "SEM GTIN";
  p.cEANTrib = "SEM GTIN";
  p.xProd = "PRODUTO";
  p.NCM = "22021000";
  p.CFOP = "5102";
  p.uCom = "UN";
  p.qCom = base::Currency::FromInt(2);
  p.vUnCom = base::Decimal::Parse("5.5");
  p.vProd = base::Currency::FromInt(11);
  p.uTrib = "UN";
  p.qTrib = base::Currency::FromInt(2);
  p.vUnTrib = base::Decimal::Parse("5.5");
  TICMS& icms = item.Imposto.ICMS;
  icms.CST = TCSTIcms::cst00;
  icms.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  icms.vBC = base::Currency::FromInt(11);
  icms.pICMS = base::Currency::FromInt(18);
  icms.vICMS = base::Currency::Parse("1.98");
  item.Imposto.PIS.CST = TCSTPis::pis07;
  item.Imposto.COFINS.CST = TCSTCofins::cof07;
  n.Total.ICMSTot.vBC = base::Currency::FromInt(11);
  n.Total.ICMSTot.vICMS = base::Currency::Parse("1.98");
  n.Total.ICMSTot.vProd = base::Currency::FromInt(11);
  n.Total.ICMSTot.vNF = base::Currency::FromInt(11);
  n.Transp.modFrete = TpcnModalidadeFrete::mfSemFrete;
  TpagCollectionItem& pag = *n.pag.New();
  pag.tPag = TpcnFormaPagamento::fpDinheiro;
  pag.vPag = base::Currency::FromInt(11);
}

}  // namespace escrita_teste
