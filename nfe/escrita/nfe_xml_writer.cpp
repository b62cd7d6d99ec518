#include "nfe/escrita/nfe_xml_writer.h"

#include <memory>

#include "base/numfmt.h"
#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/ibge.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/xml/xml_document.h"

namespace {

constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

const xmlChar* ParaXmlChar(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The layout version as the versao attributes carry it: "4.00".
std::string Versao(double v) { return base::FormatDecimal(v, 2, '.'); }

// A subtree of the writer's document not yet handed to it.
struct LiberarNo {
  void operator()(xmlNodePtr no) const { xmlFreeNode(no); }
};
using NoProprio = std::unique_ptr<xmlNode, LiberarNo>;

// Elements without a namespace of their own take the default namespace in scope, as
// a parser would give them: the base writer's Signature declares the XML-DSig
// namespace on its root without putting its elements in it.
void AdotarNamespacePadrao(xmlNodePtr no) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (!no->ns) no->ns = xmlSearchNs(no->doc, no, nullptr);
    AdotarNamespacePadrao(no->children);
  }
}

}  // namespace

using namespace nfe_escrita;

TNFeXmlWriter::TNFeXmlWriter(TNFe* Nota) : NFe(Nota) { Opcoes(); }

TNFeXmlWriter::~TNFeXmlWriter() = default;

std::unique_ptr<TDUDeXmlWriterOptions> TNFeXmlWriter::CreateOptions() {
  return std::make_unique<TNFeXmlWriterOptions>();
}

std::string TNFeXmlWriter::ObterNomeArquivo() const {
  return DUDeDFeUtil::RetirarPrefixoChave(NFe->infNFe.ID) + "-nfe.xml";
}

