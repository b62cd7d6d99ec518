// The services holder and the services it alone covers, over TLS against the local
// server: the taxpayer register (with Mato Grosso's body element), the NFC-e CSC
// administration (with its header in 4.00 and its tokens kept out of the saved files),
// and the component's CSC operation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "base/system.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/consulta_cadastro.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/apoio_sefaz.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using dfeteste::EnvelopeResposta;
using dfeteste::MensagemDe;
using dfeteste::Soap;

// Builds a register answer for MT with a single infCad, varying only cStat. The tests use 111 and
// 112, which succeed, and 259, which does not.
std::string RetConsCad(int cStat) {
  return std::string("<retConsCad xmlns=\"") + dfeteste::kNamespaceNFe +
         "\" versao=\"2.00\"><infCons><verAplic>SVRS2024</verAplic><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>Consulta cadastro com uma ocorrência</xMotivo><UF>MT</UF><CNPJ>11222333000181</CNPJ>"
         "<dhCons>2024-05-07T10:20:30-04:00</dhCons><cUF>51</cUF><infCad><IE>131234567</IE>"
         "<CNPJ>11222333000181</CNPJ><UF>MT</UF><cSit>1</cSit><xNome>LOJA DE TESTE</xNome></infCad></infCons>"
         "</retConsCad>";
}

// Builds a CSC answer with two dadosCsc entries. Their codigoCsc tokens are the strings the
// masking test later searches for in saved files and the log.
std::string RetAdmCscNFCe(int cStat) {
  return std::string("<retAdmCscNFCe xmlns=\"") + dfeteste::kNamespaceNFe +
         "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>CSC consultado</xMotivo><dadosCsc><idCsc>000001</idCsc><codigoCsc>TOKEN-SECRETO-1"
         "</codigoCsc></dadosCsc><dadosCsc><idCsc>000002</idCsc><codigoCsc>TOKEN-SECRETO-2</codigoCsc></dadosCsc>"
         "</retAdmCscNFCe>";
}

// Each test gets its own local server and component, and WS() reaches that component's holder.
class Servicos : public ::testing::Test {
 protected:
  TWebServices& WS() { return sefaz.nfe.WebServices(); }
  dfeteste::SefazLocal sefaz;
};

TEST_F(Servicos, OGuardiaoTemUmServicoDeCadaComOComponenteComoDono) {
  // The holder's owner is the component that created it.
  EXPECT_EQ(&WS().DUDeNFe(), &sefaz.nfe);
  // Each accessor is identified by a property only its own service has: status, file prefix,
  // layout or body element.
  EXPECT_EQ(WS().StatusServico().Status(), TStatusDUDeNFe::stNFeStatusServico);
  EXPECT_EQ(WS().ConsultaCadastro().ArqEnv(), "ped-cad");
  EXPECT_EQ(WS().AdministrarCSCNFCe().Layout(), TLayOut::LayAdministrarCSCNFCe);
  EXPECT_EQ(WS().Inutilizacao().ArqResp(), "inu");
  EXPECT_EQ(WS().DistribuicaoDFe().BodyElement(), "nfeDistDFeInteresse");
  EXPECT_EQ(WS().EnvEvento().ArqEnv(), "ped-eve");
  EXPECT_EQ(WS().Consulta().ArqEnv(), "ped-sit");
  EXPECT_EQ(WS().Enviar().ArqEnv(), "env-lot");
}

