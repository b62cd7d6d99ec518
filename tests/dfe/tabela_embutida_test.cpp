// The services table the program ships: its shape, its delegations, and that every
// NFC-e state reaches the services the application needs. Nothing here is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "dfe/ini.h"
#include "tests/dfe/apoio_componente.h"

namespace {

namespace fs = std::filesystem;

// The 27 state codes; each is combined with a model prefix and an environment letter to build
// section names such as "NFCe_BA_H".
const std::vector<std::string> kEstados = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                           "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                           "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
// Each environment is paired with the letter that ends its section names, so loops get both the
// enum for lookups and the suffix for names.
const std::vector<std::pair<TDUDeTipoAmbiente, std::string>> kAmbientes = {
    {TDUDeTipoAmbiente::taProducao, "P"}, {TDUDeTipoAmbiente::taHomologacao, "H"}};

// The embedded table, read the way the component reads it.
std::vector<std::string> LinhasEmbutidas() {
  // The folder lives until the return, after Params() has been copied, so the missing path stays
  // inside a real directory while LerParams runs.
  testpki::PastaTemporaria pasta;
  TConfiguracoesNFe conf;
  // The path names a file that is never written, so the lines LerParams yields are the table the
  // component falls back to; the next test checks they equal the committed resource.
  conf.Arquivos().SetIniServicos((pasta.Caminho() / "ausente.ini").string());
  conf.WebServices().LerParams();
  return conf.WebServices().Params();
}

TDUDeIni TabelaEmbutida() {
  TDUDeIni ini;
  ini.CarregarLinhas(LinhasEmbutidas());
  return ini;
}

// A base component over the embedded table: addresses and the key versions, with no
// schema folder in the way.
struct Consulta {
  testpki::PastaTemporaria pasta{"nfce-tabela"};
  TDUDeDFe dfe;
  Consulta() {
    dfeteste::PrepararPastas(dfe.Configuracoes(), pasta.Caminho());
    // The resource name is what lookup errors quote, as in the "não encontrada no arquivo
    // \"DUDeNFeServicos\"" message checked below.
    dfe.Configuracoes().WebServices().SetResourceName("DUDeNFeServicos");
    dfe.Configuracoes().WebServices().SetParams(LinhasEmbutidas());
  }
};

TEST(TabelaEmbutida, IsTheCommittedFileInAsciiWithCrLfLines) {
  const std::string bytes = base::ReadFileBytes(fs::path(NFCE_SOURCE_DIR) / "resources" / "DUDeNFeServicos.ini");
  // The bytes are compared with the loaded lines first; the loop below then checks the encoding
  // byte by byte.
  EXPECT_EQ(LinhasEmbutidas(), LinhasDeTexto(bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "byte " << i;
    if (bytes[i] == '\n') {
      // The i > 0 guard keeps a newline at the very first byte from reading before the buffer; any
      // lone LF fails.
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "byte " << i;
    }
  }
}

TEST(TabelaEmbutida, HasExactlyTheSectionsOfTheFormat) {
  std::set<std::string> esperadas;
  for (const auto& [_, letra] : kAmbientes) {
    for (const std::string& uf : kEstados) {
      esperadas.insert("NFe_" + uf + "_" + letra);
      esperadas.insert("NFCe_" + uf + "_" + letra);
    }
    for (const char* autoridade : {"SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"}) {
      esperadas.insert(std::string("NFe_") + autoridade + "_" + letra);
    }
    esperadas.insert("NFCe_SVAN_" + letra);
    esperadas.insert("NFCe_SVRS_" + letra);
  }
  for (const char* s : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP", "SOAP_V4_BA"}) esperadas.insert(s);

  const std::vector<std::string> secoes = TabelaEmbutida().Secoes();
  // Per environment there are 27 × 2 state sections, 5 NFe authorities and 2 NFCe ones, which
  // makes 61; 2 × 61 + 5 shared WSDL/SOAP sections = 127. The size is checked on its own because
  // the set comparison would hide a duplicated section.
  EXPECT_EQ(secoes.size(), 127u);
  EXPECT_EQ(std::set<std::string>(secoes.begin(), secoes.end()), esperadas);
}

TEST(TabelaEmbutida, EveryDelegationResolvesWithoutALoop) {
  const TDUDeIni ini = TabelaEmbutida();
  int delegacoes = 0;
  for (const std::string& inicio : ini.Secoes()) {
    // Names are upper-cased before insertion, so a chain that comes back under different letter
    // case still counts as a loop.
    std::set<std::string> vistas{base::UpperCase(inicio)};
    std::string secao = inicio;
    // Each "Usar" hop is followed until a section has no delegation; every hop must land on an
    // existing section not already seen.
    while (!ini.LerTexto(secao, "Usar").empty()) {
      ++delegacoes;
      secao = ini.LerTexto(secao, "Usar");
      ASSERT_TRUE(ini.SecaoExiste(secao)) << inicio << " -> " << secao;
      ASSERT_TRUE(vistas.insert(base::UpperCase(secao)).second) << "loop from " << inicio;
    }
    // Only the section that ends the chain is checked: its WSDL and SoapAction values must
    // themselves name sections.
    for (const char* chave : {"WSDL", "SoapAction"}) {
      if (ini.ValorExiste(secao, chave)) {
        EXPECT_TRUE(ini.SecaoExiste(ini.LerTexto(secao, chave))) << secao;
      }
    }
  }
  // Hops are counted per starting section, so a section reached by two chains contributes once for
  // each.
  EXPECT_EQ(delegacoes, 2 * (17 + 19));
  EXPECT_EQ(ini.LerTexto("NFe_MA_P", "Usar"), "NFe_SVAN_P");
  EXPECT_EQ(ini.LerTexto("NFe_BA_H", "SoapAction"), "SOAP_V4_BA");
  // A section may be present with no keys at all; it still appears in the section list.
  EXPECT_TRUE(ini.Chaves("NFCe_SVAN_P").empty());
}

TEST(TabelaEmbutida, EveryNFCeStateReachesTheServicesAt400InBothEnvironments) {
  Consulta c;
  for (const std::string& uf : kEstados) {
    for (const auto& [ambiente, letra] : kAmbientes) {
      for (const char* servico : {"NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "NfeInutilizacao",
                                  "NfeStatusServico", "RecepcaoEvento"}) {
        for (const char* modelo : {"NFCe", "NFe"}) {
          SCOPED_TRACE(std::string(modelo) + "_" + uf + "_" + letra + " " + servico);
          // The version goes in as 4.00 and must come back unchanged, so no state downgrades any
          // of these services.
          double versao = 4.00;
          std::string url;
          c.dfe.LerServicoDeParams(modelo, uf, ambiente, servico, versao, url);
          EXPECT_TRUE(url.starts_with("https://")) << url;
          EXPECT_DOUBLE_EQ(versao, 4.00);
        }
      }
    }
  }
}

TEST(TabelaEmbutida, NationalDistributionIsThereForTheNFeOnly) {
  Consulta c;
  for (const auto& [ambiente, letra] : kAmbientes) {
    double versao = 1.01;
    std::string url;
    c.dfe.LerServicoDeParams("NFe", "AN", ambiente, "NFeDistribuicaoDFe", versao, url);
    EXPECT_TRUE(url.starts_with("https://")) << url;
    EXPECT_DOUBLE_EQ(versao, 1.01);
    // The init-capture copies the structured binding so the lambda holds a plain value of its own.
    const auto consulta = [&, amb = ambiente] { c.dfe.LerURLDeParams("NFCe", "AN", amb, "NFeDistribuicaoDFe", 1.01); };
    EXPECT_EQ(dfeteste::MensagemDe(consulta),
              "Sessão \"NFCe_AN_" + letra + "\", não encontrada no arquivo \"DUDeNFeServicos\"");
  }
}

TEST(TabelaEmbutida, NFCeAddressKeysFollowTheInventory) {
  const TDUDeIni ini = TabelaEmbutida();
  const auto em = [](const std::string& uf, std::initializer_list<const char*> lista) {
    for (const char* item : lista) {
      if (uf == item) return true;
    }
    return false;
  };
  Consulta c;
  for (const std::string& uf : kEstados) {
    for (const auto& [ambiente, letra] : kAmbientes) {
      const std::string secao = "NFCe_" + uf + "_" + letra;
      SCOPED_TRACE(secao);
      // A lookup at version 2.00 must succeed wherever either the plain or the "_2.00" key exists.
      // MG has only URL-QRCode_2.00 and SP lacks URL-ConsultaNFCe_2.00, yet both pass the lookups
      // at the end of this loop.
      EXPECT_EQ(ini.ValorExiste(secao, "URL-QRCode"), uf != "MG");
      EXPECT_EQ(ini.ValorExiste(secao, "URL-ConsultaNFCe"), uf != "MG");
      EXPECT_EQ(ini.ValorExiste(secao, "URL-ConsultaNFCe_2.00"), uf != "SP");
      EXPECT_EQ(ini.ValorExiste(secao, "URL-QRCode_2.00"), em(uf, {"MG", "PI", "PR", "TO"}));
      EXPECT_EQ(ini.ValorExiste(secao, "URL-QRCode_1.00"), em(uf, {"BA", "PR", "SP"}));
      EXPECT_EQ(ini.ValorExiste(secao, "URL-ConsultaNFCe_1.00"), em(uf, {"BA", "GO", "PR", "SP"}));
      EXPECT_EQ(ini.ValorExiste(secao, "AdministrarCSCNFCe_1.00"), em(uf, {"AM", "GO"}));
      EXPECT_EQ(ini.ValorExiste(secao, "EventoEPEC_1.00"), uf == "SP");
      // What a version-2 NFC-e prints and encodes.
      EXPECT_FALSE(c.dfe.LerURLDeParams("NFCe", uf, ambiente, "URL-QRCode", 2.00).empty());
      EXPECT_FALSE(c.dfe.LerURLDeParams("NFCe", uf, ambiente, "URL-ConsultaNFCe", 2.00).empty());
    }
  }
}

}  // namespace
