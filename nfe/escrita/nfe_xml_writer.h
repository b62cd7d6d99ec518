#pragma once
// Writes a TNFe as the XML of an NF-e or NFC-e (layouts up to 4.00 with the
// tax-reform groups) into the writer's document: the NFe element, or nfeProc holding
// NFe and protNFe when the note has a protocol number.
//
// The writer never raises for bad content: every missing, too short, too long or
// invalid value becomes a line in ListaDeAlertas and the element is still written or
// left out by its occurrence. A run writes back into the document what the layout
// derives from it: the Id with its access key, cDV and cNF, the signature's URI, the
// homologation names, "SEM GTIN" for an empty GTIN and "999" for an empty cEnq. A note
// with its protocol keeps the key the protocol names, and its cDV and cNF.
//
// Every group has one builder named after its element (Gerar_ide, Gerar_ICMS ...);
// the rows of each group (tag, ID, type, sizes, occurrence, description) are data in
// linhas.h. The tree is built straight on libxml2 in the NF-e namespace and handed to
// the document when complete.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "nfe/classes/nfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/xmlbase/xml_writer.h"

namespace nfe_escrita {
class Emissor;
}

class TNFeXmlWriterOptions : public TDUDeXmlWriterOptions {
 public:
  bool AjustarTagNro = false;
  bool GerarTagIPIparaNaoTributado = true;
  bool NormatizarMunicipios = false;
  TDUDeTagAssinatura GerarTagAssinatura = TDUDeTagAssinatura::taSomenteSeAssinada;
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes = false;
  bool ValidarListaServicos = false;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
};

class TNFeXmlWriter : public TDUDeXmlWriter {
 public:
  // The document stays the caller's and must outlive the writer.
  explicit TNFeXmlWriter(TNFe* Nota);
  ~TNFeXmlWriter() override;

  TNFeXmlWriterOptions& Opcoes() { return static_cast<TNFeXmlWriterOptions&>(TDUDeXmlWriter::Opcoes()); }

  TNFe* NFe;
  // Technical responsible's CSRT: when both are set, infRespTec carries idCSRT and
  // the hash of CSRT with the access key; otherwise the pair the document was read
  // with, if any, is written back.
  int IdCSRT = 0;
  std::string CSRT;
  // Carried for callers; the run reads version, model, environment and emission type
  // from the document.
  TpcnVersaoDF VersaoDF = TpcnVersaoDF::ve400;
  TpcnModeloDF ModeloDF = TpcnModeloDF::moNFe;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  TDUDeTipoEmissao tpEmis = TDUDeTipoEmissao::teNormal;

  // Builds the whole XML of NFe into Document and fills ListaDeAlertas; true once
  // the document is built.
  bool GerarXml() override;
  // The access key of the Id followed by "-nfe.xml".
  std::string ObterNomeArquivo() const override;

 protected:
  std::unique_ptr<TDUDeXmlWriterOptions> CreateOptions() override;

 private:
  // The elements of a repeated group, in document order, for the caller to append.
  using Ocorrencias = std::vector<xmlNodePtr>;

  struct Municipio {
    int cMun = 0;
    std::string xMun;
    std::string UF;
  };
  Municipio ResolverMunicipio(int cMun, const std::string& xMun, const std::string& UF, int cPais);

  xmlNodePtr Gerar_infNFe();
  bool SemDestinatario() const;
  xmlNodePtr Gerar_infNFeSupl();
  xmlNodePtr Gerar_protNFe();
  xmlNodePtr Gerar_infPAA();

  // identification and parties
  xmlNodePtr Gerar_ide();
  Ocorrencias Gerar_NFref();
  xmlNodePtr Gerar_refNF(int i);
  xmlNodePtr Gerar_refNFP(int i);
  xmlNodePtr Gerar_refECF(int i);
  xmlNodePtr Gerar_emit();
  xmlNodePtr Gerar_enderEmit();
  xmlNodePtr Gerar_avulsa();
  xmlNodePtr Gerar_dest();
  xmlNodePtr Gerar_enderDest(std::string& UF);
  xmlNodePtr Gerar_retirada();
  xmlNodePtr Gerar_entrega();
  Ocorrencias Gerar_autXML();
  xmlNodePtr Gerar_agropecuario();
  xmlNodePtr Gerar_defensivo(int i);
  xmlNodePtr Gerar_guiaTransito();

