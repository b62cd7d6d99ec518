#pragma once
// The accounts (sale receipts) of a company in the master-data domain: include,
// change, find, list, block, cancel and delete them, have their fiscal document
// issued and mark them as integrated. Every request carries the NFS-e environment.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/models/conta.h"

using TVelmoraListaContas = base::OwningList<TVelmoraModeloConta>;

class TVelmoraClientBrasilConta : public TVelmoraClientPadrao,
                                  public TVelmoraFiltroEmissao<TVelmoraClientBrasilConta> {
 public:
  explicit TVelmoraClientBrasilConta(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}

  // Filters of the next List only (the emission dates among them); cleared after it,
  // also when it fails.
  TVelmoraClientBrasilConta& DataBloqueioInicio(base::TDateTime value);
  TVelmoraClientBrasilConta& DataBloqueioFim(base::TDateTime value);
  TVelmoraClientBrasilConta& DataAutorizacaoInicio(base::TDateTime value);
  TVelmoraClientBrasilConta& DataAutorizacaoFim(base::TDateTime value);
  TVelmoraClientBrasilConta& DataCancelamentoInicio(base::TDateTime value);
  TVelmoraClientBrasilConta& DataCancelamentoFim(base::TDateTime value);
  TVelmoraClientBrasilConta& Integrado(bool value);
  TVelmoraClientBrasilConta& AddSituacaoRP(TDFSituacaoRP value);      // once per value
  TVelmoraClientBrasilConta& AddNFSeSituacao(TDFSituacaoNota value);  // once per value
  TVelmoraClientBrasilConta& _Id(const std::string& value);
  // Queues: account ids for the next emission or integration by id (once per id),
  // and series-and-receipt references for the next integration by reference.
  TVelmoraClientBrasilConta& AddConta(double id_conta);
  TVelmoraClientBrasilConta& AddConta(const std::string& serie, const std::string& rp);

  // Incluir, Enviar and Alterar first set the account's environment to the NFS-e one
  // and, for a normal receipt, clear its cancellation reason and date.
  void Incluir(TVelmoraModeloConta& conta);
  void Enviar(TVelmoraModeloConta& conta) { Incluir(conta); }
  void Alterar(TVelmoraModeloConta& conta);
  std::unique_ptr<TVelmoraModeloConta> Find(const std::string& id);
  std::unique_ptr<TVelmoraModeloConta> Find(double id_conta);
  void Excluir(double id_conta);
  void Cancelar(double id_conta);
  void Bloquear(double id_conta, const std::string& motivo);
  // Issue the document of the account and of every id queued before it; the id queue
  // is emptied in every case.
  void Emitir(double id_conta) { Emissao(id_conta, "meNFSe"); }
  void EmitirNFCe(double id_conta) { Emissao(id_conta, "meNFCe"); }
  void EmitirNFe(double id_conta) { Emissao(id_conta, "meNFe"); }
  // One request for the queued ids, then one for the queued references; nothing
  // without either. A failure of the first keeps the references queued.
  void Integrar(bool integrado);
  TVelmoraListaContas List();
  TVelmoraListaContas List(base::TDateTime data_inicial, base::TDateTime data_final);
  TVelmoraListaContas ListarContasBloqueadas(base::TDateTime data_inicial, base::TDateTime data_final);
  TVelmoraListaContas ListarContasNFSe(base::TDateTime data_inicial, base::TDateTime data_final);
  TVelmoraListaContas ListarContasNFSeCanceladas(base::TDateTime data_inicial, base::TDateTime data_final);
  // The account's JSON text as Incluir would send it before its adjustment.
  std::string GerarJsonConta(const TVelmoraModeloConta& conta) const { return ObjectToJsonString(conta); }

 private:
  std::string ContaPath() const { return EmpresaPath("velmora_brasil/v1/empresa/%s/conta"); }
  TGBRequest& Prepare(const char* method, const std::string& path_suffix = {});
  void Ajustar(TVelmoraModeloConta& conta) const;
  void Emissao(double id_conta, const char* modelo);
  void ClearFilters();

  TVelmoraPeriodo bloqueio_, autorizacao_, cancelamento_;
  std::optional<bool> integrado_;
  std::vector<TDFSituacaoRP> situacao_rp_;
  std::vector<TDFSituacaoNota> nfse_situacao_;
  std::vector<double> contas_;
  base::OwningList<TVelmoraModeloContaId> contas_id_;
  std::string id_;
};