TEST_F(Servicos, CadastroDeMatoGrossoUsaCorpoProprioSoNaquelaConsulta) {
  // The MT path answers 111 and the usual path answers 259, so the resulting cStat shows which
  // route the request took.
  sefaz.servidor.Rota("POST", "/mt/cadastro", Soap(EnvelopeResposta("consultaCadastro4Result", RetConsCad(111))));
  sefaz.servidor.Rota("POST", "/NFe/NfeConsultaCadastro_4.00",
                      Soap(EnvelopeResposta("nfeResultMsg", RetConsCad(259))));
  TNFeConsultaCadastro& cadastro = WS().ConsultaCadastro();
  // The UF is given in lower case. It is sent exactly as given (`<UF>mt</UF>`) and still selects
  // MT's route and wrapper.
  cadastro.SetUF("mt");
  cadastro.SetCNPJ("11222333000181");
  ASSERT_TRUE(cadastro.Executar());
  EXPECT_EQ(cadastro.cStat(), 111);
  EXPECT_EQ(cadastro.cUF(), 51);
  // The answer's -04:00 offset is not shifted: dhCons equals the wall-clock text 10:20:30.
  EXPECT_EQ(cadastro.DhCons(), base::EncodeDateTime(2024, 5, 7, 10, 20, 30));
  ASSERT_EQ(cadastro.RetConsCad().InfCad.Count(), 1);
  EXPECT_EQ(cadastro.RetConsCad().InfCad.Items(0)->xNome, "LOJA DE TESTE");

  auto pedidos = sefaz.servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Cabecalho("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4/consultaCadastro\"");
  // For MT, nfeDadosMsg travels inside a consultaCadastro element.
  EXPECT_THAT(pedidos[0].corpo,
              HasSubstr("<soap12:Body><consultaCadastro xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                        "CadConsultaCadastro4\"><nfeDadosMsg><ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                        "versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>mt</UF><CNPJ>11222333000181</CNPJ>"));
  // The schema folder has the register only in 2.00, which the lookup picks.
  EXPECT_EQ(cadastro.VersaoServico(), "2.00");
  EXPECT_THAT(pedidos[0].corpo, HasSubstr("</nfeDadosMsg></consultaCadastro></soap12:Body>"));
  // After the call BodyElement still reports nfeDadosMsg, so the wrapper is applied only to MT's
  // send.
  EXPECT_EQ(cadastro.BodyElement(), "nfeDadosMsg");

  // Another state: the usual body element again; 259 is no success.
  sefaz.servidor.Limpar();
  // The same service object is reused. Only the UF changes, and the usual route still answers 259.
  cadastro.SetUF("SP");
  // A 259 answer fills cStat but makes Executar return false.
  EXPECT_FALSE(cadastro.Executar());
  EXPECT_EQ(cadastro.cStat(), 259);
  // Limpar emptied the request record, so the only request left is this SP call.
  pedidos = sefaz.servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_THAT(pedidos[0].corpo, HasSubstr("<soap12:Body><nfeDadosMsg xmlns="));
  EXPECT_THAT(pedidos[0].corpo, Not(HasSubstr("consultaCadastro")));
}

TEST_F(Servicos, CadastroEnviaUmSoIdentificador) {
  TNFeConsultaCadastro& cadastro = WS().ConsultaCadastro();
  cadastro.SetIE("131234567");
  cadastro.SetCNPJ("11222333000181");
  // Setting the CNPJ cleared the IE set before it: only one identifier is kept.
  EXPECT_EQ(cadastro.IE(), "");
  // An empty CPF leaves the CNPJ in place. A non-empty CPF, set next, clears it.
  cadastro.SetCPF("");
  EXPECT_EQ(cadastro.CNPJ(), "11222333000181");
  cadastro.SetCPF("12345678909");
  EXPECT_EQ(cadastro.CNPJ(), "");
  EXPECT_EQ(cadastro.CPF(), "12345678909");
}

TEST_F(Servicos, CadastroNoLeiauteAnteriorLevaAUFDaConsultaNoCabecalho) {
  // With layout 3.10 the header's cUF comes from the queried state, not from the configured one.
  // Here SetUF("SP") gives 35 even though the configuration says RS.
  sefaz.nfe.Configuracoes().Geral().SetVersaoDF(TpcnVersaoDF::ve310);
  sefaz.nfe.Configuracoes().WebServices().SetUF("RS");
  sefaz.servidor.Rota("POST", "/NFe/NfeConsultaCadastro_3.10",
                      Soap(EnvelopeResposta("consultaCadastro2Result", RetConsCad(112))));
  TNFeConsultaCadastro& cadastro = WS().ConsultaCadastro();
  cadastro.SetUF("SP");
  cadastro.SetIE("131234567");
  ASSERT_TRUE(cadastro.Executar());
  const auto pedidos = sefaz.servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Cabecalho("SOAPAction"), "\"http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro2\"");
  EXPECT_THAT(pedidos[0].corpo, HasSubstr("<cUF>35</cUF><versaoDados>2.00</versaoDados>"));
}

// Every CSC test starts with the NFC-e model and a route that answers 150 with the two tokens.
class CSC : public Servicos {
 protected:
  CSC() {
    sefaz.nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    sefaz.servidor.Rota("POST", "/NFCe/AdministrarCSCNFCe_1.00",
                        Soap(EnvelopeResposta("admCscNFCeResult", RetAdmCscNFCe(150))));
  }
};

TEST_F(CSC, AdministracaoLevaCabecalhoEm400ESoNela) {
  // The arguments are the CNPJ root, the operation, idCsc and the token. A lookup sends indOp 1,
  // as checked below.
  ASSERT_TRUE(sefaz.nfe.AdministrarCSC("11222333", TpcnIndOperacao::ioConsultaCSC, 0, ""));
  TAdministrarCSCNFCe& csc = WS().AdministrarCSCNFCe();
  ASSERT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), 2);
  EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Items(1)->codigoCsc, "TOKEN-SECRETO-2");
  EXPECT_EQ(csc.Msg(), "CSC consultado");

  auto pedidos = sefaz.servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Cabecalho("SOAPAction"), "\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe/admCscNFCe\"");
  // In 4.00 the CSC request carries an nfeCabecMsg header with the UF code and versaoDados 1.00.
  EXPECT_THAT(pedidos[0].corpo,
              HasSubstr("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\">"
                        "<cUF>35</cUF><versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>"));
  EXPECT_THAT(pedidos[0].corpo, HasSubstr("<indOp>1</indOp><raizCNPJ>11222333</raizCNPJ>"));

  // The next NF-e service of 4.00 sends no header.
  sefaz.servidor.Rota("POST", "/NFCe/NfeStatusServico_4.00",
                      Soap(EnvelopeResposta("nfeResultMsg", dfeteste::RetConsStatServ(107))));
  // The status call that follows on the same component must carry no header. This shows the CSC
  // header does not leak into other services.
  ASSERT_TRUE(WS().StatusServico().Executar());
  pedidos = sefaz.servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_THAT(pedidos[1].corpo, Not(HasSubstr("Header")));
}

