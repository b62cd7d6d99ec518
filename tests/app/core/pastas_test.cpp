// The program's folders that an earlier version left to one account (0700): the
// owner's or root's next start or task sets every one of them right, not only those
// a write walks through, and a till user of the group then reads the NSU store and
// the company's certificate there; before that, the till user is told whose the
// folder is, its group and rights, and what to do.
#include "app/core/pastas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/certificado.h"
#include "app/core/components.h"
#include "app/core/nsu_store.h"
#include "app/core/startup.h"
#include "app/services/tarefa.h"
#include "base/files.h"
#include "support/outra_conta.h"
#include "tests/app/core/core_fixture.h"

namespace {

namespace fs = std::filesystem;
using app::TNFCeAmbiente;
using ::testing::StartsWith;

const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;

class PastasDeOutraVersao : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    WriteSettings(R"({"DatabaseDriver": "sqlite:local.db"})");
    auto banco = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "local.db"));
    banco->Connect();
    ASSERT_EQ(::chown(Folder().c_str(), kDono.uid, kLoja), 0);
    ASSERT_EQ(::chown((Folder() / "local.db").c_str(), kDono.uid, kLoja), 0);
    // Only its owner writes in the program's folder, or the start is refused.
    fs::permissions(Folder(), fs::perms(02755));
    fs::permissions(Folder() / "local.db", fs::perms(0660));
  }

  // What the till user sees: the company's certificate, when it is there for it,
  // and the NSU stored; or what it was told.
  std::string DoCaixa() const {
    return nfce_teste::ComoOutraConta(kCaixa, [&]() -> std::string {
      try {
        const auto pfx = app::LerCertificado(Certificado());
        const std::string nsu = app::LerNSU("empresa", TNFCeAmbiente::taHomologacao);
        return "NSU " + nsu + (pfx ? ", certificado " + *pfx : ", sem certificado");
      } catch (const std::exception& e) {
        return e.what();
      }
    });
  }
  fs::path Certificado() const { return Folder() / "Plugin/Velmora/Conf/Empresas/1_2/Cert/1.pfx"; }

  static unsigned Direitos(const fs::path& caminho) {
    struct stat st {};
    return ::lstat(caminho.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static uid_t Dono(const fs::path& caminho) {
    struct stat st {};
    return ::lstat(caminho.c_str(), &st) == 0 ? st.st_uid : 99999;
  }
};

TEST_F(PastasDeOutraVersao, TheOwnersOrRootsStartOrTaskSetsThemRightAndATillUserIsToldWhoseTheyAre) {
  const fs::path conf = Folder() / "Plugin/Velmora/Conf";
  struct Caso {
    const char* nome;
    nfce_teste::Conta deixou;
    std::function<void()> acerta;
  } casos[] = {
      {"left by the owner, which starts the program", kDono,
       [] {
         nfce_teste::ComoOutraConta(kDono, [] {
           return std::to_string(app::OstrelRun([] { return 0; }, [](const std::string&) {}));
         });
       }},
      {"left by root, which runs a task", kRoot,
       [] { app::TTarefaEmExecucao tarefa(app::TOstrelComponents::New()); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(Folder() / "Plugin");
    // As an earlier version left them: folders its account's alone, the NSU store
    // shared, the certificate its owner's.
    fs::create_directories(Certificado().parent_path());
    fs::create_directories(Folder() / "Plugin/Velmora/NFCe/Conf/Xml/empresa");
    std::ofstream(conf / "DistribuicaoDFeNSU.json") << R"({"empresa_HOMOLOGACAO":"000000000000042"})";
    std::ofstream(Certificado()) << "PFX";
    for (const auto& entrada : fs::recursive_directory_iterator(Folder() / "Plugin")) {
      ASSERT_EQ(::chown(entrada.path().c_str(), caso.deixou.uid, caso.deixou.gid), 0);
      fs::permissions(entrada.path(), fs::perms(entrada.is_directory() ? 0700 : 0600));
    }
    ASSERT_EQ(::chown((Folder() / "Plugin").c_str(), caso.deixou.uid, caso.deixou.gid), 0);
    fs::permissions(Folder() / "Plugin", fs::perms(0700));
    // The NSU store as the version before this one wrote it: the group's rights,
    // the group its account's own, as the folder did not keep the shop's.
    fs::permissions(conf / "DistribuicaoDFeNSU.json", fs::perms(0660));

    const std::string grupo = base::NomeDoGrupo(caso.deixou.gid), conta = base::NomeDaConta(caso.deixou.uid);
    // Root alone sets right what is root's.
    const std::string quem = caso.deixou.uid == 0 ? "root, " : conta + " ou como root, ";
    EXPECT_THAT(DoCaixa(), StartsWith("Não foi possível abrir a pasta \"" + (Folder() / "Plugin/Velmora").string() +
                                      "\": a pasta \"" + (Folder() / "Plugin").string() + "\" (dono " + conta +
                                      ", grupo " + grupo + ", permissões 0700) não deixa esta conta (" +
                                      base::NomeDaConta(kCaixa.uid) + ") entrar nela. Execute uma tarefa do programa como " +
                                      quem + "que a abre ao grupo "));

    caso.acerta();
    EXPECT_EQ(DoCaixa(), "NSU 000000000000042, certificado PFX");
    // Where every account replaces the files another wrote, the group may; in the
    // folders that hold the others' folders, each account's entries are its own.
    const std::pair<const char*, unsigned> pastas[] = {
        {"Plugin", 03770u},
        {"Plugin/Velmora", 03770u},
        {"Plugin/Velmora/Conf", 02770u},
        {"Plugin/Velmora/Conf/Empresas", 03770u},
        {"Plugin/Velmora/Conf/Empresas/1_2", 03770u},
        {"Plugin/Velmora/NFCe/Conf/Xml", 03770u},
        {"Plugin/Velmora/NFCe/Conf/Xml/empresa", 02770u}};
    for (const auto& [pasta, direitos] : pastas) {
      EXPECT_EQ(Direitos(Folder() / pasta), direitos) << pasta;
      EXPECT_EQ(Dono(Folder() / pasta), kDono.uid) << pasta;
    }
    EXPECT_EQ(Direitos(Certificado().parent_path()), 02750u);
    EXPECT_EQ(Direitos(Certificado()), 0640u);
  }
}

}  // namespace
