// The program's files among the accounts of one till. The database's owner copies
// the company's certificate in, and every account of the shop's group prepares the
// emitter with it and signs; one that a till user cannot read is told as such,
// naming whose it is and what to do, and nothing is fetched from the cloud service
// over it. Whoever runs the program, with a server database and whatever the umask,
// no account outside the shop's group reads anything the program made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/core/nsu_store.h"
#include "app/core/schemas.h"
#include "app/core/startup.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "cloud/models/empresa.h"
#include "dfe/componente_nfe.h"
#include "support/espera_fifo.h"
#include "support/outra_conta.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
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
    // The sample note is read here, as root, and kept: an account the test runs as may
    // not reach the checkout, whose folders are not the shop's to open.
    NFCe(1);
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

// A till user of the group may make folders where the companies' folders are: it
// cannot move the owner's certificate folder away to put its own in its place, and
// one it made before the owner copied one in is never used by the owner, nor written
// over by its copy, nor given to it by root's next task; the till user still signs
// with the owner's certificate. The cloud service is asked for nothing.
TEST_F(Contas, ATillUsersCertificateNeverStandsInForTheOwners) {
  const std::filesystem::path arquivo = ArquivoCertificadoLocal(), cert = arquivo.parent_path();
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  const std::string assinou = "Certificado localizado automaticamente: " + arquivo.string() + ".\nassinada";
  const auto dono_de = [](const std::filesystem::path& caminho) {
    struct stat st {};
    return ::lstat(caminho.c_str(), &st) == 0 ? st.st_uid : 99999;
  };

  std::filesystem::remove_all(dir_.path() / "Plugin");
  ASSERT_EQ(Como(kDono, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
  for (const auto& mover : std::vector<std::function<void()>>{
           [&] { std::filesystem::rename(cert, cert.parent_path() / "Cert.velha"); },
           [&] { std::filesystem::rename(cert.parent_path(), cert.parent_path().parent_path() / "velha"); },
           [&] { std::filesystem::remove_all(cert); }})
    EXPECT_NE(Como(kCaixa, 077, mover), "ok");
  EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
  EXPECT_EQ(PrepararEAssinar(kDono), assinou);

  std::filesystem::remove_all(dir_.path() / "Plugin");
  ASSERT_EQ(Como(kCaixa, 077, [&] { app::CopiarCertificado(origem, arquivo); }), "ok");
  const std::string recusa = "A pasta \"" + cert.string() + "\" (dono " + base::NomeDaConta(kCaixa.uid) + ", grupo " +
                             base::NomeDoGrupo(kLoja) +
                             ", permissões 2750) guarda o certificado de uma empresa, mas foi criada por outra conta";
  EXPECT_THAT(PrepararEAssinar(kDono), StartsWith(recusa));
  EXPECT_THAT(Como(kDono, 077, [&] { app::CopiarCertificado(origem, arquivo); }), ::testing::HasSubstr(recusa));
  { const app::TTarefaEmExecucao tarefa(app::TOstrelComponents::New()); }
  EXPECT_EQ(dono_de(cert), kCaixa.uid);
  EXPECT_EQ(dono_de(arquivo), kCaixa.uid);
  EXPECT_THAT(PrepararEAssinar(kDono), StartsWith(recusa));
  EXPECT_THAT(PrepararEAssinar(kRoot), StartsWith(recusa));
  EXPECT_EQ(PrepararEAssinar(kCaixa), assinou);
  EXPECT_TRUE(nuvem_.Requests().empty());
}

// How `ls -l` shows a folder's or a file's rights: "drwxrws--T".
std::string Direitos(mode_t mode) {
  std::string texto = S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
  const char* letras = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) texto += (mode & (0400 >> i)) ? letras[i] : '-';
  if (mode & S_ISGID) texto[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) texto[9] = (mode & S_IXOTH) ? 't' : 'T';
  return texto;
}

// With a server database the program's folder is what the program's folders and
// files follow; the shop keeps it 2755 as its guide says, its owner's alone to write
// in, and the database in a folder of its own. The owner, a till user of the group
// and root each run the program (a start, a task, the company's certificate copied
// in or read, one fetched from the cloud service written, a note's XML, the NSU
// store, the day's log), under umask 077 and then 000: the till user writes in what
// the owner's start made, and an account outside the group lists and reads nothing
// of it. With NFCE_ARVORE set, the tree after the runs under umask 077 is printed,
// as `ls -l` shows it.
TEST_F(Contas, WithAServerDatabaseAnAccountOutsideTheGroupReadsNothingTheProgramMade) {
  const auto dados = dir_.path() / "dados";
  std::filesystem::create_directory(dados);
  std::filesystem::copy_file(dir_.path() / "local.db", dados / "local.db");
  for (const auto& p : {dados, dados / "local.db"}) ASSERT_EQ(::chown(p.c_str(), kDono.uid, kLoja), 0);
  std::filesystem::permissions(dados, std::filesystem::perms(02770));
  std::filesystem::permissions(dados / "local.db", std::filesystem::perms(0660));
  nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(dir_.path() / app::kSettingsFileName));
  settings["DatabaseDriver"] = dbtest::kSqliteOdbcDriver;
  settings["DatabaseAlias"] = (dados / "local.db").string();
  base::WriteFileAtomic(dir_.path() / app::kSettingsFileName, settings.dump());
  app::TOstrelResources::FreeInstance();
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(02755));
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));

  // One run of the program by the account: "ok", or what it was told.
  const auto rodar = [&](const nfce_teste::Conta& conta, mode_t umask, int numero) {
    std::string falha;
    const std::string resposta = Como(conta, umask, [&] {
      app::OstrelRun(
          [&] {
            auto hub = app::TOstrelComponents::New();
            hub->Log()->Log("linha de " + std::to_string(conta.uid));
            { const app::TTarefaEmExecucao tarefa(hub); }
            TVelmoraModeloInfoCertificado nuvem;
            nuvem.certificado = base::EncodeBase64(PfxLoja());
            nuvem.password = kSenha;
            app::TOstrelComponentsEmissorDUDe().Certificado(nuvem, kIdEmpresa);
            if (conta.uid == kDono.uid) app::CopiarCertificado(origem, ArquivoCertificadoLocal());
            app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao, *app::NewOstrelDAOFactory(hub), *hub);
            app::GravarXml(app::TOstrelResources::GetInstance().PathXmlNFCe(kIdEmpresa), Chave(numero) + "-nfe.xml",
                           NFCe(numero));
            app::GravarNSU(kIdEmpresa, TNFCeAmbiente::taHomologacao, std::to_string(numero));
            return 0;
          },
          [&](const std::string& mensagem) { falha = mensagem; });
      if (!falha.empty()) throw base::Exception(falha);
    });
    return resposta;
  };
  // Every folder and file the program made, as root finds them, none followed.
  const auto feitos = [&] {
    std::vector<std::filesystem::path> caminhos;
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) {
      caminhos.push_back(dir_.path() / pasta);
      for (const auto& entrada : std::filesystem::recursive_directory_iterator(dir_.path() / pasta))
        caminhos.push_back(entrada.path());
    }
    return caminhos;
  };

  for (const mode_t umask : {mode_t{077}, mode_t{000}}) {
    SCOPED_TRACE(umask);
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) std::filesystem::remove_all(dir_.path() / pasta);
    int numero = 0;
    for (const auto& conta : {kDono, kCaixa, kRoot}) EXPECT_EQ(rodar(conta, umask, ++numero), "ok") << conta.uid;

    const std::vector<std::filesystem::path> caminhos = feitos();
    EXPECT_GT(caminhos.size(), 200u);  // the schemas, a note of each run, the certificates, the log...
    std::string arvore;
    for (const auto& caminho : caminhos) {
      struct stat st {};
      ASSERT_EQ(::lstat(caminho.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07, 0u) << caminho;
      EXPECT_EQ(st.st_gid, kLoja) << caminho;
      arvore += Direitos(st.st_mode) + " " + base::NomeDaConta(st.st_uid) + " " + base::NomeDoGrupo(st.st_gid) + " " +
                caminho.lexically_relative(dir_.path()).string() + "\n";
    }
    if (umask == 077 && std::getenv("NFCE_ARVORE")) std::cout << arvore;
    EXPECT_EQ(nfce_teste::ComoOutraConta(nfce_teste::kNinguem,
                                         [&] {
                                           std::string lidos;
                                           for (const auto& caminho : caminhos) {
                                             const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK);
                                             if (fd < 0) continue;
                                             lidos += caminho.string() + "\n";
                                             ::close(fd);
                                           }
                                           return lidos;
                                         }),
              "");
  }
}

