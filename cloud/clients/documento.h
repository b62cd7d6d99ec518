#pragma once
// What the NFC-e and NF-e domains (and, for series, the NFS-e domain) share: the
// note client with its "app" header, one-shot list filters and integration queue,
// the account client and the series client. Each domain gives its paths, its
// environment and the model it marks on the notes it returns.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/data_packet.h"
#include "cloud/models/conta.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/models/nota_fiscal.h"

using TVelmoraListaNotas = base::OwningList<TVelmoraModeloNotaEletronica>;

// Issued notes, of a domain or received from suppliers, listed by period.
inline constexpr TVelmoraNomeLista kListaDeNotas{"notas", "as", true};

// The dataset form of a list of issued notes (NFC-e and NF-e alike).
TVelmoraDataPacket NotasDataPacket(const TVelmoraListaNotas& notas);

// The one-shot filters of an issued-note list, the same for the NFC-e and NF-e note
// clients and the product facade that hands them on: each list sends those set and
// then forgets them all.
struct TVelmoraFiltroNotas {
  std::string id;
  TVelmoraPeriodo emissao, cancelamento;
  std::optional<bool> integrado, devolucao;
  std::vector<TDFSituacaoNota> situacao;  // each value once, in the order added

  // In this order: "dataEmissaoInicio", "dataEmissaoFim", "dataCancelamentoInicio",
  // "dataCancelamentoFim", "_id", "integrado", "devolucao", "situacao".
  void AddQuery(TGBRequest& request) const;
};

// The fluent setters of those filters (all but Devolucao, which not every list
// takes), for a client that keeps them in FiltroNotas() and befriends this class.
template <typename Self>
class TVelmoraFiltroNotasSetters {
 public:
  Self& Id(const std::string& value) {
    Filtro().id = value;
    return Me();
  }
  Self& DataEmissaoInicio(base::TDateTime value) {
    Filtro().emissao.inicio = value;
    return Me();
  }
  Self& DataEmissaoFim(base::TDateTime value) {
    Filtro().emissao.fim = value;
    return Me();
  }
  Self& DataCancelamentoInicio(base::TDateTime value) {
    Filtro().cancelamento.inicio = value;
    return Me();
  }
  Self& DataCancelamentoFim(base::TDateTime value) {
    Filtro().cancelamento.fim = value;
    return Me();
  }
  Self& Integrado(bool value) {
    Filtro().integrado = value;
    return Me();
  }
  Self& AddSituacao(TDFSituacaoNota value) {  // once per value
    AddOnce(Filtro().situacao, value);
    return Me();
  }

 protected:
  ~TVelmoraFiltroNotasSetters() = default;

 private:
  Self& Me() { return static_cast<Self&>(*this); }
  TVelmoraFiltroNotas& Filtro() { return Me().FiltroNotas(); }
};

class TVelmoraClientNotaFiscalBase : public TVelmoraClientPadrao {
 public:
  std::unique_ptr<TVelmoraModeloNotaEletronica> Cancelar(const std::string& chave, const std::string& justificativa);
  // Sends nothing without keys; the key list is emptied in every case.
  void Integrar(bool integrado);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarPorRP(const std::string& rp, const std::string& serie);
  std::unique_ptr<TPluginModeloArquivo> ArquivoEnvLot(const std::string& rp, const std::string& serie);
  // Notes in error issued from one month ago to today; the filters are not used.
  TVelmoraListaNotas NotasComErro();
  TVelmoraDataPacket NotasComErroOle();
  std::unique_ptr<TPluginModeloArquivo> Danfe(const std::string& chave);
  std::unique_ptr<TPluginModeloArquivo> XmlDestinatario(const std::string& chave);
  void XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as);
  void EnviarEmail(const TVelmoraModeloEmail& email);
  void EnviarEmail(const std::string& chave);

 protected:
  // nota_format holds the note path, impressao_format the path of the printed forms
  // (DANFE, recipient's XML); both take the company id for "%s".
  TVelmoraClientNotaFiscalBase(TVelmoraClient& parent, TVelmoraDominio dominio, const char* nota_format,
                               const char* impressao_format, TDFModeloEmissao modelo);

  std::string NotaPath() const { return EmpresaPath(nota_format_); }
  TGBRequest& Prepare(const char* method, const std::string& resource);
  // The answer as a note marked with this domain's model.
  std::unique_ptr<TVelmoraModeloNotaEletronica> NotaResult() const;
  // Sends a list request and reads the notes as they arrive, each marked with this
  // domain's model; a list over the limit is refused as soon as it gets there, saying
  // how many days of the period to ask for instead.
  TVelmoraListaNotas ExecuteLista();
  std::unique_ptr<TPluginModeloArquivo> Arquivo(const std::string& resource, const std::string& accept);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarChave(const std::string& chave);

  TVelmoraFiltroNotas& FiltroNotas() { return filtro_; }

  std::string app_;
  // Forgotten when a list ends, whether it succeeded or raised; "app" and the
  // integration keys stay.
  TVelmoraFiltroNotas filtro_;
  std::vector<std::string> chave_eletronica_;

 private:
  TVelmoraDominio dominio_;
  const char* nota_format_;
  const char* impressao_format_;
  TDFModeloEmissao modelo_;
};

class TVelmoraClientContaBase : public TVelmoraClientPadrao {
 public:
  // Records the note's access key on the account; the id written as its shortest text.
  void AtualizarNotaEletronica(double id_conta, const std::string& chave_eletronica);

 protected:
  // conta_format takes the company id; nota_suffix ends the path of
  // AtualizarNotaEletronica ("/nfce", "/nfe").
  TVelmoraClientContaBase(TVelmoraClient& parent, TVelmoraDominio dominio, const char* conta_format,
                          const char* nota_suffix, TDFModeloEmissao modelo);
  // Issues the account's note; the answer marked with this domain's model.
  std::unique_ptr<TVelmoraModeloNotaEletronica> EnviarConta(const TVelmoraModeloConta& conta, bool offline);

 private:
  TVelmoraDominio dominio_;
  const char* conta_format_;
  const char* nota_suffix_;
  TDFModeloEmissao modelo_;
};

class TVelmoraClientSerieBase : public TVelmoraClientPadrao {
 public:
  void Inserir(const TVelmoraModeloSerie& serie);
  void Alterar(const TVelmoraModeloSerie& serie);
  void Excluir(const std::string& serie);
  std::unique_ptr<TVelmoraModeloSerie> Buscar(const std::string& serie);
  base::OwningList<TVelmoraModeloSerie> Listar();

 protected:
  TVelmoraClientSerieBase(TVelmoraClient& parent, TVelmoraDominio dominio, const char* serie_format)
      : TVelmoraClientPadrao(parent), dominio_(dominio), serie_format_(serie_format) {}

  std::string SeriePath() const { return EmpresaPath(serie_format_); }
  // The request is prepared (base URL check, login) before the path is read.
  TGBRequest& Prepare(const char* method, const std::string& path_suffix = {});
  // Offered by the domains that invalidate ranges (NFC-e, NF-e).
  std::unique_ptr<TVelmoraModeloInfoInutilizacao> InutilizarFaixa(const TVelmoraModeloFaixaInutilizacao& faixa);

 private:
  TVelmoraDominio dominio_;
  const char* serie_format_;
};
