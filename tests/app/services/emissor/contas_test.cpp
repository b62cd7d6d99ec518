// The program's files among the accounts of one till. The database's owner copies
// the company's certificate in, and every account of the shop's group prepares the
// emitter with it and signs; one that a till user cannot read is told as such,
// naming whose it is and what to do, and nothing is fetched from the cloud service
// over it.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "dfe/componente_nfe.h"
#include "support/outra_conta.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr gid_t kLoja = 2000;
const nfce_teste::Conta kRoot{0, 0}, kDono{1000, 1000, {kLoja}}, kCaixa{1001, 1001, {kLoja}};

// The program's folder and the database are the owner's, shared with the shop's
// group; nothing the fixture made as root is left in it.
class Contas : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    ASSERT_EQ(::chown(dir_.path().c_str(), kDono.uid, kLoja), 0);
    ASSERT_EQ(::chown((dir_.path() / "local.db").c_str(), kDono.uid, kLoja), 0);
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0775));
    std::filesystem::permissions(dir_.path() / "local.db", std::filesystem::perms(0660));
  }

  // `corpo` as the account (root: in this process) under the umask: "ok", or what it
  // raised.
  static std::string Como(const nfce_teste::Conta& conta, mode_t umask, const std::function<void()>& corpo) {
    const auto rodar = [&] {
      const mode_t antes = ::umask(umask);
      std::string resposta = "ok";
      try {
        corpo();
      } catch (const std::exception& e) {
        resposta = e.what();
      }
      ::umask(antes);
      return resposta;
    };
    return conta.uid == 0 ? rodar() : nfce_teste::ComoOutraConta(conta, rodar);
  }

  // What the account's preparation of the emitter logged, each line followed by a
  // line break, and then "assinada" when it signed a note with the certificate it
  // installed (and the signature verifies), or what it raised.
  std::string PrepararEAssinar(const nfce_teste::Conta& conta) {
    const auto corpo = [&] {
      const mode_t antes = ::umask(077);
      std::string log;
      try {
        auto hub = app::TOstrelComponents::New();
        hub->Log()->OnLog([&](const std::string& linha) { log += linha + "\n"; });
        const auto emissor = app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao,
                                                  *app::NewOstrelDAOFactory(hub), *hub);
        const std::string assinada = emissor->DUDe().SSL().Assinar(NFCe(1), "NFe", "infNFe");
        log += app::AssinaturaNFeConfere(assinada) ? "assinada" : "assinatura que não confere";
      } catch (const std::exception& e) {
        log += e.what();
      }
      ::umask(antes);
      return log;
    };
    return conta.uid == 0 ? corpo() : nfce_teste::ComoOutraConta(conta, corpo);
  }
};

// Whatever the owner's umask, the certificate it copied in (as the window does) is
// read by a till user of the group, who signs with it; the cloud service is not
// asked for one.
TEST_F(Contas, AGroupMemberSignsWithTheCertificateTheOwnerCopiedIn) {
  const auto origem = dir_.path() / "escolhido.p12";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  for (const mode_t umask : {mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE(umask);
    std::filesystem::remove_all(dir_.path() / "Plugin");
    ASSERT_EQ(Como(kDono, umask, [&] { app::CopiarCertificado(origem, ArquivoCertificadoLocal()); }), "ok");
    EXPECT_EQ(PrepararEAssinar(kCaixa),
              "Certificado localizado automaticamente: " + ArquivoCertificadoLocal().string() + ".\nassinada");
  }
  EXPECT_TRUE(nuvem_.Requests().empty());
}

// A certificate that is there but that a till user cannot read (its folder left to
// the owner by an earlier version, or a file only its owner reads) is no missing
// one: the preparation says whose it is and what to do, logs no "não encontrado" and
// asks the cloud service for nothing. The owner's next preparation sets it right,
// and the till user signs then.
TEST_F(Contas, ACertificateAGroupMemberCannotReadIsToldAsSuchAndNothingIsFetched) {
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path();
  const std::string dono = base::NomeDaConta(kDono.uid), caixa = base::NomeDaConta(kCaixa.uid);
  struct Caso {
    const char* nome;
    gid_t grupo;
    mode_t pasta;
    std::string recusa;
  } casos[] = {
      {"its folder left to the owner", kDono.gid, 0700,
       "Não foi possível ler o certificado \"" + arquivo.string() + "\": a pasta \"" + cert.string() + "\" (dono " +
           dono + ", grupo " + base::NomeDoGrupo(kDono.gid) + ", permissões 0700) não deixa esta conta (" + caixa +
           ") entrar nela. "},
      {"a file only the owner reads", kLoja, 02750,
       "O certificado \"" + arquivo.string() + "\" está lá, mas esta conta (" + caixa + ") não pode lê-lo: ele (dono " +
           dono + ", grupo " + base::NomeDoGrupo(kLoja) + ", permissões 0600) não deixa. "},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(dir_.path() / "Plugin");
    ASSERT_EQ(Como(kDono, 077, [&] { app::CriarPastaDoPrograma(cert.parent_path()); }), "ok");
    std::filesystem::create_directory(cert);
    base::WriteFileAtomic(arquivo, PfxLoja(), std::filesystem::perms(0600));
    for (const auto& p : {cert, arquivo}) ASSERT_EQ(::chown(p.c_str(), kDono.uid, caso.grupo), 0);
    std::filesystem::permissions(cert, std::filesystem::perms(caso.pasta));
    std::filesystem::permissions(arquivo, std::filesystem::perms(0600));

    EXPECT_THAT(PrepararEAssinar(kCaixa),
                AllOf(StartsWith(caso.recusa), EndsWith(", que deixa o grupo " + base::NomeDoGrupo(kLoja) +
                                                        " (o da base de dados \"" +
                                                        (dir_.path() / "local.db").string() +
                                                        "\") ler o certificado.")));
    EXPECT_TRUE(nuvem_.Requests().empty());

    const std::string assinou = "Certificado localizado automaticamente: " + arquivo.string() + ".\nassinada";
    EXPECT_EQ(PrepararEAssinar(kDono), assinou);
    EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
    EXPECT_TRUE(nuvem_.Requests().empty());
  }
}

}  // namespace
}  // namespace tarefas
