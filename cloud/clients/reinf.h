#pragma once
// The EFD-Reinf domain of the cloud service: linked entities, period closings and
// reopenings, income statements, federal and social-security entries, entry
// summaries, transmissions with their events and the R-1000 record. Every request
// carries the EFD-Reinf environment and the token. Answers that may hold nothing give
// null (model or list) where the operation says so.
#include <memory>
#include <string>

#include "cloud/client_padrao.h"
#include "cloud/data_packet.h"
#include "cloud/models/reinf.h"

template <typename T>
using TVelmoraListaReinf = std::unique_ptr<base::OwningList<T>>;

class TVelmoraClientReinfBase : public TVelmoraClientPadrao {
 protected:
  TVelmoraClientReinfBase(TVelmoraClient& parent, const char* path_format)
      : TVelmoraClientPadrao(parent), path_format_(path_format) {}

  std::string BasePath() const { return EmpresaPath(path_format_); }
  // The request is prepared first, then the path is read, then the body is set.
  TGBRequest& Prepare(const char* method, const std::string& path_suffix = {});
  TGBRequest& Prepare(const char* method, const std::string& path_suffix, const TVelmoraModelo& body);
  // Sets model.id from the answer object's "id" ("" without it); an answer without
  // an object leaves it as it is.
  template <typename T>
  void ReadId(T& model) const {
    const auto json = OptionalResponseJson(TJsonValue::value_t::object);
    if (json.is_object()) model.id = AnswerId(json);
  }

 private:
  // The member "id" read as the models read text ({"$oid": ...} included).
  static std::string AnswerId(const TJsonValue& json);

  const char* path_format_;
};

class TVelmoraClientReinfEntidadeLigada : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfEntidadeLigada(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/entidadeLigada") {}
  // Filled in place from the answer object, when there is one.
  void Incluir(TVelmoraModeloReinfEntidadeLigada& entidade);
  std::unique_ptr<TVelmoraModeloReinfEntidadeLigada> Excluir(const std::string& numero_documento);
  std::unique_ptr<TVelmoraModeloReinfEntidadeLigada> Buscar(const std::string& numero_documento);
  TVelmoraListaReinf<TVelmoraModeloReinfEntidadeLigada> Listar();
  // Appends the entities to the packet, after the rows it holds; a packet without
  // fields gets its five first.
  void Listar(TVelmoraDataPacket& data_set);
};

// The closing and reopening of one series of events (R-2000, R-4000).
class TVelmoraClientReinfFechamentoReabertura : public TVelmoraClientReinfBase {
 public:
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Consulta(int ano, int mes);
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Fechamento(const TVelmoraModeloReinfTransmissaoEnvio& envio);
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Reabertura(const TVelmoraModeloReinfTransmissaoEnvio& envio);
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Fechamento(int ano, int mes);
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Reabertura(int ano, int mes);

 protected:
  TVelmoraClientReinfFechamentoReabertura(TVelmoraClient& parent, const char* serie)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s"), serie_(serie) {}

 private:
  std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> Post(const char* acao,
                                                             const TVelmoraModeloReinfTransmissaoEnvio& envio);
  const char* serie_;  // "R2000", "R4000"
};

class TVelmoraClientReinfFechamentoReaberturaR2000 : public TVelmoraClientReinfFechamentoReabertura {
 public:
  explicit TVelmoraClientReinfFechamentoReaberturaR2000(TVelmoraClient& parent)
      : TVelmoraClientReinfFechamentoReabertura(parent, "R2000") {}
};

class TVelmoraClientReinfFechamentoReaberturaR4000 : public TVelmoraClientReinfFechamentoReabertura {
 public:
  explicit TVelmoraClientReinfFechamentoReaberturaR4000(TVelmoraClient& parent)
      : TVelmoraClientReinfFechamentoReabertura(parent, "R4000") {}
};

class TVelmoraClientReinfInformeRendimento : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfInformeRendimento(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/informeRendimento") {}
  // Takes the id the service gave.
  void Gravar(TVelmoraModeloReinfInformeRendimento& informe);
  TVelmoraListaReinf<TVelmoraModeloReinfInformeRendimento> Listar();
};

// Federal and social-security entries: the same operations on their own paths.
template <typename Model>
class TVelmoraClientReinfLancamento : public TVelmoraClientReinfBase,
                                      public TVelmoraFiltroEmissao<TVelmoraClientReinfLancamento<Model>> {
 public:
  // The emission dates filter the next Listar only; cleared after it, also when it
  // fails.

  // Takes the id the service gave.
  void Gravar(Model& lancamento);
  void Excluir(const std::string& id);
  std::unique_ptr<Model> Buscar(const std::string& id);
  TVelmoraListaReinf<Model> Listar();

 protected:
  using TVelmoraClientReinfBase::TVelmoraClientReinfBase;
};

class TVelmoraClientReinfLancamentoFederal : public TVelmoraClientReinfLancamento<TVelmoraModeloReinfLancamentoFederal> {
 public:
  explicit TVelmoraClientReinfLancamentoFederal(TVelmoraClient& parent)
      : TVelmoraClientReinfLancamento(parent, "reinf/v1/empresa/%s/lancamentoFederal") {}
};

class TVelmoraClientReinfLancamentoPrevidenciario
    : public TVelmoraClientReinfLancamento<TVelmoraModeloReinfLancamentoPrevidenciario> {
 public:
  explicit TVelmoraClientReinfLancamentoPrevidenciario(TVelmoraClient& parent)
      : TVelmoraClientReinfLancamento(parent, "reinf/v1/empresa/%s/lancamentoPrevidenciario") {}
};