// With 154, which is outside 150–153, AdministrarCSC raises with the answer's xMotivo as its
// message. xMotivo is fixed in RetAdmCscNFCe, hence "CSC consultado". retAdmCSCNFCe is still
// filled from the answer.
TEST_F(CSC, RespostaForaDe150A153EFalhaComOMotivo) {
  sefaz.servidor.Rota("POST", "/NFCe/AdministrarCSCNFCe_1.00",
                      Soap(EnvelopeResposta("admCscNFCeResult", RetAdmCscNFCe(154))));
  EXPECT_EQ(MensagemDe([&] { sefaz.nfe.AdministrarCSC("11222333", TpcnIndOperacao::ioNovoCSC, 0, ""); }),
            "CSC consultado");
  EXPECT_EQ(WS().AdministrarCSCNFCe().retAdmCSCNFCe().cStat, 154);
  // The service alone answers False.
  EXPECT_FALSE(WS().AdministrarCSCNFCe().Executar());
}

TEST_F(CSC, OsTokensNaoFicamNosArquivosNemNoLog) {
  // A fixed clock gives all saved files the same timestamp.
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 20, 30)));
  sefaz.nfe.Configuracoes().Geral().SetSalvar(true);
  sefaz.nfe.Configuracoes().WebServices().SetSalvar(true);
  // Revokes idCsc 2. Both Salvar flags are on, so the request and the answer are each saved plain
  // and as SOAP.
  ASSERT_TRUE(sefaz.nfe.AdministrarCSC("11222333", TpcnIndOperacao::ioRevogaCSC, 2, "TOKEN-REVOGADO"));
  // The request carried the token to revoke.
  EXPECT_THAT(sefaz.servidor.Requisicoes().at(0).corpo, HasSubstr("<codigoCsc>TOKEN-REVOGADO</codigoCsc>"));

  const fs::path pasta = sefaz.nfe.Configuracoes().Arquivos().PathSalvar();
  int arquivos = 0;
  // Every saved file must hold the mask and none of the three tokens: neither the one sent nor the
  // two received.
  for (const auto& entrada : fs::directory_iterator(pasta)) {
    ++arquivos;
    const std::string texto = base::ReadFileBytes(entrada.path());
    SCOPED_TRACE(entrada.path().filename().string());
    EXPECT_THAT(texto, HasSubstr("<codigoCsc>********</codigoCsc>"));
    for (const char* token : {"TOKEN-REVOGADO", "TOKEN-SECRETO-1", "TOKEN-SECRETO-2"}) {
      EXPECT_THAT(texto, Not(HasSubstr(token)));
    }
  }
  // Exactly four files were saved, each of them checked by the loop above.
  EXPECT_EQ(arquivos, 4);
  // The log is checked for the same three tokens.
  for (const std::string& linha : sefaz.log) {
    for (const char* token : {"TOKEN-REVOGADO", "TOKEN-SECRETO-1", "TOKEN-SECRETO-2"}) {
      EXPECT_THAT(linha, Not(HasSubstr(token)));
    }
  }

  // Nor in the message of an answer that could not be read.
  sefaz.servidor.Rota("POST", "/NFCe/AdministrarCSCNFCe_1.00",
                      Soap("<s><codigoCsc>TOKEN-SECRETO-1</codigoCsc></s>"));
  // An answer without the result element makes the error message quote the answer, as the status
  // tests show. The token inside it must still be masked.
  const std::string erro = MensagemDe([&] { WS().AdministrarCSCNFCe().Executar(); });
  EXPECT_THAT(erro, HasSubstr("Erro ao obter resposta do webservice."));
  EXPECT_THAT(erro, Not(HasSubstr("TOKEN-SECRETO-1")));
}