  // items and products
  Ocorrencias Gerar_det();
  xmlNodePtr Gerar_det(int i);
  xmlNodePtr Gerar_prod(int i);
  Ocorrencias Gerar_NVE(int i);
  Ocorrencias Gerar_DI(int i);
  xmlNodePtr Gerar_adi(const TAdiCollectionItem& adi);
  Ocorrencias Gerar_detExport(int i);
  Ocorrencias Gerar_rastro(int i);
  xmlNodePtr Gerar_infProdNFF(int i);
  xmlNodePtr Gerar_infProdEmb(int i);
  xmlNodePtr Gerar_veicProd(int i);
  Ocorrencias Gerar_med(int i);
  Ocorrencias Gerar_arma(int i);
  xmlNodePtr Gerar_comb(int i);
  xmlNodePtr Gerar_CIDE(const TCIDE& cide);
  xmlNodePtr Gerar_encerrante(const Tencerrante& enc);
  Ocorrencias Gerar_origComb(int i);
  xmlNodePtr Gerar_ICMSComb(const TICMSComb& icms);
  xmlNodePtr Gerar_ICMSInter(const TICMSInter& inter);
  xmlNodePtr Gerar_ICMSCons(const TICMSCons& cons);

  // item taxes
  xmlNodePtr Gerar_imposto(int i);
  xmlNodePtr Gerar_ICMS(int i);
  xmlNodePtr Gerar_IPI(int i);
  xmlNodePtr Gerar_II(int i);
  xmlNodePtr Gerar_PIS(int i);
  xmlNodePtr Gerar_PISST(int i);
  xmlNodePtr Gerar_COFINS(int i);
  xmlNodePtr Gerar_COFINSST(int i);
  xmlNodePtr Gerar_ISSQN(int i);
  xmlNodePtr Gerar_ICMSUFDest(int i);
  xmlNodePtr Gerar_impostoDevol(int i);
  xmlNodePtr Gerar_obsItem(int i);
  Ocorrencias Gerar_gCred(int i);
  bool ForcarTagRejeicao938();
  bool ForcarTagRejeicao906();

  // tax reform
  xmlNodePtr Gerar_gCompraGov();
  xmlNodePtr Gerar_gPagAntecipado();
  xmlNodePtr Gerar_IS(const TgIS& is);
  xmlNodePtr Gerar_IBSCBS(const TIBSCBS& ibscbs);
  xmlNodePtr Gerar_gIBSCBS(const TgIBSCBS& g);
  xmlNodePtr Gerar_gIBSUF(const TgIBSUF& g);
  xmlNodePtr Gerar_gIBSMun(const TgIBSMun& g);
  xmlNodePtr Gerar_gCBS(const TgCBS& g);
  xmlNodePtr Gerar_gDif(const TgDif& g);
  xmlNodePtr Gerar_gDevTrib(const TgDevTrib& g);
  xmlNodePtr Gerar_gRed(const TgRed& g);
  void AnexarSubgruposTributo(xmlNodePtr n, const TgDif& dif, const TgDevTrib& dev, const TgRed& red);
  xmlNodePtr Gerar_gTribRegular(const TgTribRegular& g);
  xmlNodePtr Gerar_gTribCompraGov(const TgTribCompraGov& g);
  xmlNodePtr Gerar_gIBSCBSMono(const TgIBSCBSMono& g);
  xmlNodePtr Gerar_gMonoPadrao(const TgMonoPadrao& g);
  xmlNodePtr Gerar_gMonoReten(const TgMonoReten& g);
  xmlNodePtr Gerar_gMonoRet(const TgMonoRet& g);
  xmlNodePtr Gerar_gMonoDif(const TgMonoDif& g);
  xmlNodePtr Gerar_gTransfCred(const TgTransfCred& g);
  xmlNodePtr Gerar_gAjusteCompet(const TgAjusteCompet& g);
  xmlNodePtr Gerar_gEstornoCred(const TgEstornoCred& g);
  xmlNodePtr Gerar_gCredPresOper(const TgCredPresOper& g);
  xmlNodePtr Gerar_gIBSCBSCredPres(const TgIBSCBSCredPres& g, const char* nome);
  xmlNodePtr Gerar_gCredPresIBSZFM(const TCredPresIBSZFM& g);
  xmlNodePtr Gerar_DFeReferenciado(const TDFeReferenciado& ref);
  xmlNodePtr Gerar_ISTot(const TISTot& tot);
  xmlNodePtr Gerar_IBSCBSTot(const TIBSCBSTot& tot);
  xmlNodePtr Gerar_IBSCBSTot_gIBS(const TgIBSTot& g);
  xmlNodePtr Gerar_IBSCBSTot_gIBSUF(const TgIBSUFTot& g);
  xmlNodePtr Gerar_IBSCBSTot_gIBSMun(const TgIBSMunTot& g);
  xmlNodePtr Gerar_IBSCBSTot_gCBS(const TgCBSTot& g);
  xmlNodePtr Gerar_IBSCBSTot_gMono(const TgMono& g);
  xmlNodePtr Gerar_IBSCBSTot_gEstornoCred(const TgEstornoCred& g);
  bool CompraGovernamental() const;

