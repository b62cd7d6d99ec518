// A note that fills the optional groups the samples lack, in a configuration the
// layout allows: every group must come out in the schema's order and form.
#include <gtest/gtest.h>

#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

// One unit, used for nearly every amount, quantity and rate below, so each filled field holds a
// plain non-zero value.
const base::Currency kUm = base::Currency::FromInt(1);
// A 44-digit access key, used both as the note reference in NFref and as the item's
// DFeReferenciado key.
constexpr const char* kChave = "35240511222333000181550010000010011123456780";

// Builds on the base valid note of model 55, so the later n.Det[0] and n.pag[0] rely on it already
// holding one item and one payment; each block then fills the optional groups of one part of
// infNFe, in the order the test expects them written.
void Completar(TNFe& n) {
  NotaValida(n, 55);
  // Without a Signature after infNFe the schema reports a missing child, as the tax-reform schema
  // test shows, so the check below could never come out empty.
  AssinaturaDeMentira(n);
  n.Ide.dSaiEnt = base::DateTimeOffset(base::EncodeDateTime(2024, 5, 31, 12, 0, 0), "-03:00");
  // Two references of different kinds: one by access key, and one through the RefNF group with its
  // own fields.
  TNFrefCollectionItem& ref = *n.Ide.NFref.New();
  ref.refNFe = kChave;
  TNFrefCollectionItem& nf = *n.Ide.NFref.New();
  nf.RefNF.cUF = 35;
  nf.RefNF.AAMM = "2405";
  nf.RefNF.CNPJ = "11222333000181";
  nf.RefNF.modelo = 1;
  nf.RefNF.serie = 1;
  nf.RefNF.nNF = 10;
  n.Emit.xFant = "FANTASIA";
  n.Emit.IM = "12345";
  n.Emit.CNAE = "4751201";
  n.Dest.Email = "cliente@exemplo.com.br";
  TLocal& r = n.Retirada;
  r.CNPJCPF = "11222333000181";
  r.xNome = "RETIRADA";
  r.xLgr = "RUA B";
  r.nro = "1";
  r.xBairro = "CENTRO";
  r.cMun = 3550308;
  r.xMun = "SAO PAULO";
  r.UF = "SP";
  // Entrega is a copy of Retirada, so both groups carry the same filled address.
  n.Entrega = r;
  n.autXML.New()->CNPJCPF = "11222333000181";

  // In the item, CredPresumido, DI with one adi, rastro and med each get one entry, next to the
  // optional single fields of the product.
  TDetCollectionItem& item = n.Det[0];
  TProd& p = item.Prod;
  p.CEST = "03.002.00";
  p.cBenef = "SP123456";
  TCredPresumidoCollectionItem& cred = *p.CredPresumido.New();
  cred.cCredPresumido = "SP123456";
  cred.pCredPresumido = base::Decimal::FromInt(1);
  cred.vCredPresumido = base::Decimal::FromInt(1);
  p.vFrete = kUm;
  p.vDesc = kUm;
  TDICollectionItem& di = *p.DI.New();
  di.nDi = "123456";
  di.dDi = base::EncodeDate(2024, 5, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = base::EncodeDate(2024, 5, 2);
  di.vAFRMM = kUm;
  di.cExportador = "EXP1";
  TAdiCollectionItem& adi = *di.adi.New();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB";
  p.xPed = "PED1";
  p.nItemPed = "1";
  TRastroCollectionItem& lote = *p.rastro.New();
  lote.nLote = "L1";
  lote.qLote = kUm;
  lote.dFab = base::EncodeDate(2024, 1, 1);
  lote.dVal = base::EncodeDate(2025, 1, 1);
  TMedCollectionItem& med = *p.med.New();
  med.cProdANVISA = "1234567890123";
  med.vPMC = kUm;
  TImposto& imp = item.Imposto;
  imp.vTotTrib = kUm;
  imp.IPI.CST = TpcnCstIpi::ipi50;
  imp.IPI.cEnq = "999";
  imp.IPI.vBC = kUm;
  imp.IPI.pIPI = kUm;
  imp.II.vBc = kUm;
  imp.PIS.CST = TCSTPis::pis01;
  imp.PISST.vBc = kUm;
  imp.PISST.pPis = kUm;
  imp.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
  imp.COFINS.CST = TCSTCofins::cof03;
  imp.COFINS.qBCProd = kUm;
  imp.ICMSUFDest.pICMSInter = base::Currency::FromInt(12);
  imp.ICMSUFDest.pICMSInterPart = base::Currency::FromInt(100);
  imp.IBSCBS.CST = TCSTIBSCBS::cst000;
  imp.IBSCBS.cClassTrib = "000001";
  imp.IBSCBS.gIBSCBS.gTribRegular.CSTReg = TCSTIBSCBS::cst000;
  imp.IBSCBS.gIBSCBS.gTribRegular.cClassTribReg = "000001";
  item.pDevol = kUm;
  item.infAdProd = "ADICIONAL";
  item.obsCont.xCampo = "campo";
  item.obsCont.xTexto = "texto";
  item.vItem = base::Currency::FromInt(11);
  item.DFeReferenciado.chaveAcesso = kChave;
  item.DFeReferenciado.nItem = 1;

  n.Total.retTrib.vRetPIS = kUm;
  n.Total.ISTot.vIS = base::Decimal::FromInt(1);
  n.Total.vNFTot = base::Decimal::FromInt(11);
  TTransp& t = n.Transp;
  t.modFrete = TpcnModalidadeFrete::mfContaEmitente;
  t.Transporta.CNPJCPF = "11222333000181";
  t.Transporta.xNome = "TRANSPORTADORA";
  t.Transporta.IE = "ISENTO";
  t.Transporta.UF = "SP";
  t.veicTransp.placa = "ABC1D23";
  t.veicTransp.UF = "SP";
  TReboqueCollectionItem& reb = *t.Reboque.New();
  reb.placa = "XYZ9A87";
  TVolCollectionItem& vol = *t.Vol.New();
  vol.qVol = 1;
  vol.esp = "CAIXA";
  vol.pesoL = kUm;
  vol.Lacres.New()->nLacre = "LACRE1";
  n.Cobr.Fat.nFat = "FAT1";
  n.Cobr.Fat.vOrig = base::Currency::FromInt(11);
  n.Cobr.Fat.vLiq = base::Currency::FromInt(11);
  TDupCollectionItem& dup = *n.Cobr.Dup.New();
  dup.nDup = "001";
  dup.dVenc = base::EncodeDate(2024, 6, 30);
  dup.vDup = base::Currency::FromInt(11);
  // pag[0] is the payment the base note already holds; it is changed in place, not joined by a
  // second one through New.
  TpagCollectionItem& pag = n.pag[0];
  pag.indPag = TpcnIndicadorPagamento::ipVista;
  pag.tPag = TpcnFormaPagamento::fpCartaoCredito;
  pag.tpIntegra = TtpIntegra::tiPagIntegrado;
  pag.CNPJ = "11222333000181";
  pag.tBand = TpcnBandeiraCartao::bcVisa;
  pag.cAut = "AUT1";
  // vTroco belongs to the pag collection as a whole, not to one payment.
  n.pag.vTroco = kUm;
  n.infIntermed.CNPJ = "11222333000181";
  n.infIntermed.idCadIntTran = "VENDEDOR";
  n.InfAdic.infCpl = "COMPLEMENTO";
  TobsContCollectionItem& obs = *n.InfAdic.obsCont.New();
  obs.xCampo = "campo";
  obs.xTexto = "texto";
  TprocRefCollectionItem& proc = *n.InfAdic.procRef.New();
  proc.nProc = "PROC1";
  proc.tpAto = TtpAto::taTermoAcordo;
  n.exporta.UFSaidaPais = "SP";
  n.exporta.xLocExporta = "SANTOS";
  n.compra.xPed = "PEDIDO";
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "Fulano";
  n.infRespTec.email = "fulano@exemplo.com.br";
  n.infRespTec.fone = "1133334444";
  TdefensivoCollectionItem& def = *n.agropecuario.defensivo.New();
  def.nReceituario = "REC1";
  def.CPFRespTec = "11144477735";
}

// Writes the filled note, validates it against the 4.00 schema, checks the order of infNFe's
// children, then reads it back and writes it again.
TEST(NotaCompleta, GruposOpcionaisPassamNoEsquema) {
  TNFe n;
  Completar(n);
  std::vector<std::string> alertas;
  const std::string xml = Escrever(n, &alertas);
  const auto m = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
  // The message stream runs only when the expectation fails, so m.front() is reached only when m
  // holds a message.
  EXPECT_TRUE(m.empty()) << m.front() << "\n" << xml;
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  // Filhos gives the child element names separated by spaces; the expected list is the groups
  // filled above, in the schema's order.
  EXPECT_EQ(Filhos(Primeiro(xmlDocGetRootElement(doc), "infNFe")),
            "ide emit dest retirada entrega autXML det total transp cobr pag infIntermed infAdic exporta compra "
            "infRespTec agropecuario");
  xmlFreeDoc(doc);
  // And what it wrote is read back and written again unchanged.
  TNFe lida;
  // Only infNFe is compared, each side in canonical form, so the round trip is judged on the
  // note's content and not on serialization details.
  Ler(xml, lida);
  EXPECT_EQ(C14NInfNFe(Escrever(lida)), C14NInfNFe(xml));
}

}  // namespace
