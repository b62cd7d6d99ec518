// A file a task cannot write ends its run with a message that says what fixes it, for
// the account that reads it. Here the advice is followed as the message gives it (a
// command run as printed, exactly), and the task is run again, as the window runs it:
// it works, and the note whose file could not be written has it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/services/importar_notas_erp.h"
#include "app/services/transmitir_contingencia.h"
#include "support/montagem.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

enum class Tarefa { Contingencia, ERP };
// What stops the task's file: a link at its name, its folder immutable, its disk read-only.
enum class Falha { Link, Imutavel, SomenteLeitura };

class ConselhoSeguido : public Tarefas, public ::testing::WithParamInterface<Falha> {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    erp_ = AbrirBancoErp();
    contingencia_ = app::NewOstrelServiceTransmitirContingencia();
    contingencia_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
    erp_servico_ = app::NewOstrelServiceImportarNotasERP();
    erp_servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia);
  }
  void TearDown() override {
    // A folder left immutable by a failed test could not be removed.
    std::system(("chattr -i " + PastaXml().string() + " 2>/dev/null").c_str());
    montagem_.reset();
    Tarefas::TearDown();
  }

  // Notes 1 and 2 of the task, pending: the contingency's authorised at SEFAZ, the
  // ERP's sales not in the local database.
  void Preparar(Tarefa tarefa) {
    for (int i = 1; i <= 2; ++i) {
      if (tarefa == Tarefa::ERP) {
        InserirVenda(*erp_, Chave(i, 1), i, kDia + 0.5, ProcNFe(NFCe(i, 1)));
        continue;
      }
      InserirNota({.numero = i});
      GuardarXml(Chave(i), NFCeAssinada(i));
      sefaz_->RegistrarNota(NFCeAssinada(i), 100);
    }
  }
  // The task as the window runs it: the count, and on a count the run. What it
  // raised; empty when it ended well.
  std::string Executar(Tarefa tarefa) {
    try {
      if (tarefa == Tarefa::ERP) {
        if (erp_servico_->Comparar() > 0) erp_servico_->Importar();
      } else if (contingencia_->CarregarPendentes() > 0) {
        contingencia_->Executar();
      }
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // The file of note i: its name, and whether it holds the note authorised.
  std::filesystem::path Arquivo(Tarefa tarefa, int i) const {
    const std::string chave = tarefa == Tarefa::ERP ? Chave(i, 1) : Chave(i);
    return PastaXml() / ("serie_1_rp_" + chave.substr(35, 8) + "_numero_" + std::to_string(i) + "_chave_" + chave +
                         "-nfe.xml");
  }
  bool Autorizada(Tarefa tarefa, int i) {
    const std::string chave = tarefa == Tarefa::ERP ? Chave(i, 1) : Chave(i);
    const auto linha = Linha(chave);
    const std::string bytes = Conteudo(Arquivo(tarefa, i));
    return !linha->Eof() && linha->FieldByName("Situacao").AsString() == "AUTORIZADA" &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(Arquivo(tarefa, i))) &&
           bytes.find("<chNFe>" + chave + "</chNFe>") != std::string::npos &&
           bytes.find("<cStat>100</cStat>") != std::string::npos;
  }

  // The command the message gives between the parentheses that begin with `inicio`.
  static std::string Comando(const std::string& mensagem, const std::string& inicio) {
    const std::size_t de = mensagem.find("(" + inicio);
    if (de == std::string::npos) return {};
    return mensagem.substr(de + 1, mensagem.find(')', de) - de - 1);
  }

  std::shared_ptr<db::Connection> erp_;
  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> contingencia_;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> erp_servico_;
  std::unique_ptr<nfce_teste::Montagem> montagem_;
};

