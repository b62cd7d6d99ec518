// The frame of a run: root and wrapper, the access key, the order of infNFe, the
// supplementary and signature groups, the protocol, and the write-backs into the model.
#include <gtest/gtest.h>

#include "nfe/util/dfe_util.h"
#include "nfe/util/timezone.h"
#include "nfe/escrita/apoio.h"
#include "support/esquema.h"
#include "support/pasta_temporaria.h"

using namespace escrita_teste;

namespace {

struct Escrito {
  std::string xml;
  std::vector<std::string> alertas;
  xmlDocPtr doc = nullptr;
  explicit Escrito(TNFe& nfe, void (*ajustar)(TNFeXmlWriter&) = nullptr) {
    TNFeXmlWriter w(&nfe);
    if (ajustar) ajustar(w);
    w.GerarXml();
    xml = w.Document().Xml();
    alertas = w.ListaDeAlertas;
    doc = nfe_xml::ParseMemory(xml);
  }
  ~Escrito() { xmlFreeDoc(doc); }
  xmlNodePtr Raiz() const { return xmlDocGetRootElement(doc); }
  xmlNodePtr No(const char* nome) const { return Primeiro(Raiz(), nome); }
  bool Alerta(const std::string& trecho) const {
    for (const auto& a : alertas)
      if (a.find(trecho) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Esquema() const { return nfce_teste::ValidarEsquema(xml, nfce_teste::EsquemaDoDocumento(xml)); }
};

void Assinar(TNFe& n) {
  n.signature.DigestValue = "ZGlnZXN0";
  n.signature.SignatureValue = "c2lnbmF0dXJl";
  n.signature.X509Certificate = "Y2VydA==";
}

TEST(Estrutura, NotasValidasDosDoisModelosPassamNoEsquema) {
  for (double versao : {4.0, 3.10}) {
    for (int modelo : {55, 65}) {
      TNFe n;
      NotaValida(n, modelo);
      n.infNFe.Versao = versao;
      if (versao < 4.0) n.Det[0].Prod.cEAN = n.Det[0].Prod.cEANTrib = "";  // no "SEM GTIN" before 4.00
      Assinar(n);
      Escrito e(n);
      const auto m = e.Esquema();
      EXPECT_TRUE(m.empty()) << modelo << " " << versao << ": " << m.front();
      EXPECT_EQ(Filhos(e.Raiz()), "infNFe Signature");
      const bool com_pag = versao >= 4.0 || modelo == 65;
      EXPECT_EQ(Filhos(e.No("infNFe")), std::string(modelo == 55 ? "ide emit dest det total transp" : "ide emit det total transp") +
                                             (com_pag ? " pag" : ""));
    }
  }
}

TEST(Estrutura, QrCodeSuplementarEAssinatura) {
  struct {
    std::string qr;
    bool cdata;
  } casos[] = {{"https://nfce.fazenda.sp.gov.br/qrcode?p=3524|2|1|1|ABC", false},
               {"https://nfce.fazenda.sp.gov.br/qrcode?chNFe=35240511222333000181650010000010011123456780", true}};
  for (const auto& c : casos) {
    TNFe n;
    NotaValida(n);
    n.infNFeSupl.qrCode = c.qr;
    n.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
    Escrito e(n);
    EXPECT_EQ(Filhos(e.Raiz()), "infNFe infNFeSupl");  // not signed: no Signature by default
    xmlNodePtr qr = e.No("qrCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->children->type, c.cdata ? XML_CDATA_SECTION_NODE : XML_TEXT_NODE);
    EXPECT_EQ(Texto(qr), c.qr);
    EXPECT_EQ(Texto(e.No("urlChave")), "https://www.nfce.fazenda.sp.gov.br/consulta");
  }
  // Before 4.00 there is no urlChave; an empty QR code gives no infNFeSupl at all.
  TNFe n;
  NotaValida(n);
  n.infNFe.Versao = 3.10;
  n.infNFeSupl.qrCode = "https://x/qrcode?p=1";
  n.infNFeSupl.urlChave = "https://x";
  EXPECT_EQ(Filhos(Escrito(n).No("infNFeSupl")), "qrCode");
  n.infNFeSupl.qrCode.clear();
  EXPECT_EQ(Escrito(n).No("infNFeSupl"), nullptr);
}

TEST(Estrutura, OpcaoDeAssinatura) {
  struct {
    TDUDeTagAssinatura opcao;
    bool assinada;
    bool escreve;
  } casos[] = {{TDUDeTagAssinatura::taSomenteSeAssinada, true, true},
               {TDUDeTagAssinatura::taSomenteSeAssinada, false, false},
               {TDUDeTagAssinatura::taSempre, false, true},
               {TDUDeTagAssinatura::taNunca, true, false},
               {TDUDeTagAssinatura::taSomenteParaNaoAssinada, false, true},
               {TDUDeTagAssinatura::taSomenteParaNaoAssinada, true, false}};
  for (const auto& c : casos) {
    TNFe n;
    NotaValida(n);
    if (c.assinada) Assinar(n);
    n.signature.URI = "antes";
    TNFeXmlWriter w(&n);
    w.Opcoes().GerarTagAssinatura = c.opcao;
    w.GerarXml();
    const bool tem = w.Document().Xml().find("<Signature") != std::string::npos;
    EXPECT_EQ(tem, c.escreve) << static_cast<int>(c.opcao) << c.assinada;
    EXPECT_EQ(n.signature.URI, c.escreve ? "#" + n.infNFe.ID : "antes");
  }
}

TEST(Estrutura, NfeProcComProtocoloMensagemIdEAssinaturaDaSefaz) {
  TNFe n;
  NotaValida(n);
  Assinar(n);
  TProcNFe& p = n.procNFe;
  p.tpAmb = TDUDeTipoAmbiente::taProducao;
  p.verAplic = "SP_NFCE_PL_009_V400";
  p.dhRecbto = base::DateTimeOffset(base::EncodeDateTime(2024, 5, 31, 10, 21, 0), "-02:00");
  p.nProt = "135240000000001";
  p.digVal = "ZGlnVmFs";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
  p.cMsg = 200;
  p.xMsg = "Mensagem da SEFAZ";
  p.IdInfProt = "ID135240000000001";
  p.signature.URI = "#ID135240000000001";
  p.signature.DigestValue = "ZA==";
  p.signature.SignatureValue = "U0E=";
  p.signature.X509Certificate = "WDU=";
  Escrito e(n);
  p.chNFe = n.infNFe.ID.substr(3);
  Escrito f(n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Raiz()->name)), "nfeProc");
  EXPECT_EQ(Filhos(f.Raiz()), "NFe protNFe");
  xmlNodePtr prot = f.No("protNFe");
  EXPECT_EQ(Filhos(prot), "infProt Signature");
  xmlNodePtr inf = f.No("infProt");
  EXPECT_EQ(Filhos(inf), "tpAmb verAplic chNFe dhRecbto nProt digVal cStat xMotivo cMsg xMsg");
  EXPECT_EQ(Texto(Primeiro(inf, "dhRecbto")), "2024-05-31T10:21:00-02:00");
  xmlChar* id = xmlGetProp(inf, reinterpret_cast<const xmlChar*>("Id"));
  EXPECT_STREQ(reinterpret_cast<const char*>(id), "ID135240000000001");
  xmlFree(id);
  const auto m = f.Esquema();
  EXPECT_TRUE(m.empty()) << m.front();

  // Read back, the protocol keeps all it had.
  TNFe lida;
  Ler(f.xml, lida);
  EXPECT_EQ(lida.procNFe.cMsg, 200);
  EXPECT_EQ(lida.procNFe.xMsg, "Mensagem da SEFAZ");
  EXPECT_EQ(lida.procNFe.IdInfProt, "ID135240000000001");
  EXPECT_EQ(lida.procNFe.signature.SignatureValue, "U0E=");
  EXPECT_EQ(Escrever(lida), f.xml);
}

TEST(Estrutura, ChaveDeAcessoDosCampos) {
  TNFe n;
  NotaValida(n);
  n.Ide.cNF = 0;  // a random code is drawn and kept
  Escrito e(n);
  EXPECT_NE(n.Ide.cNF, 0);
  EXPECT_EQ(n.infNFe.ID.size(), 47u);
  EXPECT_EQ(n.Ide.cDV, n.infNFe.ID.back() - '0');
  EXPECT_EQ(Texto(e.No("cNF")), base::IntToStrZero(n.Ide.cNF, 8));
  EXPECT_TRUE(DUDeDFeUtil::ConferirChaveDFe(n.infNFe.ID));
  TNFeXmlWriter w(&n);
  EXPECT_EQ(w.ObterNomeArquivo(), n.infNFe.ID.substr(3) + "-nfe.xml");

  // An avulsa's CNPJ takes the issuer's place in the key only.
  n.Avulsa.CNPJ = "99888777000100";
  Escrito a(n);
  EXPECT_EQ(DUDeDFeUtil::ExtrairCNPJCPFChave(n.infNFe.ID), "99888777000100");
  EXPECT_EQ(Texto(Primeiro(a.No("emit"), "CNPJ")), "11222333000181");

  // A code read as 00000000 stays 0 however often the note is written.
  TNFe z;
  NotaValida(z);
  z.Ide.cNF = -2;
  Escrito z1(z);
  const std::string id = z.infNFe.ID;
  Escrito z2(z);
  EXPECT_EQ(z.infNFe.ID, id);
  EXPECT_EQ(Texto(z2.No("cNF")), "00000000");
}

TEST(Estrutura, DestinatarioPagamentoEGruposPorModeloEVersao) {
  struct {
    int modelo;
    double versao;
    bool dest;
    std::string pag;
  } casos[] = {{65, 4.0, false, "pag"}, {55, 4.0, true, "pag"}, {55, 3.10, true, ""}, {65, 3.10, false, "pag"}};
  for (const auto& c : casos) {
    TNFe n;
    NotaValida(n, c.modelo);
    n.Dest.CNPJCPF.clear();
    n.infNFe.Versao = c.versao;
    Escrito e(n);
    EXPECT_EQ(e.No("dest") != nullptr, c.dest) << c.modelo << " " << c.versao;
    const std::string filhos = Filhos(e.No("infNFe"));
    EXPECT_EQ(filhos.find(" pag") != std::string::npos, !c.pag.empty()) << filhos;
    EXPECT_EQ(filhos.find("infRespTec") != std::string::npos, false);
  }
  // A 4.00 note without any payment is reported, not written with an empty pag.
  TNFe n;
  NotaValida(n);
  n.pag.Clear();
  n.pag.vTroco = base::Currency::FromInt(1);
  Escrito e(n);
  EXPECT_EQ(e.No("pag"), nullptr);
  EXPECT_TRUE(e.Alerta("detPag")) << e.alertas.size();
  // A foreign recipient: idEstrangeiro and the exterior municipality.
  TNFe x;
  NotaValida(x, 55);
  x.Dest.CNPJCPF.clear();
  x.Dest.EnderDest.cPais = 1600;
  x.Dest.EnderDest.xPais = "CHINA";
  Escrito fx(x);
  EXPECT_EQ(Filhos(fx.No("dest")).substr(0, 19), "idEstrangeiro xNome");
  EXPECT_EQ(Texto(Primeiro(fx.No("enderDest"), "cMun")), "9999999");
  EXPECT_EQ(Texto(Primeiro(fx.No("enderDest"), "UF")), "EX");
  EXPECT_EQ(Texto(Primeiro(fx.No("enderDest"), "cPais")), "1600");
  EXPECT_EQ(Texto(Primeiro(fx.No("enderEmit"), "cPais")), "1058");
}

// A CFOP or a state registration is written as its digits, and the groups it brings
// follow what is written: an import CFOP gives II, a retained-transport CFOP gives
// retTransp, a carrier's registration gives transporta. Deciding on the text as held
// would write a note that reads back with other groups.
TEST(Estrutura, CfopEInscricaoTrazemOsGruposComoEscritos) {
  struct {
    const char* cfop_item;
    const char* cfop_transporte;
    const char* ie_transportadora;
    const char* grupo;
    bool escrito;
  } casos[] = {
      {"x3102", "", "", "II", true},
      {"x5102", "", "", "II", false},
      {"5102", "x", "", "retTransp", false},
      {"5102", "x5353", "", "retTransp", true},
      {"5102", "", "x", "transporta", false},
      {"5102", "", "x123", "transporta", true},
      {"5102", "", " ISENTO ", "transporta", true},
  };
  for (const auto& c : casos) {
    TNFe n;
    NotaValida(n, 55);
    n.Det[0].Prod.CFOP = c.cfop_item;
    n.Transp.retTransp.CFOP = c.cfop_transporte;
    n.Transp.Transporta.IE = c.ie_transportadora;
    Escrito e(n);
    EXPECT_EQ(e.No(c.grupo) != nullptr, c.escrito) << c.grupo;
    TNFe relida;
    Ler(e.xml, relida);
    EXPECT_EQ(Escrito(relida).xml, e.xml) << c.grupo;
  }
  // The note the round-trip fuzz target found: read, written, read and written again.
  const DuasEscritas achada =
      EscreverDuasVezes("<NFe><infNFe Id=\"N\" versao=\"3\"><det><prod> <CFOP>w3</CFOP></prod></det></infNFe></NFe>");
  EXPECT_EQ(achada.segunda, achada.primeira);
}

TEST(Estrutura, DatasHorasGuardamOFusoLidoENovasUsamOConfigurado) {
  TTimeZoneConf antes = TimeZoneConfGlobal();
  TimeZoneConfGlobal().SetModoDeteccao(tzManual);
  TimeZoneConfGlobal().SetTimeZoneStr("-05:00");
  TNFe n;
  NotaValida(n, 55);
  n.Ide.dEmi = base::DateTimeOffset(base::EncodeDateTime(2024, 5, 31, 10, 20, 30), "-04:00");
  n.Ide.dSaiEnt = base::EncodeDateTime(2024, 5, 31, 11, 0, 0);  // a new value, no offset
  Escrito e(n);
  TimeZoneConfGlobal() = antes;
  EXPECT_EQ(Texto(e.No("dhEmi")), "2024-05-31T10:20:30-04:00");
  EXPECT_EQ(Texto(e.No("dhSaiEnt")), "2024-05-31T11:00:00-05:00");
}

TEST(Estrutura, InfPAAFechaInfNFeERespTecGuardaOCSRTLido) {
  TNFe n;
  NotaValida(n);
  Assinar(n);
  n.infPAA.CNPJPAA = "11222333000181";
  n.infPAA.SignatureValue = "U0lH";
  n.infPAA.Modulus = "TU9E";
  n.infPAA.Exponent = "AQAB";
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "Fulano";
  n.infRespTec.email = "fulano@empresa.com.br";
  n.infRespTec.fone = "1133334444";
  n.infRespTec.idCSRT = 1;
  n.infRespTec.hashCSRT = "YWJjZGVmZ2hpamtsbW5vcHFyc3Q=";
  Escrito e(n);
  const std::string filhos = Filhos(e.No("infNFe"));
  EXPECT_EQ(filhos.substr(filhos.size() - 17), "infRespTec infPAA");
  EXPECT_EQ(Texto(e.No("idCSRT")), "01");
  EXPECT_EQ(Texto(e.No("hashCSRT")), "YWJjZGVmZ2hpamtsbW5vcHFyc3Q=");
  const auto m = e.Esquema();
  EXPECT_TRUE(m.empty()) << m.front();
  // A CSRT of the writer's own replaces the pair read.
  Escrito proprio(n, [](TNFeXmlWriter& w) {
    w.IdCSRT = 2;
    w.CSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  });
  EXPECT_EQ(Texto(proprio.No("idCSRT")), "02");
  EXPECT_EQ(Texto(proprio.No("hashCSRT")),
            DUDeDFeUtil::CalcularHashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", n.infNFe.ID.substr(3)));
}

TEST(Estrutura, RegrasQueMudamOModelo) {
  TNFe n;
  NotaValida(n);
  n.Ide.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  n.Dest.CNPJCPF = "11144477735";
  n.Dest.xNome = "CLIENTE";
  n.Det[0].Prod.cEAN = "";
  n.Det[0].Prod.cEANTrib = " ";
  Escrito e(n);
  EXPECT_EQ(n.Dest.xNome, "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  EXPECT_EQ(n.Det[0].Prod.xProd, "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  EXPECT_EQ(Texto(e.No("cEAN")), "SEM GTIN");
  EXPECT_EQ(n.Det[0].Prod.cEANTrib, "SEM GTIN");
  // Issued on 1 December 2018 an empty GTIN stays empty.
  TNFe v;
  NotaValida(v);
  v.Ide.dEmi = base::EncodeDateTime(2018, 12, 1, 23, 0, 0);
  v.Det[0].Prod.cEAN = "";
  EXPECT_EQ(Texto(Escrito(v).No("cEAN")), "");
  // An IPI group without cEnq gets "999", also in the model.
  TNFe i;
  NotaValida(i, 55);
  i.Det[0].Imposto.IPI.CST = TpcnCstIpi::ipi53;
  Escrito ei(i);
  EXPECT_EQ(Filhos(ei.No("IPI")), "cEnq IPINT");
  EXPECT_EQ(i.Det[0].Imposto.IPI.cEnq, "999");
}

}  // namespace

namespace {

// A failure of what the writer calls (here the municipality lookup in its raising form,
// with no cache file) reaches the caller, and what the run had built is freed.
TEST(Estrutura, ErroDaBuscaDeMunicipioChegaAoChamador) {
  const nfce_teste::PastaTemporaria sem_cache{"nfe-escrita-sem-cache"};
  TNFe n;
  NotaValida(n, 55);
  n.Dest.EnderDest.xMun.clear();
  TNFeXmlWriter w(&n);
  w.Opcoes().NormatizarMunicipios = true;
  w.Opcoes().PathArquivoMunicipios = sem_cache.Caminho().string();
  EXPECT_ANY_THROW(w.GerarXml());
}

}  // namespace
