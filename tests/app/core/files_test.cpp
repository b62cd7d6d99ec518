#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "app/core/certificado.h"
#include "app/core/nsu_store.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/pastas.h"
#include "core_fixture.h"
#include "support/outra_conta.h"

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
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Plugin"));  // reading makes nothing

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

// A store of many members, up to its bound, is read and written whole at every
// company chosen; a name that came twice keeps its first place and its last value.
TEST_F(CompanyFiles, NsuStoreOfManyMembersIsReadAndKeptWhole) {
  std::filesystem::create_directories(Store().parent_path());
  constexpr int kMembros = 45000;
  std::string texto = "{\"a_PRODUCAO\":\"1\"";
  for (int i = 0; i < kMembros; ++i)
    texto += ",\"m" + std::to_string(i) + "_PRODUCAO\":\"" + (i % 1000 == 4 ? std::to_string(i) : "") + "\"";
  texto += ",\"a_PRODUCAO\":\"2\"}";
  ASSERT_LT(texto.size(), std::size_t{1024 * 1024});
  std::ofstream(Store(), std::ios::binary) << texto;
  EXPECT_EQ("2", app::LerNSU("a", TNFCeAmbiente::taProducao));
  EXPECT_EQ("44004", app::LerNSU("m44004", TNFCeAmbiente::taProducao));
  app::GravarNSU("m5", TNFCeAmbiente::taProducao, "6");
  const auto guardado = app::CarregarNSU();
  EXPECT_EQ(guardado.size(), std::size_t{kMembros + 1});
  EXPECT_EQ(guardado.begin().key(), "a_PRODUCAO");
  EXPECT_EQ(guardado.back(), "6");
  EXPECT_EQ("4", app::LerNSU("m4", TNFCeAmbiente::taProducao));
}

TEST_F(CompanyFiles, NsuStoreThatIsBlankIsReplacedAndOneThatDoesNotParseFailsUntouched) {
  std::filesystem::create_directories(Store().parent_path());
  std::ofstream(Store(), std::ios::binary) << "   \r\n";
  EXPECT_EQ("", app::LerNSU("a", TNFCeAmbiente::taProducao));
  app::GravarNSU("a", TNFCeAmbiente::taProducao, "5");
  EXPECT_EQ("5", app::LerNSU("a", TNFCeAmbiente::taProducao));

  // Cut short while another company's NSU was being written, holding a number no
  // double holds, a NUL byte, or nesting no store has: taken as empty, the next write
  // would lose every other member. The byte named is the file's, whatever its
  // encoding.
  const auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) (out += c) += '\0';
    return out;
  };
  const struct Caso {
    const char* nome;
    std::string bytes;
    std::string causa;
  } casos[] = {
      {"cut short, with a byte-order mark", "\xEF\xBB\xBF{\"b_PRODUCAO\":\"000000000000042\",\"a_PRODU",
       "o texto não é um JSON válido (byte 44)"},
      {"a comma too many, with a byte-order mark", "\xEF\xBB\xBF{\"a_PRODUCAO\":\"1\",,\"b_PRODUCAO\":\"2\"}",
       "o texto não é um JSON válido (byte 22)"},
      {"a comma too many, in UTF-16", utf16("{\"a\":\"1\",,}"), "o texto não é um JSON válido (byte 21)"},
      {"a comma too many after a Windows-1252 byte", "{\"a\xE7\":\"1\",,}", "o texto não é um JSON válido (byte 11)"},
      {"a number no double holds", "{\"b_PRODUCAO\":1e309}", "o texto não é um JSON válido (byte 19)"},
      {"a NUL byte after the object", std::string("\xEF\xBB\xBF{\"a_PRODUCAO\":\"1\"}") + '\0',
       "o texto não é um JSON válido (byte 22)"},
      {"nested past the bound", "{\"a_PRODUCAO\":\"1\",\"b\":" + std::string(100, '[') + std::string(100, ']') + "}",
       "o texto aninha mais de 100 níveis de arrays e objetos"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::ofstream(Store(), std::ios::binary) << caso.bytes;
    for (const auto& uso : std::vector<std::function<void()>>{
             [] { app::LerNSU("a", TNFCeAmbiente::taProducao); },
             [] { app::GravarNSU("a", TNFCeAmbiente::taProducao, "6"); }}) {
      try {
        uso();
        ADD_FAILURE() << "a store that does not parse was taken as empty";
      } catch (const base::EInvalidCast&) {
        ADD_FAILURE() << "wrong failure";
      } catch (const base::Exception& e) {
        EXPECT_EQ(e.what(), "O arquivo de NSU da distribuição de DF-e \"" + Store().string() + "\" está danificado: " +
                                caso.causa +
                                ". Nada foi gravado nele. Restaure-o de uma cópia de segurança e tente de novo.");
      }
    }
    EXPECT_EQ(caso.bytes, base::ReadFileBytes(Store()));
  }

  std::ofstream(Store(), std::ios::binary) << "[1]";
  EXPECT_THROW(app::LerNSU("a", TNFCeAmbiente::taProducao), base::EInvalidCast);
  EXPECT_THROW(app::GravarNSU("a", TNFCeAmbiente::taProducao, "6"), base::EInvalidCast);
  EXPECT_EQ("[1]", base::ReadFileBytes(Store()));
}

