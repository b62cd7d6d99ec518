// Look-ups in the services table: versions, delegations, the sections that name a
// namespace or a SOAP action, the failures, and where the text comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "dfe/componente.h"
#include "dfe/componente_nfe.h"
#include "tests/dfe/apoio_componente.h"

namespace {

namespace fs = std::filesystem;
using dfeteste::MensagemDe;
constexpr auto P = TDUDeTipoAmbiente::taProducao;
constexpr auto H = TDUDeTipoAmbiente::taHomologacao;

// The base component: no schema look-up follows an address.
struct BaseDeTeste {
  testpki::PastaTemporaria pasta{"nfce-servicos"};
  TDUDeDFe dfe;
  BaseDeTeste() {
    dfeteste::PrepararPastas(dfe.Configuracoes(), pasta.Caminho());
    dfe.Configuracoes().WebServices().SetResourceName("DUDeNFeServicos");
    dfe.Configuracoes().WebServices().SetParams(dfeteste::LinhasTabela());
  }
};

struct CasoBusca {
  const char* modelo;
  const char* uf;
  TDUDeTipoAmbiente ambiente;
  const char* servico;
  double versao;
  const char* url;
  double versaoFinal;
};

TEST(TabelaServicos, FindsTheAddressAndTheVersionItBelongsTo) {
  const CasoBusca casos[] = {
      // Delegation to the shared authority; key names compare without regard to case.
      {"NFCe", "AC", P, "NfeAutorizacao", 4.00, "https://127.0.0.1:9/svrs/autorizacao4", 4.00},
      {"NFCe", "SP", H, "NfeAutorizacao", 4.00, "https://127.0.0.1:9/svrs-h/autorizacao4", 4.00},
      // Only a lower versioned key: it is taken and its version reported.
      {"NFCe", "SP", P, "URL-QRCode", 2.00, "https://127.0.0.1:9/sp/qrcode", 1.00},
      // The highest versioned key not above the request.
      {"NFCe", "PR", P, "URL-QRCode", 3.00, "https://127.0.0.1:9/pr/qrcode2", 2.00},
      {"NFCe", "AC", P, "NfeStatusServico", 3.10, "https://127.0.0.1:9/svrs/status2", 2.00},
      // A key written with one decimal is found by the scan.
      {"NFCe", "AC", P, "NfeConsultaCadastro", 2.00, "https://127.0.0.1:9/svrs/cadastro", 2.00},
      // Version 0 and a request with no versioned key fit: the unversioned key; the
      // version stays as asked.
      {"NFCe", "PR", P, "URL-QRCode", 0, "https://127.0.0.1:9/pr/qrcode-sem-versao", 0},
      {"NFCe", "AC", P, "NfeConsultaProtocolo", 4.00, "https://127.0.0.1:9/svrs/consulta-sem-versao", 4.00},
      {"NFe", "AN", P, "NFeDistribuicaoDFe", 1.01, "https://127.0.0.1:9/an/distribuicao", 1.01},
      // The SOAP-action section has no key for this service: the version the address
      // search found stands.
      {"NFe", "BA", P, "NfeConsultaCadastro", 4.00, "https://127.0.0.1:9/ba/cadastro", 2.00},
  };
  BaseDeTeste t;
  for (const CasoBusca& caso : casos) {
    SCOPED_TRACE(std::string(caso.modelo) + "_" + caso.uf + " " + caso.servico);
    double versao = caso.versao;
    std::string url;
    t.dfe.LerServicoDeParams(caso.modelo, caso.uf, caso.ambiente, caso.servico, versao, url);
    EXPECT_EQ(url, caso.url);
    EXPECT_DOUBLE_EQ(versao, caso.versaoFinal);
    EXPECT_EQ(t.dfe.LerURLDeParams(caso.modelo, caso.uf, caso.ambiente, caso.servico, caso.versao), caso.url);
    EXPECT_DOUBLE_EQ(t.dfe.LerVersaoDeParams(caso.modelo, caso.uf, caso.ambiente, caso.servico, caso.versao),
                     caso.versaoFinal);
  }
}

TEST(TabelaServicos, NamespaceAndSoapActionComeFromTheSectionsTheAddressSectionNames) {
  BaseDeTeste t;
  double versao = 4.00;
  std::string url, servico, soapAction;
  t.dfe.LerServicoDeParams("NFe", "BA", P, "NfeStatusServico", versao, url, servico, soapAction);
  EXPECT_EQ(url, "https://127.0.0.1:9/ba/status");
  EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
  EXPECT_EQ(soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  EXPECT_DOUBLE_EQ(versao, 4.00);

  versao = 4.00;
  t.dfe.LerServicoDeParams("NFCe", "AC", P, "NfeAutorizacao", versao, url, servico, soapAction);
  EXPECT_EQ(servico, "");
  EXPECT_EQ(soapAction, "");

  // One section, no delegation.
  versao = 4.00;
  t.dfe.LerServicoChaveDeParams("NFCe_AC_P", "NfeAutorizacao", versao, url);
  EXPECT_EQ(url, "");
  EXPECT_DOUBLE_EQ(versao, 0);
  versao = 4.00;
  t.dfe.LerServicoChaveDeParams("NFCe_Ausente", "NfeAutorizacao", versao, url);
  EXPECT_EQ(url, "");
  EXPECT_DOUBLE_EQ(versao, 4.00);
}

TEST(TabelaServicos, FailuresNameTheSectionAndTheTable) {
  BaseDeTeste t;
  const auto falha = [&](const char* modelo, const char* uf, const char* servico, double versao) {
    return MensagemDe([&] { t.dfe.LerURLDeParams(modelo, uf, P, servico, versao); });
  };
  EXPECT_EQ(falha("", "SP", "NfeAutorizacao", 4), "ModeloDFe não pode ser vazio");
  EXPECT_EQ(falha("NFCe", "", "NfeAutorizacao", 4), "UF não pode ser vazia");
  EXPECT_EQ(falha("NFCe", "LACO", "NfeAutorizacao", 4),
            "Redirecionamento circular detectado: Sessão \"NFCe_LACO_P\" no arquivo \"DUDeNFeServicos\"");
  // A name contained in one visited before counts as visited.
  EXPECT_EQ(falha("NFCe", "ZZ", "NfeAutorizacao", 4),
            "Redirecionamento circular detectado: Sessão \"NFCe_Z\" no arquivo \"DUDeNFeServicos\"");
  EXPECT_EQ(falha("NFCe", "SEMUSAR", "NfeAutorizacao", 4),
            "Sessão \"NFCe_AUSENTE_P\", não encontrada no arquivo \"DUDeNFeServicos\"");
  // The national distribution has no NFC-e section: the query stops here.
  EXPECT_EQ(falha("NFCe", "AN", "NFeDistribuicaoDFe", 1.01),
            "Sessão \"NFCe_AN_P\", não encontrada no arquivo \"DUDeNFeServicos\"");
  EXPECT_EQ(falha("NFCe", "MG", "URL-QRCode", 1.00),
            "URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\" no arquivo "
            "\"DUDeNFeServicos\"");
}

TEST(TabelaServicos, AFileReplacesTheEmbeddedTableUnlessItIsEmpty) {
  testpki::PastaTemporaria pasta;
  const fs::path arquivo =
      pasta.Escrever("servicos.ini", "[NFCe_SP_P]\r\nNfeAutorizacao_4.00=https://127.0.0.1:9/do-arquivo\r\n");
  {
    TDUDeNFe nfe;
    dfeteste::PrepararPastas(nfe.Configuracoes(), pasta.Caminho());
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4), "https://127.0.0.1:9/do-arquivo");
    // The messages name the table the settings name, even when it came from a file.
    EXPECT_EQ(MensagemDe([&] { nfe.LerURLDeParams("NFCe", "RJ", P, "NfeAutorizacao", 4); }),
              "Sessão \"NFCe_RJ_P\", não encontrada no arquivo \"DUDeNFeServicos\"");

    // Loaded once: a later change of the file is not seen until the table is reloaded.
    base::WriteFileAtomic(arquivo, "[NFCe_SP_P]\r\nNfeAutorizacao_4.00=https://127.0.0.1:9/alterado\r\n");
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4), "https://127.0.0.1:9/do-arquivo");
    nfe.Configuracoes().WebServices().SetParams({});
    nfe.CarregarTabelaServicos(false);
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4), "https://127.0.0.1:9/alterado");
  }
  base::WriteFileAtomic(arquivo, "");
  {
    TDUDeNFe nfe;
    dfeteste::PrepararPastas(nfe.Configuracoes(), pasta.Caminho());
    // Resource names compare without regard to case.
    nfe.Configuracoes().WebServices().SetResourceName("dudenfeservicos");
    EXPECT_NE(nfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4).find("fazenda.sp.gov.br"),
              std::string::npos);
  }
  {
    // Text given to Params before the first look-up is used instead of file and table.
    TDUDeNFe nfe;
    dfeteste::PrepararPastas(nfe.Configuracoes(), pasta.Caminho());
    nfe.Configuracoes().WebServices().SetParams({"[NFCe_SP_P]", "NfeAutorizacao_4.00=https://127.0.0.1:9/params"});
    EXPECT_EQ(nfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4), "https://127.0.0.1:9/params");
  }
  {
    // The general component has no embedded table of its name.
    TDUDeDFe dfe;
    dfeteste::PrepararPastas(dfe.Configuracoes(), pasta.Caminho());
    EXPECT_EQ(MensagemDe([&] { dfe.LerURLDeParams("NFCe", "SP", P, "NfeAutorizacao", 4); }),
              "Sessão \"NFCe_SP_P\", não encontrada no arquivo \"DUDeServicos\"");
  }
}

