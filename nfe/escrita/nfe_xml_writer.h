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
  explicit TNFeXmlWriter(TNFe* AOwner);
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
  using No = xmlNodePtr;
  using Nos = std::vector<xmlNodePtr>;

  struct Municipio {
    int cMun = 0;
    std::string xMun;
    std::string UF;
  };
  Municipio ResolverMunicipio(int cMun, const std::string& xMun, const std::string& UF, int cPais);

  No Gerar_infNFe();
  bool SemDestinatario() const;
  No Gerar_infNFeSupl();
  No Gerar_protNFe();
  No Gerar_infPAA();

  // identification and parties
  No Gerar_ide();
  Nos Gerar_NFref();
  No Gerar_refNF(int i);
  No Gerar_refNFP(int i);
  No Gerar_refECF(int i);
  No Gerar_emit();
  No Gerar_enderEmit();
  No Gerar_avulsa();
  No Gerar_dest();
  No Gerar_enderDest(std::string& UF);
  No Gerar_retirada();
  No Gerar_entrega();
  Nos Gerar_autXML();
  No Gerar_agropecuario();
  No Gerar_defensivo(int i);
  No Gerar_guiaTransito();

  // items and products
  Nos Gerar_det();
  No Gerar_det(int i);
  No Gerar_prod(int i);
  Nos Gerar_NVE(int i);
  Nos Gerar_DI(int i);
  No Gerar_adi(const TAdiCollectionItem& adi);
  Nos Gerar_detExport(int i);
  Nos Gerar_rastro(int i);
  No Gerar_infProdNFF(int i);
  No Gerar_infProdEmb(int i);
  No Gerar_veicProd(int i);
  Nos Gerar_med(int i);
  Nos Gerar_arma(int i);
  No Gerar_comb(int i);
  No Gerar_CIDE(const TCIDE& cide);
  No Gerar_encerrante(const Tencerrante& enc);
  Nos Gerar_origComb(int i);
  No Gerar_ICMSComb(const TICMSComb& icms);
  No Gerar_ICMSInter(const TICMSInter& inter);
  No Gerar_ICMSCons(const TICMSCons& cons);

  // item taxes
  No Gerar_imposto(int i);
  No Gerar_ICMS(int i);
  No Gerar_IPI(int i);
  No Gerar_II(int i);
  No Gerar_PIS(int i);
  No Gerar_PISST(int i);
  No Gerar_COFINS(int i);
  No Gerar_COFINSST(int i);
  No Gerar_ISSQN(int i);
  No Gerar_ICMSUFDest(int i);
  No Gerar_impostoDevol(int i);
  No Gerar_obsItem(int i);
  Nos Gerar_gCred(int i);
  bool ForcarTagRejeicao938();
  bool ForcarTagRejeicao906();

  // tax reform
  No Gerar_gCompraGov();
  No Gerar_gPagAntecipado();
  No Gerar_IS(const TgIS& is);
  No Gerar_IBSCBS(const TIBSCBS& ibscbs);
  No Gerar_gIBSCBS(const TgIBSCBS& g);
  No Gerar_gIBSUF(const TgIBSUF& g);
  No Gerar_gIBSMun(const TgIBSMun& g);
  No Gerar_gCBS(const TgCBS& g);
  No Gerar_gDif(const TgDif& g);
  No Gerar_gDevTrib(const TgDevTrib& g);
  No Gerar_gRed(const TgRed& g);
  void AnexarSubgruposTributo(No n, const TgDif& dif, const TgDevTrib& dev, const TgRed& red);
  No Gerar_gTribRegular(const TgTribRegular& g);
  No Gerar_gTribCompraGov(const TgTribCompraGov& g);
  No Gerar_gIBSCBSMono(const TgIBSCBSMono& g);
  No Gerar_gMonoPadrao(const TgMonoPadrao& g);
  No Gerar_gMonoReten(const TgMonoReten& g);
  No Gerar_gMonoRet(const TgMonoRet& g);
  No Gerar_gMonoDif(const TgMonoDif& g);
  No Gerar_gTransfCred(const TgTransfCred& g);
  No Gerar_gAjusteCompet(const TgAjusteCompet& g);
  No Gerar_gEstornoCred(const TgEstornoCred& g);
  No Gerar_gCredPresOper(const TgCredPresOper& g);
  No Gerar_gIBSCBSCredPres(const TgIBSCBSCredPres& g, const char* nome);
  No Gerar_gCredPresIBSZFM(const TCredPresIBSZFM& g);
  No Gerar_DFeReferenciado(const TDFeReferenciado& ref);
  No Gerar_ISTot(const TISTot& tot);
  No Gerar_IBSCBSTot(const TIBSCBSTot& tot);
  No Gerar_IBSCBSTot_gIBS(const TgIBSTot& g);
  No Gerar_IBSCBSTot_gIBSUF(const TgIBSUFTot& g);
  No Gerar_IBSCBSTot_gIBSMun(const TgIBSMunTot& g);
  No Gerar_IBSCBSTot_gCBS(const TgCBSTot& g);
  No Gerar_IBSCBSTot_gMono(const TgMono& g);
  No Gerar_IBSCBSTot_gEstornoCred(const TgEstornoCred& g);
  bool CompraGovernamental() const;

  // totals and closing groups
  No Gerar_total();
  No Gerar_ICMSTot();
  No Gerar_ISSQNtot();
  No Gerar_retTrib();
  No Gerar_transp();
  No Gerar_transporta();
  No Gerar_retTransp();
  No Gerar_veicTransp();
  Nos Gerar_reboque();
  Nos Gerar_vol();
  Nos Gerar_lacres(int i);
  No Gerar_cobr();
  No Gerar_fat();
  Nos Gerar_dup();
  Nos Gerar_pag();
  No Gerar_pagamento(const TpagCollectionItem& pag, const char* nome);
  No Gerar_infIntermed();
  No Gerar_infAdic();
  Nos Gerar_obsCont();
  Nos Gerar_obsFisco();
  Nos Gerar_procRef();
  No Gerar_exporta();
  No Gerar_compra();
  No Gerar_cana();
  Nos Gerar_forDia();
  Nos Gerar_deduc();
  No Gerar_infRespTec();

  // Date-times: with the offset they were read with, else the configured one.
  std::string DataHoraUTC(const base::DateTimeOffset& dh) const;
  void AlertaOcorrencias(const char* id, const char* tag, int maximo, const char* descricao);

  // Layout tests on the document's own version.
  bool Desde(double versao) const { return FVersao >= versao - 1e-9; }

  double FVersao = 0;
  bool FpUsar_tcDe4 = false;
  TDUDeTipoCampo FormatoValor4ou2 = TDUDeTipoCampo::tcDe2;
  TDUDeTipoCampo FormatoValor10ou4 = TDUDeTipoCampo::tcDe4;
  TDUDeTipoCampo FormatoAliq4ou2 = TDUDeTipoCampo::tcDe4;
  std::string FpChaveNFe;
  // The key is the protocol's, and ide keeps its own cNF and cDV.
  bool FChaveDoProtocolo = false;
  bool FpGerarGrupoIBSCBSTot = false;
  std::unique_ptr<nfe_escrita::Emissor> E;
};