  // totals and closing groups
  xmlNodePtr Gerar_total();
  xmlNodePtr Gerar_ICMSTot();
  xmlNodePtr Gerar_ISSQNtot();
  xmlNodePtr Gerar_retTrib();
  xmlNodePtr Gerar_transp();
  xmlNodePtr Gerar_transporta();
  xmlNodePtr Gerar_retTransp();
  xmlNodePtr Gerar_veicTransp();
  Ocorrencias Gerar_reboque();
  Ocorrencias Gerar_vol();
  Ocorrencias Gerar_lacres(int i);
  xmlNodePtr Gerar_cobr();
  xmlNodePtr Gerar_fat();
  Ocorrencias Gerar_dup();
  Ocorrencias Gerar_pag();
  xmlNodePtr Gerar_pagamento(const TpagCollectionItem& pag, const char* nome);
  xmlNodePtr Gerar_infIntermed();
  xmlNodePtr Gerar_infAdic();
  Ocorrencias Gerar_obsCont();
  Ocorrencias Gerar_obsFisco();
  Ocorrencias Gerar_procRef();
  xmlNodePtr Gerar_exporta();
  xmlNodePtr Gerar_compra();
  xmlNodePtr Gerar_cana();
  Ocorrencias Gerar_forDia();
  Ocorrencias Gerar_deduc();
  xmlNodePtr Gerar_infRespTec();
  xmlNodePtr Gerar_infSolicNFF();

  // Date-times: with the offset they were read with, else the configured one.
  std::string DataHoraUTC(const base::DateTimeOffset& dh) const;
  void AlertaOcorrencias(const char* id, const char* tag, int maximo, const char* descricao);

  // Layout tests on the document's own version.
  bool VersaoAoMenos(double versao) const { return FVersao >= versao - 1e-9; }

  double FVersao = 0;
  bool FpUsar_tcDe4 = false;
  TDUDeTipoCampo FormatoValor4ou2 = TDUDeTipoCampo::tcDe2;
  TDUDeTipoCampo FormatoValor10ou4 = TDUDeTipoCampo::tcDe4;
  TDUDeTipoCampo FormatoAliq4ou2 = TDUDeTipoCampo::tcDe4;
  std::string FpChaveNFe;
  // The key is not built from the fields (it is the protocol's, or the signed note's
  // own), and ide keeps its own cNF and cDV.
  bool FChaveMantida = false;
  bool FpGerarGrupoIBSCBSTot = false;
  std::unique_ptr<nfe_escrita::Emissor> FEmissor;
};
