#pragma once
// The NF-e domain of the cloud service (model 55): notes with their correction
// letters and returns, accounts and series. Every request carries the NF-e
// environment and the token.
#include <memory>
#include <string>

#include "cloud/clients/documento.h"
#include "cloud/clients/nfce.h"

class TVelmoraClientNFeNotaFiscal : public TVelmoraClientNotaFiscalBase,
                                    public TVelmoraFiltroNotasSetters<TVelmoraClientNFeNotaFiscal> {
 public:
  explicit TVelmoraClientNFeNotaFiscal(TVelmoraClient& parent)
      : TVelmoraClientNotaFiscalBase(parent, TVelmoraDominio::NFe, "nfe/v1/empresa/%s/nfe", "nfe/v1/empresa/%s/nfe",
                                     TDFModeloEmissao::meNFe),
        client_nfce_(parent) {}

  // Header "app" of Enviar, EnviarCCe, EnviarDevolucao, EnviarEmail and Integrar.
  TVelmoraClientNFeNotaFiscal& App(const std::string& value);
  // The filters (Id, the dates, Integrado, AddSituacao and Devolucao) serve the next
  // List only. All but Devolucao also go to the inner NFC-e client for the NFC-e half
  // of a merged list; both sets are cleared after every List, merged or not, also
  // when it fails.
  TVelmoraClientNFeNotaFiscal& Devolucao(bool value) {
    filtro_.devolucao = value;
    return *this;
  }
  // Keys of the next Integrar; once per key.
  TVelmoraClientNFeNotaFiscal& AddChaveEletronica(const std::string& value);

  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(const TVelmoraModeloNotaFiscal& nota);
  // The correction letter as the service recorded it, its key set to chave.
  std::unique_ptr<TVelmoraModeloCCe> EnviarCCe(const std::string& chave, const std::string& correcao);
  std::unique_ptr<TVelmoraModeloNotaEletronica> EnviarDevolucao(const std::string& chave_devolvida,
                                                                const std::string& motivo,
                                                                const TVelmoraModeloNotaFiscal& nota);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarChaveNFe(const std::string& chave) {
    return ConsultarChave(chave);
  }
  // ambos_modelos: the company's NFC-e (first) and NF-e (after them) in one list.
  TVelmoraListaNotas List(bool ambos_modelos);
  TVelmoraDataPacket ListOle();

 private:
  friend class TVelmoraFiltroNotasSetters<TVelmoraClientNFeNotaFiscal>;

  TVelmoraClientNFCeNotaFiscal client_nfce_;
};

class TVelmoraClientNFeConta : public TVelmoraClientContaBase {
 public:
  explicit TVelmoraClientNFeConta(TVelmoraClient& parent)
      : TVelmoraClientContaBase(parent, TVelmoraDominio::NFe, "nfe/v1/empresa/%s/conta", "/nfe",
                                TDFModeloEmissao::meNFe) {}
  // The issued note; the account itself is left as it is.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(const TVelmoraModeloConta& conta, bool offline) {
    return EnviarConta(conta, offline);
  }
};

class TVelmoraClientNFeSerie : public TVelmoraClientSerieBase {
 public:
  explicit TVelmoraClientNFeSerie(TVelmoraClient& parent)
      : TVelmoraClientSerieBase(parent, TVelmoraDominio::NFe, "nfe/v1/empresa/%s/serie") {}
  using TVelmoraClientSerieBase::InutilizarFaixa;
};

class TVelmoraClientNFe {
 public:
  explicit TVelmoraClientNFe(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientNFe();
  TVelmoraClientNFe(const TVelmoraClientNFe&) = delete;
  TVelmoraClientNFe& operator=(const TVelmoraClientNFe&) = delete;

  TVelmoraClientNFeConta& Conta();
  TVelmoraClientNFeNotaFiscal& NotaFiscal();
  TVelmoraClientNFeSerie& Serie();

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientNFeConta> conta_;
  std::unique_ptr<TVelmoraClientNFeNotaFiscal> nota_fiscal_;
  std::unique_ptr<TVelmoraClientNFeSerie> serie_;
};