TEST_P(ConselhoSeguido, TheAdviceFollowedAsGivenLetsTheTaskWork) {
  const std::string pasta = PastaXml().string();
  const std::string alvo = (dir_.path() / "alvo.xml").string();
  struct Caso {
    Tarefa tarefa;
    std::function<bool()> estragar;  // false: this machine cannot make the fault
    std::string mensagem;            // what ends the first run, between its frame's words
    std::function<void(const std::string&)> seguir;
  };
  const auto caso = [&]() -> Caso {
    switch (GetParam()) {
      case Falha::Link:
        return {Tarefa::Contingencia,
                [&] {
                  base::WriteFileAtomic(alvo, "de outro");
                  std::filesystem::create_directories(PastaXml());
                  std::filesystem::create_symlink(alvo, Arquivo(Tarefa::Contingencia, 1));
                  return true;
                },
                "Não foi possível gravar o arquivo \"" + Arquivo(Tarefa::Contingencia, 1).string() +
                    "\": há ali um link simbólico, e o programa não segue nem substitui links nas suas pastas. Apague "
                    "o link; o programa cria o arquivo de novo.",
                [&](const std::string&) { std::filesystem::remove(Arquivo(Tarefa::Contingencia, 1)); }};
      case Falha::Imutavel:
        return {Tarefa::Contingencia,
                [&] {
                  std::filesystem::create_directories(PastaXml());
                  return std::system(("chattr +i " + pasta + " 2>/dev/null").c_str()) == 0;
                },
                "Não foi possível gravar na pasta \"" + pasta +
                    "\": ela está marcada como imutável (atributo i do chattr), o que impede gravar nela a qualquer "
                    "conta, root também, quaisquer que sejam as permissões (erro do sistema EPERM). Tire o atributo "
                    "(chattr -i \"" +
                    pasta + "\") e tente de novo.",
                [&](const std::string& mensagem) {
                  EXPECT_EQ(std::system(Comando(mensagem, "chattr ").c_str()), 0) << Comando(mensagem, "chattr ");
                }};
      case Falha::SomenteLeitura:
        return {Tarefa::ERP,
                [&] {
                  montagem_ = nfce_teste::Montagem::Tmpfs(PastaXml().parent_path(), "size=1m,mode=0755", true);
                  return montagem_ != nullptr;
                },
                "Não foi possível criar a pasta \"" + pasta +
                    "\": o disco é somente de leitura (erro do sistema EROFS). Monte o disco de novo com gravação "
                    "(mount -o remount,rw \"" +
                    PastaXml().parent_path().string() +
                    "\") e tente de novo; se ele não voltar a aceitar gravação, verifique o disco.",
                [&](const std::string& mensagem) {
                  EXPECT_EQ(std::system(Comando(mensagem, "mount ").c_str()), 0) << Comando(mensagem, "mount ");
                }};
    }
    return {};
  }();
  Preparar(caso.tarefa);
  if (!caso.estragar()) GTEST_SKIP() << "this machine cannot make the fault here";
  const std::string erro = Executar(caso.tarefa);
  EXPECT_EQ(erro, "Tarefa interrompida na nota 1: " + caso.mensagem + " As notas seguintes não foram processadas.")
      << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), erro);

  caso.seguir(erro);
  log_.clear();
  EXPECT_EQ(Executar(caso.tarefa), "") << Log();
  for (int i = 1; i <= 2; ++i) EXPECT_TRUE(Autorizada(caso.tarefa, i)) << "note " << i << "\n" << Log();
  // Nothing is left waiting for a later run, and the link's target is as it was.
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica_content where chaveEletronica not like '2%'"), 0);
  if (std::filesystem::exists(alvo)) {
    EXPECT_EQ(Conteudo(alvo), "de outro");
  }
}

std::string NomeFalha(const ::testing::TestParamInfo<Falha>& info) {
  const char* nomes[] = {"Link", "Imutavel", "SomenteLeitura"};
  return nomes[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Arquivos, ConselhoSeguido,
                         ::testing::Values(Falha::Link, Falha::Imutavel, Falha::SomenteLeitura), NomeFalha);

}  // namespace
}  // namespace tarefas
