/*
 * Queues messages for the cloud service by inserting rows into the nfce_mensagemcloud table for
 * the DAO's company. Each public method picks an action name and passes a lambda that builds the
 * JSON text. Inserir calls that lambda only while binding the message parameter, after the row's
 * id, company, action and time are set. Every row starts with zero attempts.
 * NewOstrelDAOMensagemCloud returns the class behind the IOstrelDAOMensagemCloud interface.
 */
#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "app/queue/queue_messages.h"
#include "base/system.h"

namespace app {
namespace {

class TOstrelDAOMensagemCloud : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAOMensagemCloud> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  void IntegrarNotaEletronica(const TOstrelModeloNotaEletronica& nota) override {
    // The message carries its own freshly made GUID, and Inserir makes another one for the row id,
    // so the two ids differ.
    Inserir(kAcaoIntegrarNotaEletronica,
            [&] { return MensagemIntegrarNotaEletronica(nota, base::NewGuidText()); });
  }

  void AtualizarNumeracao(TNFCeAmbiente ambiente, const std::string& serie, std::int32_t numero,
                          const std::string& path_xml) override {
    Inserir(kAcaoAtualizarNumeracao, [&] {
      return MensagemAtualizarNumeracao(FIdEmpresa, ambiente, serie, numero, path_xml, base::Now());
    });
  }

 private:
  template <typename MakeMessage>
  void Inserir(const char* acao, MakeMessage mensagem) {
    const base::TDateTime data = base::Now();
    db::Query& q = Query();
    // The 3000.0 / 86400000.0 added below is 3000 of the 86,400,000 milliseconds in one day.
    q.SQL("insert into nfce_mensagemcloud (")
        .SQL("  Id, IdEmpresa, Action, Data, DataProximaExecucao, NumeroTentativas, Mensagem)")
        .SQL("values (:id, :idEmpresa, :action, :data, :dataProximaExecucao, 0, :mensagem)")
        .ParamAsString("id", base::NewGuidText())
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("action", acao)
        .ParamAsDateTime("data", data);
    // The consumer waits three seconds from a clock read after the row's time.
    q.ParamAsDateTime("dataProximaExecucao", base::Now() + 3000.0 / 86400000.0)
        .ParamAsString("mensagem", mensagem())
        .ExecSQL();
  }
};

}  // namespace

std::shared_ptr<IOstrelDAOMensagemCloud> NewOstrelDAOMensagemCloud(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOMensagemCloud>(std::move(components));
}

}  // namespace app