TEST(TabelaServicos, SettingsLoadATableFileByName) {
  testpki::PastaTemporaria pasta;
  TConfiguracoes conf;
  const std::string ausente = (pasta.Caminho() / "ausente.ini").string();
  EXPECT_EQ(MensagemDe([&] { conf.LerParams(ausente); }), "Arquivo de Parâmetro não encontrado: " + ausente);
  conf.LerParams(pasta.Escrever("t.ini", "[A]\r\nB=1\r\n").string());
  EXPECT_EQ(conf.WebServices().Params(), (std::vector<std::string>{"[A]", "B=1"}));
}

TEST(TabelaServicos, TheNFeComponentAsksByLayoutAndTakesTheVersionOfTheSchemaOnDisk) {
  dfeteste::NFeDeTeste t;
  TConfiguracoesNFe& conf = t.nfe.Configuracoes();
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.WebServices().SetUF("AC");
  conf.WebServices().SetAmbiente(P);

  double versao = 0;
  std::string url, servico, soapAction;
  t.nfe.LerServicoDeParams(TLayOut::LayNfeAutorizacao, versao, url, servico, soapAction);
  EXPECT_EQ(url, "https://127.0.0.1:9/svrs/autorizacao4");
  EXPECT_DOUBLE_EQ(versao, 4.00);  // nfe_v4.00.xsd
  EXPECT_EQ(t.nfe.LerVersaoDeParams(TLayOut::LayNfeStatusServico), "4.00");
  // The events' key is the 4.00 one; their request schema on disk is envEvento_v1.00.
  t.nfe.LerServicoDeParams(TLayOut::LayNFeEvento, versao, url, servico, soapAction);
  EXPECT_EQ(url, "https://127.0.0.1:9/svrs/evento");
  EXPECT_DOUBLE_EQ(versao, 1.00);

  // The contingency emission forms read their own sections.
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFe);
  conf.Geral().SetFormaEmissao(TDUDeTipoEmissao::teSVCAN);
  t.nfe.LerServicoDeParams(TLayOut::LayNfeAutorizacao, versao, url, servico, soapAction);
  EXPECT_EQ(url, "https://127.0.0.1:9/svc-an/autorizacao");

  // The schema folder is listed for the version: without schemas the look-up fails.
  testpki::PastaTemporaria vazia;
  conf.Arquivos().SetPathSchemas(vazia.Caminho().string());
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.Geral().SetFormaEmissao(TDUDeTipoEmissao::teNormal);
  EXPECT_EQ(MensagemDe([&] { t.nfe.LerServicoDeParams(TLayOut::LayNfeAutorizacao, versao, url, servico, soapAction); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.Caminho().string() + "/");
}

}  // namespace