class TVelmoraClientReinfResumoLancamentos : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfResumoLancamentos(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/resumoLancamentos") {}
  // Both dates always go, a date of 0 as 1899-12-30.
  TVelmoraListaReinf<TVelmoraModeloReinfResumoLancamentos> Listar(base::TDateTime data_apuracao_inicio,
                                                                   base::TDateTime data_apuracao_fim);
};

class TVelmoraClientReinfTransmissao : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfTransmissao(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/transmissao") {}
  // The branch's document goes as a header when it holds more than blanks.
  std::unique_ptr<TVelmoraModeloReinfTransmissao> TransmitirPeriodo(const TVelmoraModeloReinfTransmissaoEnvio& envio,
                                                                    const std::string& filial_documento);
  std::unique_ptr<TVelmoraModeloReinfTransmissao> TransmitirPeriodo(int ano, int mes,
                                                                    const std::string& filial_documento);
  std::unique_ptr<TVelmoraModeloReinfTransmissao> Consultar(const std::string& id);
  TVelmoraListaReinf<TVelmoraModeloReinfTransmissao> Listar(base::TDateTime data_inicio, base::TDateTime data_fim);
  // The whole month.
  TVelmoraListaReinf<TVelmoraModeloReinfTransmissao> Listar(int ano, int mes);
  TVelmoraListaReinf<TVelmoraModeloReinfLancamentoFederal> LancamentosFederais(const std::string& id_transmissao,
                                                                                const std::string& id_evento);
  TVelmoraListaReinf<TVelmoraModeloReinfLancamentoPrevidenciario> LancamentosPrevidenciarios(
      const std::string& id_transmissao, const std::string& id_evento);
};

class TVelmoraClientReinfTransmissaoEvento : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfTransmissaoEvento(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/transmissaoEvento") {}
  std::unique_ptr<TVelmoraModeloReinfTransmissaoEvento> Consultar(const std::string& id_evento);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoEvento> Excluir(const std::string& id_evento);
  TVelmoraListaReinf<TVelmoraModeloReinfLancamentoFederal> LancamentosFederais(const std::string& id_evento);
  TVelmoraListaReinf<TVelmoraModeloReinfLancamentoPrevidenciario> LancamentosPrevidenciarios(
      const std::string& id_evento);
};

class TVelmoraClientReinfTransmissaoR1000 : public TVelmoraClientReinfBase {
 public:
  explicit TVelmoraClientReinfTransmissaoR1000(TVelmoraClient& parent)
      : TVelmoraClientReinfBase(parent, "reinf/v1/empresa/%s/transmissaoR1000") {}
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Incluir(const TVelmoraModeloReinfTransmissaoEnvio& envio);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Incluir(int ano, int mes);
  // The period goes in the path; no body.
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Excluir(const TVelmoraModeloReinfTransmissaoEnvio& envio);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Excluir(int ano, int mes);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Consultar(const std::string& id);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Consultar(int ano, int mes, bool periodo_exato);
  std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> Importar();
};

class TVelmoraClientReinf {
 public:
  explicit TVelmoraClientReinf(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientReinf();
  TVelmoraClientReinf(const TVelmoraClientReinf&) = delete;
  TVelmoraClientReinf& operator=(const TVelmoraClientReinf&) = delete;

  TVelmoraClientReinfEntidadeLigada& EntidadeLigada() { return VelmoraLazyClient(entidade_ligada_, parent_); }
  TVelmoraClientReinfFechamentoReaberturaR2000& FechamentoReaberturaR2000() {
    return VelmoraLazyClient(fechamento_r2000_, parent_);
  }
  TVelmoraClientReinfFechamentoReaberturaR4000& FechamentoReaberturaR4000() {
    return VelmoraLazyClient(fechamento_r4000_, parent_);
  }
  TVelmoraClientReinfInformeRendimento& InformeRendimento() { return VelmoraLazyClient(informe_rendimento_, parent_); }
  TVelmoraClientReinfLancamentoFederal& LancamentoFederal() { return VelmoraLazyClient(lancamento_federal_, parent_); }
  TVelmoraClientReinfLancamentoPrevidenciario& LancamentoPrevidenciario() {
    return VelmoraLazyClient(lancamento_previdenciario_, parent_);
  }
  TVelmoraClientReinfResumoLancamentos& ResumoLancamentos() { return VelmoraLazyClient(resumo_lancamentos_, parent_); }
  TVelmoraClientReinfTransmissao& Transmissao() { return VelmoraLazyClient(transmissao_, parent_); }
  TVelmoraClientReinfTransmissaoEvento& TransmissaoEvento() { return VelmoraLazyClient(transmissao_evento_, parent_); }
  TVelmoraClientReinfTransmissaoR1000& TransmissaoR1000() { return VelmoraLazyClient(transmissao_r1000_, parent_); }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientReinfEntidadeLigada> entidade_ligada_;
  std::unique_ptr<TVelmoraClientReinfFechamentoReaberturaR2000> fechamento_r2000_;
  std::unique_ptr<TVelmoraClientReinfFechamentoReaberturaR4000> fechamento_r4000_;
  std::unique_ptr<TVelmoraClientReinfInformeRendimento> informe_rendimento_;
  std::unique_ptr<TVelmoraClientReinfLancamentoFederal> lancamento_federal_;
  std::unique_ptr<TVelmoraClientReinfLancamentoPrevidenciario> lancamento_previdenciario_;
  std::unique_ptr<TVelmoraClientReinfResumoLancamentos> resumo_lancamentos_;
  std::unique_ptr<TVelmoraClientReinfTransmissao> transmissao_;
  std::unique_ptr<TVelmoraClientReinfTransmissaoEvento> transmissao_evento_;
  std::unique_ptr<TVelmoraClientReinfTransmissaoR1000> transmissao_r1000_;
};
