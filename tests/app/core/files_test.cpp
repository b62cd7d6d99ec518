#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/core/certificado.h"
#include "app/core/nsu_store.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "core_fixture.h"

namespace {

using app::TNFCeAmbiente;

class CompanyFiles : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    WriteSettings("{}");
  }
  std::filesystem::path Store() const { return Folder() / "Plugin/Velmora/Conf/DistribuicaoDFeNSU.json"; }
};

TEST_F(CompanyFiles, CertificatePathFromTheDigitsOfCnpjAndRegistration) {
  struct Case {
    std::string cnpj, ie, expected;
  };
  const Case cases[] = {
      {"12.345.678/0001-95", "123.456.789.110", "12345678000195_123456789110/Cert/12345678000195.pfx"},
      {"12345678000195", "123456789110", "12345678000195_123456789110/Cert/12345678000195.pfx"},
      {"12345678000195", "", "12345678000195_ISENTO/Cert/12345678000195.pfx"},
      {"12345678000195", "ISENTO", "12345678000195_ISENTO/Cert/12345678000195.pfx"},
  };
  for (const auto& c : cases) {
    app::TOstrelModeloEmpresa empresa;
    empresa.NumDocumento = c.cnpj;
    empresa.InscricaoEstadual = c.ie;
    EXPECT_EQ(Folder() / "Plugin/Velmora/Conf/Empresas" / c.expected, app::CaminhoCertificado(empresa)) << c.cnpj;
  }
  EXPECT_EQ("", app::SomenteNumeros("ISENTO"));
}

TEST_F(CompanyFiles, NsuStoreKeepsOneMemberPerCompanyAndEnvironment) {
  EXPECT_EQ("", app::LerNSU("a", TNFCeAmbiente::taProducao));
  EXPECT_FALSE(std::filesystem::exists(Store()));

  app::GravarNSU("a", TNFCeAmbiente::taProducao, "000000000000100");
  app::GravarNSU("a", TNFCeAmbiente::taHomologacao, "000000000000007");
  app::GravarNSU("a", TNFCeAmbiente::taProducao, "000000000000123");
  app::GravarNSU("ação", TNFCeAmbiente::taProducao, "1");
  app::GravarNSU("t\tn\n\\n", TNFCeAmbiente::taHomologacao, "2");
  EXPECT_EQ("000000000000123", app::LerNSU("a", TNFCeAmbiente::taProducao));
  EXPECT_EQ("000000000000007", app::LerNSU("a", TNFCeAmbiente::taHomologacao));
  EXPECT_EQ("1", app::LerNSU("ação", TNFCeAmbiente::taProducao));
  EXPECT_EQ("\xEF\xBB\xBF{\"a_HOMOLOGACAO\":\"000000000000007\",\"a_PRODUCAO\":\"000000000000123\","
            "\"a\\u00e7\\u00e3o_PRODUCAO\":\"1\",\"t\\u0009n\\u000a\\\\n_HOMOLOGACAO\":\"2\"}",
            base::ReadFileBytes(Store()));
  // Written beside the file and renamed: nothing else is left in the folder.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Store().parent_path()), {}));
}

TEST_F(CompanyFiles, NsuStoreThatIsBlankIsReplacedAndOneThatDoesNotParseFailsUntouched) {
  std::filesystem::create_directories(Store().parent_path());
  std::ofstream(Store(), std::ios::binary) << "   \r\n";
  EXPECT_EQ("", app::LerNSU("a", TNFCeAmbiente::taProducao));
  app::GravarNSU("a", TNFCeAmbiente::taProducao, "5");
  EXPECT_EQ("5", app::LerNSU("a", TNFCeAmbiente::taProducao));

  // Cut short while another company's NSU was being written, or holding a number no
  // double holds: taken as empty, the next write would lose every other member.
  for (const std::string& cortado : {std::string("\xEF\xBB\xBF{\"b_PRODUCAO\":\"000000000000042\",\"a_PRODU"),
                                    std::string("{\"b_PRODUCAO\":1e309}")}) {
    std::ofstream(Store(), std::ios::binary) << cortado;
    for (const auto& uso : std::vector<std::function<void()>>{
             [] { app::LerNSU("a", TNFCeAmbiente::taProducao); },
             [] { app::GravarNSU("a", TNFCeAmbiente::taProducao, "6"); }}) {
      try {
        uso();
        ADD_FAILURE() << "a store that does not parse was taken as empty";
      } catch (const base::EInvalidCast&) {
        ADD_FAILURE() << "wrong failure";
      } catch (const base::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("O arquivo de NSU da distribuição de DF-e \"" + Store().string() +
                                             "\" está danificado"),
                  std::string::npos)
            << e.what();
      }
    }
    EXPECT_EQ(cortado, base::ReadFileBytes(Store()));
  }

  std::ofstream(Store(), std::ios::binary) << "[1]";
  EXPECT_THROW(app::LerNSU("a", TNFCeAmbiente::taProducao), base::EInvalidCast);
  EXPECT_THROW(app::GravarNSU("a", TNFCeAmbiente::taProducao, "6"), base::EInvalidCast);
  EXPECT_EQ("[1]", base::ReadFileBytes(Store()));
}

}  // namespace