// What stands at the store's name and is not the store is neither read nor written:
// a link (to root's settings, say: merged into the store, every account of the shop
// would read it back), or a file larger than any store, which would be read whole at
// every company choice. Each is told naming the file; nothing is written.
TEST_F(CompanyFiles, NsuStoreThatIsALinkOrTooLargeIsRefusedAndLeftAsItIs) {
  const std::filesystem::path segredo = Folder() / "segredo.json";
  base::WriteFileAtomic(segredo, "{\"DatabasePassword\":\"de root\"}", std::filesystem::perms(0600));
  const std::string grande = "{\"a_PRODUCAO\":\"1\"}" + std::string(1024 * 1024 - 18, ' ');
  struct Caso {
    const char* nome;
    std::function<void()> plantar;
    std::string mensagem;
  } casos[] = {
      {"a link", [&] { std::filesystem::create_symlink(segredo, Store()); },
       " é um link simbólico, e o programa não segue links nas suas pastas: ele não foi lido, e nada foi gravado "
       "nele. Apague o link; o programa cria o arquivo de novo."},
      {"a link to nothing", [&] { std::filesystem::create_symlink(Folder() / "nada.json", Store()); },
       " é um link simbólico, e o programa não segue links nas suas pastas: ele não foi lido, e nada foi gravado "
       "nele. Apague o link; o programa cria o arquivo de novo."},
      {"one byte over the bound", [&] { std::ofstream(Store(), std::ios::binary) << grande << ' '; },
       " tem 1048577 bytes, e o programa não lê um arquivo de NSU de mais de 1 MB (1048576 bytes): este não é o "
       "arquivo de NSU do programa. Nada foi gravado nele. Restaure-o de uma cópia de segurança, ou mova-o para "
       "outro lugar e o programa cria o arquivo de novo."},
  };
  std::filesystem::create_directories(Store().parent_path());
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove(Store());
    caso.plantar();
    struct stat antes {};
    ASSERT_EQ(::lstat(Store().c_str(), &antes), 0);
    for (const auto& uso : std::vector<std::function<void()>>{
             [] { app::LerNSU("a", TNFCeAmbiente::taProducao); },
             [] { app::GravarNSU("a", TNFCeAmbiente::taProducao, "6"); }}) {
      try {
        uso();
        ADD_FAILURE() << "taken as the store";
      } catch (const base::Exception& e) {
        EXPECT_EQ(e.what(), "O arquivo de NSU da distribuição de DF-e \"" + Store().string() + "\"" + caso.mensagem);
      }
    }
    struct stat depois {};
    ASSERT_EQ(::lstat(Store().c_str(), &depois), 0);
    EXPECT_EQ(depois.st_ino, antes.st_ino);
    EXPECT_EQ(depois.st_size, antes.st_size);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Store().parent_path()), {}));
  }
  EXPECT_EQ(base::ReadFileBytes(segredo), "{\"DatabasePassword\":\"de root\"}");

  // A store of the bound itself is the store.
  std::filesystem::remove(Store());
  std::ofstream(Store(), std::ios::binary) << grande;
  ASSERT_EQ(std::filesystem::file_size(Store()), 1024u * 1024u);
  EXPECT_EQ("1", app::LerNSU("a", TNFCeAmbiente::taProducao));
}

// A store in the program's own form of `tamanho` bytes, its byte-order mark included:
// `primeiro`, then other companies' members, the last one's NSU as long as it takes.
std::string StoreOfSize(std::size_t tamanho, const std::string& primeiro) {
  std::string texto = "\xEF\xBB\xBF{" + primeiro;
  for (int i = 0; texto.size() + 64 < tamanho; ++i) texto += ",\"m" + std::to_string(i) + "_PRODUCAO\":\"000000000000001\"";
  texto += ",\"z_PRODUCAO\":\"";
  return texto + std::string(tamanho - texto.size() - 2, '7') + "\"}";
}