bool TNFeXmlWriter::GerarXml() {
  FpGerarGrupoIBSCBSTot = false;
  ListaDeAlertas.clear();

  FVersao = NFe->infNFe.Versao;
  FpUsar_tcDe4 = VersaoAoMenos(3.10);
  FormatoValor4ou2 = FpUsar_tcDe4 ? TDUDeTipoCampo::tcDe4 : TDUDeTipoCampo::tcDe2;
  FormatoValor10ou4 = VersaoAoMenos(2.00) ? TDUDeTipoCampo::tcDe10 : TDUDeTipoCampo::tcDe4;

  // The access key, from the document's own fields.
  TIde& Ide = NFe->Ide;
  const std::string emitente =
      base::Trim(NFe->Avulsa.CNPJ).empty() ? NFe->Emit.CNPJCPF : NFe->Avulsa.CNPJ;
  const int tipo_emissao = base::StrToIntDef(pcnConversao::TpEmisToStr(Ide.tpEmis), 0);
  const std::string dos_campos = DUDeDFeUtil::MontarChaveDFe(Ide.cUF, emitente, Ide.serie, Ide.dEmi, Ide.nNF,
                                                             tipo_emissao, Ide.cNF, Ide.modelo);
  // An authorised note is identified by the key its protocol names, even one whose
  // own check digit is wrong (SEFAZ has authorised such keys): a new key built from
  // the fields would no longer match protNFe nor the signed Id. The note is written
  // as it is and the disagreement reported. A signed note is never renamed, though:
  // its signature covers its Id, so under a protocol that names another key (another
  // note's) it keeps its own, and the alert says so.
  const std::string& do_protocolo = NFe->procNFe.chNFe;
  const bool protocolada = !NFe->procNFe.nProt.empty();
  const TSignature& sig = NFe->signature;
  const bool assinada = !sig.DigestValue.empty() && !sig.SignatureValue.empty() && !sig.X509Certificate.empty();
  const bool vazia = sig.DigestValue.empty() && sig.SignatureValue.empty() && sig.X509Certificate.empty();
  const std::string propria = DUDeDFeUtil::RetirarPrefixoChave(NFe->infNFe.ID);
  const bool formato_do_protocolo = DUDeDFeUtil::FormatoChaveDFe(do_protocolo);
  const bool mantida_a_propria =
      protocolada && assinada && DUDeDFeUtil::FormatoChaveDFe(propria) && propria != do_protocolo;
  FChaveMantida = mantida_a_propria || (protocolada && formato_do_protocolo);
  if (mantida_a_propria) {
    FpChaveNFe = propria;
    wAlerta("A03", "Id", "Chave de acesso da NF-e",
            formato_do_protocolo
                ? "O protocolo é da chave " + do_protocolo + "; mantida a chave da nota assinada"
                : "A chave do protocolo não tem o formato de uma chave; mantida a chave da nota assinada");
  } else if (FChaveMantida) {
    FpChaveNFe = do_protocolo;
    NFe->infNFe.ID = "NFe" + FpChaveNFe;
    const int digito = FpChaveNFe.back() - '0';
    int digito_calculado = -1;
    DUDeDFeUtil::CalcularDigitoChave(std::string_view(FpChaveNFe).substr(0, 43), digito_calculado);
    if (digito_calculado != digito)
      wAlerta("A03", "Id", "Chave de acesso da NF-e",
              "O dígito verificador da chave do protocolo não confere; mantida a chave do protocolo");
    else if (dos_campos != FpChaveNFe || Ide.cDV != digito)
      wAlerta("A03", "Id", "Chave de acesso da NF-e",
              "Difere da chave montada pelos campos da nota; mantida a chave do protocolo");
  } else {
    if (protocolada)
      wAlerta("A03", "Id", "Chave de acesso da NF-e",
              "A chave do protocolo não tem o formato de uma chave; usada a chave montada pelos campos da nota");
    FpChaveNFe = dos_campos;
    NFe->infNFe.ID = "NFe" + FpChaveNFe;
    Ide.cDV = DUDeDFeUtil::ExtrairDigitoChave(NFe->infNFe.ID);
    // A code of 0 stays marked as such (-2), so that writing the same document again
    // gives the same key instead of drawing a random code.
    const int codigo = DUDeDFeUtil::ExtrairCodigoNumericoChave(NFe->infNFe.ID);
    if (!(codigo == 0 && Ide.cNF <= -2)) Ide.cNF = codigo;
  }

  xmlDocPtr doc = Document().XmlDocInternal();
  // Element names come from one dictionary, as in a parsed document.
  if (!doc->dict) doc->dict = xmlDictCreate();

  NoProprio nfe(xmlNewDocNode(doc, nullptr, ParaXmlChar("NFe"), nullptr));
  xmlNsPtr ns = xmlNewNs(nfe.get(), ParaXmlChar(kNamespaceNFe), nullptr);
  xmlSetNs(nfe.get(), ns);
  FEmissor = std::make_unique<Emissor>(*this, doc, ns, FpUsar_tcDe4);

  const bool processada = !NFe->procNFe.nProt.empty();
  NoProprio raiz;
  xmlNodePtr no_nfe = nfe.get();
  bool gerar_assinatura = false;
  try {
    if (processada) {
      raiz.reset(xmlNewDocNode(doc, nullptr, ParaXmlChar("nfeProc"), nullptr));
      xmlSetNs(raiz.get(), xmlNewNs(raiz.get(), ParaXmlChar(kNamespaceNFe), nullptr));
      Emissor::Atributo(raiz.get(), "versao", Versao(FVersao));
    }

    Emissor::Anexar(nfe.get(), Gerar_infNFe());
    Emissor::Anexar(nfe.get(), Gerar_infNFeSupl());

    switch (Opcoes().GerarTagAssinatura) {
      case TDUDeTagAssinatura::taSempre: gerar_assinatura = true; break;
      case TDUDeTagAssinatura::taNunca: gerar_assinatura = false; break;
      case TDUDeTagAssinatura::taSomenteSeAssinada: gerar_assinatura = assinada; break;
      case TDUDeTagAssinatura::taSomenteParaNaoAssinada: gerar_assinatura = vazia; break;
    }
    if (gerar_assinatura) NFe->signature.URI = "#NFe" + DUDeDFeUtil::RetirarPrefixoChave(NFe->infNFe.ID);

    if (processada) {
      xmlAddChild(raiz.get(), nfe.release());
      FEmissor->SetNs(raiz->ns);
      Emissor::Anexar(raiz.get(), Gerar_protNFe());
    } else {
      raiz = std::move(nfe);
    }

  } catch (...) {
    // What was built stays with no document: free it before the error goes on.
    FEmissor->LiberarSoltos();
    FEmissor.reset();
    throw;
  }

  // The tree goes to the document whole; the signatures are built by the base writer
  // as elements of the document and appended through it.
  auto* raiz_doc = new TDUDeXmlNode(&Document(), raiz.release());
  // Into an empty document it is put in place as the root: the document has nothing
  // to move or reconcile (the tree declares the one namespace it uses).
  if (!Document().Root()) xmlDocSetRootElement(doc, raiz_doc->XmlNodeInternal());
  Document().SetRoot(raiz_doc);
  TDUDeXmlNode* nfe_doc = raiz_doc;
  TDUDeXmlNode* prot_doc = nullptr;
  if (processada) {
    for (TDUDeXmlNode* filho : raiz_doc->Childrens()) {
      if (filho->XmlNodeInternal() == no_nfe) nfe_doc = filho;
      else if (filho->NodeType() == ntElement && filho->LocalName() == "protNFe") prot_doc = filho;
    }
  }
  auto assinar = [this](TDUDeXmlNode* pai, const TSignature& assinatura) {
    TDUDeXmlNode* s = GerarSignature(assinatura);
    pai->AppendChild(s);
    AdotarNamespacePadrao(s->XmlNodeInternal());
  };
  if (gerar_assinatura) assinar(nfe_doc, NFe->signature);
  const TSignature& sig_prot = NFe->procNFe.signature;
  if (prot_doc && !sig_prot.SignatureValue.empty()) assinar(prot_doc, sig_prot);
  FEmissor.reset();
  return true;
}