// Only the contents of codigoCsc elements are masked, including prefixed ones and ones with
// attributes. idCsc and longer names such as codigoCscX are left untouched.
TEST(MascararCodigoCsc, SoOConteudoDoElemento) {
  EXPECT_EQ(DUDeWebService::MascararCodigoCsc(
                "<a><codigoCsc>X1</codigoCsc><ns:codigoCsc a=\"1\">Y2</ns:codigoCsc><idCsc>3</idCsc></a>"),
            "<a><codigoCsc>********</codigoCsc><ns:codigoCsc a=\"1\">********</ns:codigoCsc><idCsc>3</idCsc></a>");
  EXPECT_EQ(DUDeWebService::MascararCodigoCsc("<codigoCscX>1</codigoCscX>"), "<codigoCscX>1</codigoCscX>");
}

}  // namespace

namespace {

// A service whose choice of name and action a test can call on its own.
template <class Servico>
struct ServicoExposto : Servico {
  using Servico::Servico;
  using Servico::DefinirServicoEAction;
};

// Checks the service name and SOAP action for each layout. In 4.00 the action is the name plus "/"
// and an operation. In 3.10 it is usually the name alone. Bahia's NF-e (model 55) under 3.10 has
// its own names.
TEST(ServicoEAcao, PeloLeiauteEPelasExcecoesDaBahia) {
  const std::string w = "http://www.portalfiscal.inf.br/nfe/wsdl/";
  struct Caso {
    const char* servico;
    TpcnVersaoDF versao;
    const char* uf;
    int modelo;
    std::string nome, acao;
  };
  using enum TpcnVersaoDF;
  // For example, status in 3.10 for BA with model 55 gives NfeStatusServico with action
  // NfeStatusServico/NfeStatusServicoNF. BA with model 65 falls back to NfeStatusServico2, like
  // SP.
  const Caso casos[] = {
      {"status", ve400, "SP", 55, "NFeStatusServico4", "NFeStatusServico4/nfeStatusServicoNF"},
      {"status", ve310, "SP", 55, "NfeStatusServico2", "NfeStatusServico2"},
      {"status", ve310, "BA", 55, "NfeStatusServico", "NfeStatusServico/NfeStatusServicoNF"},
      {"status", ve310, "BA", 65, "NfeStatusServico2", "NfeStatusServico2"},
      {"consulta", ve400, "BA", 55, "NFeConsultaProtocolo4", "NFeConsultaProtocolo4/nfeConsultaNF"},
      {"consulta", ve310, "SP", 55, "NfeConsulta2", "NfeConsulta2"},
      {"consulta", ve310, "BA", 55, "NfeConsulta", "NfeConsulta"},
      {"inutilizacao", ve400, "BA", 55, "NFeInutilizacao4", "NFeInutilizacao4/nfeInutilizacaoNF"},
      {"inutilizacao", ve310, "BA", 55, "NfeInutilizacao", "NfeInutilizacao/NfeInutilizacao"},
      {"inutilizacao", ve310, "BA", 65, "NfeInutilizacao2", "NfeInutilizacao2"},
      {"evento", ve400, "SP", 55, "NFeRecepcaoEvento4", "NFeRecepcaoEvento4/nfeRecepcaoEvento"},
      {"evento", ve310, "BA", 55, "RecepcaoEvento", "RecepcaoEvento"},
      {"cadastro", ve400, "SP", 55, "CadConsultaCadastro4", "CadConsultaCadastro4/consultaCadastro"},
      {"cadastro", ve310, "SP", 55, "CadConsultaCadastro2", "CadConsultaCadastro2"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.servico) + " " + c.uf + " " + std::to_string(c.modelo) +
                 (c.versao == ve400 ? " 4.00" : " 3.10"));
    // A fresh component per case, so no configuration carries over from one case to the next.
    dfeteste::NFeDeTeste componente;
    TConfiguracoesNFe& conf = componente.nfe.Configuracoes();
    conf.Geral().SetVersaoDF(c.versao);
    conf.Geral().SetModeloDF(c.modelo == 55 ? TpcnModeloDF::moNFe : TpcnModeloDF::moNFCe);
    conf.WebServices().SetUF(c.uf);
    // Notes and an event exist only because the consulta and evento constructors take them.
    TNotasFiscais notas(&componente.nfe);
    TEventoNFe evento;
    // Calls DefinirServicoEAction directly, without sending anything, and compares both results
    // against the wsdl prefix `w`.
    auto conferir = [&](auto&& servico) {
      servico.DefinirServicoEAction();
      EXPECT_EQ(servico.Servico(), w + c.nome);
      EXPECT_EQ(servico.SoapAction(), w + c.acao);
    };
    const std::string nome = c.servico;
    // Each service is built as a temporary and bound through `auto&&`.
    if (nome == "status") conferir(ServicoExposto<TNFeStatusServico>(&componente.nfe));
    if (nome == "consulta") conferir(ServicoExposto<TNFeConsulta>(&componente.nfe, notas));
    if (nome == "evento") conferir(ServicoExposto<TNFeEnvEvento>(&componente.nfe, evento));
    if (nome == "cadastro") conferir(ServicoExposto<TNFeConsultaCadastro>(&componente.nfe));
    if (nome == "inutilizacao") {
      ServicoExposto<TNFeInutilizacao> inutilizacao(&componente.nfe);
      // Inutilizacao takes its model from SetModelo. This is why BA 65 reaches the numbered name
      // even though the configuration also says NFC-e.
      inutilizacao.SetModelo(c.modelo);
      conferir(inutilizacao);
    }
  }
}

}  // namespace