// A write never leaves the store larger than a read takes: every read and write after
// it would refuse the store. It is refused as a read would, naming the file and what it
// would have grown to, and the store is left as it was; up to the bound it is written.
TEST_F(CompanyFiles, NsuWriteThatWouldPassTheReadsBoundIsRefusedAndLeavesTheStore) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string a5 = "\"a_PRODUCAO\":\"000000000000005\"";
  const struct Caso {
    const char* nome;
    std::string store;
    const char* empresa;
    std::size_t escrito;  // 0: refused
  } casos[] = {
      {"the same member again, at the bound", StoreOfSize(kMiB, a5), "a", kMiB},
      {"a new member past the bound", StoreOfSize(kMiB, a5), "b", kMiB + 31},
      {"non-ASCII escaped past the bound", StoreOfSize(kMiB - 2, "\"a\xC3\xA7_PRODUCAO\":\"1\"," + a5), "a",
       kMiB + 2},
  };
  std::filesystem::create_directories(Store().parent_path());
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::ofstream(Store(), std::ios::binary | std::ios::trunc) << caso.store;
    struct stat antes {};
    ASSERT_EQ(::lstat(Store().c_str(), &antes), 0);
    const std::string chave = std::string(caso.empresa) + "_PRODUCAO";
    try {
      app::GravarNSU(caso.empresa, TNFCeAmbiente::taProducao, "000000000000006");
      EXPECT_EQ(caso.escrito, kMiB);
      EXPECT_EQ(std::filesystem::file_size(Store()), caso.escrito);
      EXPECT_EQ("000000000000006", app::LerNSU(caso.empresa, TNFCeAmbiente::taProducao));
    } catch (const base::Exception& e) {
      EXPECT_GT(caso.escrito, kMiB);
      EXPECT_EQ(e.what(), "O arquivo de NSU da distribuição de DF-e \"" + Store().string() + "\" passaria a ter " +
                              std::to_string(caso.escrito) + " bytes com o NSU de \"" + chave +
                              "\", e o programa não lê um arquivo de NSU de mais de 1 MB (1048576 bytes): o NSU não "
                              "foi gravado, e o arquivo ficou como estava. Restaure-o de uma cópia de segurança, ou "
                              "mova-o para outro lugar e o programa cria o arquivo de novo.");
      struct stat depois {};
      ASSERT_EQ(::lstat(Store().c_str(), &depois), 0);
      EXPECT_EQ(depois.st_ino, antes.st_ino);
      EXPECT_EQ(caso.store, base::ReadFileBytes(Store()));
      EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Store().parent_path()), {}));
    }
  }
}

// A store in a folder this account may not enter (left its owner's alone by an
// earlier version) is told naming the folder, its owner, group and rights, and
// whose it is to set it right, at every read.
TEST_F(CompanyFiles, AStoreThisAccountMayNotReachIsToldNamingTheFolderItsOwnerAndRights) {
  ASSERT_TRUE(nfce_teste::PodeTrocarDeConta()) << "run as root: the reader is another account";
  const gid_t kLoja = nfce_teste::ContasDaLoja().grupo;
  const nfce_teste::Conta dono = nfce_teste::ContasDaLoja().dono, caixa = nfce_teste::ContasDaLoja().caixa;
  app::TOstrelResources::GetInstance();  // read here, before the other account runs
  std::filesystem::permissions(Folder(), std::filesystem::perms(0755));
  for (const auto* parte : {"Plugin", "Plugin/Velmora"}) {
    std::filesystem::create_directory(Folder() / parte);
    std::filesystem::permissions(Folder() / parte, std::filesystem::perms(0755));
  }
  const auto conf = Store().parent_path();
  std::filesystem::create_directory(conf);
  std::ofstream(Store()) << "{\"a_PRODUCAO\":\"7\"}";
  ASSERT_EQ(::chown(conf.c_str(), dono.uid, kLoja), 0);
  ASSERT_EQ(::chown(Store().c_str(), dono.uid, kLoja), 0);
  std::filesystem::permissions(conf, std::filesystem::perms(0700), std::filesystem::perm_options::replace);

  const std::string visto = nfce_teste::ComoOutraConta(caixa, [] {
    try {
      return "lido: " + app::LerNSU("a", TNFCeAmbiente::taProducao);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  EXPECT_THAT(visto, ::testing::StartsWith("Não foi possível ler o arquivo \"" + Store().string() + "\": a pasta \"" +
                                           conf.string() + "\" (dono " + base::NomeDaConta(dono.uid) + ", grupo " +
                                           base::NomeDoGrupo(kLoja) + ", permissões 0700) não deixa esta conta (" +
                                           base::NomeDaConta(caixa.uid) + ") entrar nela. "));
  EXPECT_EQ(std::filesystem::status(conf).permissions(), std::filesystem::perms(0700));  // a read changes nothing
  EXPECT_EQ("7", app::LerNSU("a", TNFCeAmbiente::taProducao));
}

}  // namespace