xmlNodePtr TNFeXmlWriter::Gerar_infNFe() {
  namespace L = linhas;
  xmlNodePtr inf = FEmissor->Grupo("infNFe");
  Emissor::Atributo(inf, "Id", NFe->infNFe.ID);
  Emissor::Atributo(inf, "versao", Versao(FVersao));

  Emissor::Anexar(inf, Gerar_ide());
  Emissor::Anexar(inf, Gerar_emit());
  Emissor::Anexar(inf, Gerar_avulsa());
  if (!SemDestinatario()) Emissor::Anexar(inf, Gerar_dest());
  Emissor::Anexar(inf, Gerar_retirada());
  Emissor::Anexar(inf, Gerar_entrega());
  for (xmlNodePtr n : Gerar_autXML()) Emissor::Anexar(inf, n);
  for (xmlNodePtr n : Gerar_det()) Emissor::Anexar(inf, n);
  Emissor::Anexar(inf, Gerar_total());
  Emissor::Anexar(inf, Gerar_transp());
  Emissor::Anexar(inf, Gerar_cobr());
  if ((VersaoAoMenos(3.00) && NFe->Ide.modelo != 55) || VersaoAoMenos(4.00))
    for (xmlNodePtr n : Gerar_pag()) Emissor::Anexar(inf, n);
  Emissor::Anexar(inf, Gerar_infIntermed());
  Emissor::Anexar(inf, Gerar_infAdic());
  Emissor::Anexar(inf, Gerar_exporta());
  Emissor::Anexar(inf, Gerar_compra());
  Emissor::Anexar(inf, Gerar_cana());
  if (VersaoAoMenos(4.00)) {
    Emissor::Anexar(inf, Gerar_infRespTec());
    Emissor::Anexar(inf, Gerar_infSolicNFF());
  }
  Emissor::Anexar(inf, Gerar_agropecuario());
  // infPAA closes infNFe, where the layout places it.
  Emissor::Anexar(inf, Gerar_infPAA());
  return inf;
}

bool TNFeXmlWriter::SemDestinatario() const {
  const TDest& D = NFe->Dest;
  if (NFe->Ide.modelo == 65) return D.CNPJCPF.empty() && D.idEstrangeiro.empty() && D.EnderDest.UF != "EX";
  // Any other note has its recipient unless nothing of one is there: a note read
  // without dest is written without it, not with an empty one.
  const TEnderDest& ender = D.EnderDest;
  auto vazio = [](const std::string& s) { return base::Trim(s).empty(); };
  return vazio(D.CNPJCPF) && vazio(D.idEstrangeiro) && vazio(D.xNome) && vazio(D.IE) && vazio(D.ISUF) &&
         vazio(D.IM) && vazio(D.Email) && vazio(ender.xLgr) && vazio(ender.nro) && vazio(ender.xCpl) && vazio(ender.xBairro) &&
         ender.cMun == 0 && vazio(ender.xMun) && vazio(ender.UF) && ender.CEP == 0 && (ender.cPais == 0 || ender.cPais == 1058) &&
         vazio(ender.fone);
}