// The schema folder is the group's, and any member may leave anything at a schema's
// name there: a schema rewritten to pull, through a DTD beside it, a file only root
// reads into an entity; a FIFO; a link to that file; a schema that refuses every
// note; or no schema at all. Root's next transmission neither waits on it nor brings
// anything of the file into its message or the log, and goes as the program's own
// schemas say; the owner's next start puts the program's file back at the name.
TEST_F(Contas, WhatAMemberLeavesAtASchemaNameNeitherHoldsNorLeaksNorChangesATransmission) {
  const auto origem = dir_.path() / "escolhido.pfx";
  base::WriteFileAtomic(origem, PfxLoja(), std::filesystem::perms(0644));
  ASSERT_EQ(Como(kDono, 007,
                 [&] {
                   app::TOstrelResourcesEsquemas::Config();
                   app::CopiarCertificado(origem, ArquivoCertificadoLocal());
                 }),
            "ok");
  const auto segredo = dir_.path() / "segredo.txt";
  base::WriteFileAtomic(segredo, "segredo da raiz", std::filesystem::perms(0600));
  const auto esquemas = app::TOstrelResourcesEsquemas::PathEsquemas();
  const auto xsd = esquemas / "nfe_v4.00.xsd";
  const std::string original = base::ReadFileBytes(std::filesystem::path(NFCE_SCHEMA_DIR) / "nfe_v4.00.xsd");
  ASSERT_EQ(base::ReadFileBytes(xsd), original);

  const auto escrever = [](const std::filesystem::path& arquivo, const std::string& bytes) {
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string cabeca =
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" "
      "elementFormDefault=\"qualified\">";
  const struct Caso {
    const char* nome;
    std::function<void()> deixar;  // run by the member
  } casos[] = {
      {"a schema that pulls a root-only file through a DTD beside it",
       [&] {
         escrever(esquemas / "entidades.dtd", "<!ENTITY % conteudo SYSTEM \"file://" + segredo.string() +
                                                   "\"><!ENTITY segredo \"%conteudo;\">");
         escrever(xsd, "<?xml version=\"1.0\"?><!DOCTYPE xs:schema [<!ENTITY % externas SYSTEM \"entidades.dtd\"> "
                       "%externas;]>" +
                           cabeca + "<xs:element name=\"&segredo;\"/></xs:schema>");
       }},
      {"a FIFO renamed over the schema",
       [&] {
         const auto fifo = esquemas / "fifo";
         ::mkfifo(fifo.c_str(), 0660);
         std::filesystem::rename(fifo, xsd);
       }},
      {"a link to the root-only file",
       [&] {
         std::filesystem::remove(xsd);
         std::filesystem::create_symlink(segredo, xsd);
       }},
      {"a schema that refuses every note", [&] { escrever(xsd, cabeca + "<xs:element name=\"outra\"/></xs:schema>"); }},
      {"every schema removed",
       [&] {
         for (const auto& e : std::filesystem::directory_iterator(esquemas)) std::filesystem::remove(e.path());
       }},
  };
  int numero = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_EQ(Como(kCaixa, 007, caso.deixar), "ok");

    std::string mensagem;
    bool autorizada = false;
    const bool esperou = nfce_teste::EsperouPeloFifo(xsd, [&] {
      try {
        auto hub = app::TOstrelComponents::New();
        const auto emissor = app::PrepararEmissor(kIdEmpresa, TNFCeAmbiente::taHomologacao,
                                                  *app::NewOstrelDAOFactory(hub), *hub);
        const app::TOstrelRetornoTransmissao ret = emissor->Transmitir(NFCeSemAssinatura(++numero));
        autorizada = ret.Autorizada;
        mensagem = ret.Motivo;
      } catch (const std::exception& e) {
        mensagem = e.what();
      }
    });
    EXPECT_FALSE(esperou);
    EXPECT_TRUE(autorizada) << mensagem;
    EXPECT_THAT(mensagem + Logs(), Not(HasSubstr("segredo da raiz")));

    ASSERT_EQ(Como(kDono, 007, [] { app::TOstrelResourcesEsquemas::Config(); }), "ok");
    struct stat st {};
    ASSERT_EQ(::lstat(xsd.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Conteudo(xsd), original);
  }
}

}  // namespace
}  // namespace tarefas
