#pragma once
// The NFC-e domain of the cloud service: notes, accounts, IBPT tables, integration
// triggers and series. Every request carries the NFC-e environment and the token.
#include <memory>
#include <string>

#include "cloud/clients/documento.h"

class TVelmoraClientNFCeNotaFiscal : public TVelmoraClientNotaFiscalBase,
                                     public TVelmoraFiltroNotasSetters<TVelmoraClientNFCeNotaFiscal> {
 public:
  explicit TVelmoraClientNFCeNotaFiscal(TVelmoraClient& parent)
      : TVelmoraClientNotaFiscalBase(parent, TVelmoraDominio::NFCe, "nfce/v1/empresa/%s/nfce",
                                     "nfce-impressao/v1/empresa/%s/nfce", TDFModeloEmissao::meNFCe) {}

  // Header "app" of Enviar, EnviarEmail, Importar and Integrar; kept for the client's life.
  TVelmoraClientNFCeNotaFiscal& App(const std::string& value);
  // The filters (Id, the dates, Integrado, AddSituacao) serve the next List only;
  // they are cleared after it, also when it fails.
  // Keys of the next Integrar; once per key.
  TVelmoraClientNFCeNotaFiscal& AddChaveEletronica(const std::string& value);

  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(const TVelmoraModeloNotaFiscal& nota, bool contingencia);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarChaveNFCe(const std::string& chave) {
    return ConsultarChave(chave);
  }
  std::unique_ptr<TVelmoraModeloNotaEletronica> ResolverContingencia(const std::string& chave, bool ignora_conta);
  // The XML goes as the Base64 of its exact UTF-8 bytes.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Importar(const std::string& rp, const std::string& chave,
                                                         const std::string& xml);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Importar(const TVelmoraModelo& nota, const std::string& xml);
  TVelmoraListaNotas List();
  TVelmoraDataPacket ListOle();
  // The printed receipt's text in UTF-8, decoded from the charset the answer declares
  // as JSON answers are.
  std::string Cupom(const std::string& chave);

 private:
  friend class TVelmoraFiltroNotasSetters<TVelmoraClientNFCeNotaFiscal>;
  // The NF-e note client hands its filters on to this one for the NFC-e half of a
  // merged list.
  friend class TVelmoraClientNFeNotaFiscal;
};

class TVelmoraClientNFCeConta : public TVelmoraClientContaBase {
 public:
  explicit TVelmoraClientNFCeConta(TVelmoraClient& parent)
      : TVelmoraClientContaBase(parent, TVelmoraDominio::NFCe, "nfce/v1/empresa/%s/conta", "/nfce",
                                TDFModeloEmissao::meNFCe) {}
  // The issued note; its state is also copied into conta.contaNFCe.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(TVelmoraModeloConta& conta, bool offline);
};

class TVelmoraClientNFCeIBPT : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFCeIBPT(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  // The zip file's bytes.
  std::string Download(const std::string& versao);
};

class TVelmoraClientNFCeIntegracao : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFCeIntegracao(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  void IntegrarEmpresa(const std::string& id_empresa);
  void IntegrarSerie(const std::string& id_empresa);
  void IntegrarRegraFiscal(const std::string& id_empresa);
  void IntegrarIBPT(const std::string& uf);

 private:
  void Post(const std::string& resource);
};

class TVelmoraClientNFCeSerie : public TVelmoraClientSerieBase {
 public:
  explicit TVelmoraClientNFCeSerie(TVelmoraClient& parent)
      : TVelmoraClientSerieBase(parent, TVelmoraDominio::NFCe, "nfce/v1/empresa/%s/serie") {}
  using TVelmoraClientSerieBase::InutilizarFaixa;
  void InserirNumeracao(const std::string& serie, int numero_inicial, int numero_final);
  void InserirNumeracao(const std::string& serie, int numero);
  std::unique_ptr<TVelmoraModeloProdutoSerieNumeracao> BuscarNumeracao(const std::string& serie, int numero);
  void AtualizarStatus(const std::string& serie, const TVelmoraModeloProdutoSerieNumeracaoStatus& status);
};

class TVelmoraClientNFCe {
 public:
  explicit TVelmoraClientNFCe(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientNFCe();
  TVelmoraClientNFCe(const TVelmoraClientNFCe&) = delete;
  TVelmoraClientNFCe& operator=(const TVelmoraClientNFCe&) = delete;

  TVelmoraClientNFCeConta& Conta();
  TVelmoraClientNFCeIBPT& IBPT();
  TVelmoraClientNFCeIntegracao& Integracao();
  TVelmoraClientNFCeNotaFiscal& NotaFiscal();
  TVelmoraClientNFCeSerie& Serie();

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientNFCeConta> conta_;
  std::unique_ptr<TVelmoraClientNFCeIBPT> ibpt_;
  std::unique_ptr<TVelmoraClientNFCeIntegracao> integracao_;
  std::unique_ptr<TVelmoraClientNFCeNotaFiscal> nota_fiscal_;
  std::unique_ptr<TVelmoraClientNFCeSerie> serie_;
};