xmlNodePtr TNFeXmlWriter::Gerar_infNFeSupl() {
  namespace L = linhas::supl;
  const std::string& qr = NFe->infNFeSupl.qrCode;
  if (qr.empty()) return nullptr;
  xmlNodePtr supl = FEmissor->Grupo("infNFeSupl");
  // A QR code that is not the "?p=" form goes in a CDATA section; its size is checked
  // with the section's markers, as the layout's size rule counts them.
  const bool cdata = qr.find("?p=") == std::string::npos;
  xmlNodePtr no = FEmissor->Texto(supl, L::qrCode, cdata ? "<![CDATA[" + qr + "]]>" : qr, false);
  if (no && cdata) {
    xmlNodeSetContent(no, nullptr);
    xmlAddChild(no, xmlNewCDataBlock(no->doc, reinterpret_cast<const xmlChar*>(qr.data()), static_cast<int>(qr.size())));
  }
  if (VersaoAoMenos(4.00)) FEmissor->Texto(supl, L::urlChave, NFe->infNFeSupl.urlChave, false);
  return supl;
}

xmlNodePtr TNFeXmlWriter::Gerar_protNFe() {
  const TProcNFe& p = NFe->procNFe;
  xmlNodePtr prot = FEmissor->Grupo("protNFe");
  Emissor::Atributo(prot, "versao", Versao(FVersao));
  xmlNodePtr inf = FEmissor->Grupo(prot, "infProt");
  // The Id SEFAZ gave its protocol is kept, so its signature still refers to it.
  if (!p.IdInfProt.empty()) Emissor::Atributo(inf, "Id", p.IdInfProt);
  FEmissor->Simples(inf, "tpAmb", pcnConversao::TpAmbToStr(p.tpAmb));
  FEmissor->Simples(inf, "verAplic", p.verAplic);
  FEmissor->Simples(inf, "chNFe", p.chNFe);
  FEmissor->Simples(inf, "dhRecbto",
             VersaoAoMenos(3.10) ? DataHoraUTC(p.dhRecbto) : base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", p.dhRecbto.value));
  FEmissor->Simples(inf, "nProt", p.nProt);
  FEmissor->Simples(inf, "digVal", p.digVal);
  FEmissor->Simples(inf, "cStat", std::to_string(p.cStat));
  FEmissor->Simples(inf, "xMotivo", p.xMotivo);
  // SEFAZ's message to the issuer, when it sent one.
  if (p.cMsg != 0 || !p.xMsg.empty()) {
    FEmissor->Simples(inf, "cMsg", std::to_string(p.cMsg));
    FEmissor->Simples(inf, "xMsg", p.xMsg);
  }
  return prot;
}

xmlNodePtr TNFeXmlWriter::Gerar_infPAA() {
  const TinfPAA& paa = NFe->infPAA;
  if (base::Trim(paa.CNPJPAA).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infPAA");
  FEmissor->Texto(g, linhas::fim::CNPJPAA, paa.CNPJPAA);
  xmlNodePtr sig = FEmissor->Grupo(g, "PAASignature");
  FEmissor->Simples(sig, "SignatureValue", paa.SignatureValue);
  xmlNodePtr rsa = FEmissor->Grupo(sig, "RSAKeyValue");
  FEmissor->Simples(rsa, "Modulus", paa.Modulus);
  FEmissor->Simples(rsa, "Exponent", paa.Exponent);
  return g;
}

TNFeXmlWriter::Municipio TNFeXmlWriter::ResolverMunicipio(int cMun, const std::string& xMun, const std::string& UF,
                                                          int cPais) {
  if (cPais == 0) cPais = 1058;
  Municipio m;
  if (cPais != 1058) {
    m.cMun = 9999999;
    m.xMun = "EXTERIOR";
    m.UF = "EX";
  } else {
    m.cMun = cMun;
    m.xMun = xMun;
    m.UF = UF;
  }
  if (Opcoes().NormatizarMunicipios) {
    const std::string& pasta = Opcoes().PathArquivoMunicipios;
    if (m.cMun == 0 && m.xMun != "EXTERIOR") {
      m.cMun = DUDeDFeUtil::BuscarCodigoMunicipio(m.xMun, m.UF, pasta);
    } else if (m.xMun.empty() && m.cMun != 9999999) {
      m.xMun = DUDeDFeUtil::BuscarMunicipioPorCodigo(m.cMun, m.UF, pasta, true);
    }
  }
  return m;
}

std::string TNFeXmlWriter::DataHoraUTC(const base::DateTimeOffset& dh) const {
  const std::string offset =
      dh.HasOffset() ? dh.offset : TimeZoneConfGlobal().OffsetText(dh.value, NFe->Ide.cUF);
  return base::DateTimeWithOffset(dh.value, offset);
}

void TNFeXmlWriter::AlertaOcorrencias(const char* id, const char* tag, int maximo, const char* descricao) {
  FEmissor->Alerta(id, tag, descricao, std::string(linhas::kMsgOcorrencias) + std::to_string(maximo));
}
