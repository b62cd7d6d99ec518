// A local database that cannot take a write (its disk full) in the middle of a task
// over many notes: the database's failure, not each note's. The run ends at the first
// note with one message in the user's words, and nothing after it is attempted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/importar_notas_erp.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::HasSubstr;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);
constexpr int kNotas = 5;

class BancoCheio : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    erp_ = AbrirBancoErp();
    for (int i = 1; i <= kNotas; ++i) InserirVenda(*erp_, Chave(i, 1), i, kDia + 0.5, ProcNFe(NFCe(i, 1)));
    servico_ = app::NewOstrelServiceImportarNotasERP();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia);
  }

  // The files of the company's XML folder.
  std::vector<std::string> ArquivosXml() const {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& arquivo : std::filesystem::directory_iterator(PastaXml(), ec))
      nomes.push_back(arquivo.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  std::shared_ptr<db::Connection> erp_;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> servico_;
};

// The ERP import over five notes with the local database full (its connection held
// to the pages the file has, as a full disk holds it): the first note's record is
// refused, and the run ends there, once, saying that the database is full and what to
// do. Only that note's XML file was written, before its record was tried; it is the
// ERP's authorised XML under its own name, which the next run writes again. Once
// there is room, the next run imports every note.
TEST_F(BancoCheio, TheErpImportEndsAtTheFirstNoteWithOneMessage) {
  auto conexao = hub_->Connection()->Connection();
  conexao->Open({"pragma max_page_count = 1", {}});
  const std::string banco = app::TOstrelResources::GetInstance().DatabaseParams().file;

  std::string erro;
  try {
    servico_->Importar();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "Tarefa interrompida na nota 1: O banco de dados \"" + banco +
                      "\" está cheio: não há mais espaço para gravar nele (o disco onde ele fica está cheio, ou o banco "
                      "chegou ao tamanho máximo). Libere espaço nesse disco e tente de novo. (database or disk is full) "
                      "As notas seguintes não foram processadas.");
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), erro);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.find("database or disk is full") != l.npos; }),
            1)
      << Log();
  EXPECT_FALSE(RegistrouParte("Erro ao importar a nota")) << Log();
  EXPECT_FALSE(RegistrouParte("Nota 2 (")) << Log();
  EXPECT_FALSE(Registrou("Importação concluída."));
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 0);
  EXPECT_EQ(ArquivosXml(), std::vector<std::string>{"serie_1_rp_" + Chave(1, 1).substr(35, 8) + "_numero_1_chave_" +
                                                    Chave(1, 1) + "-nfe.xml"});

  // Room again (a new connection has no such limit): nothing was lost.
  conexao->Disconnect();
  log_.clear();
  servico_->Importar();
  EXPECT_TRUE(Registrou("Importação concluída.")) << Log();
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), kNotas);
  EXPECT_EQ(ArquivosXml().size(), static_cast<std::size_t>(kNotas));
}

}  // namespace
}  // namespace tarefas
