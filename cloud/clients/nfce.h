#pragma once
// The NFC-e domain of the cloud service: notes, accounts, IBPT tables, integration
// triggers and series. Every request carries the NFC-e environment and the token.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/data_packet.h"
#include "cloud/models/conta.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/models/nota_fiscal.h"

using TVelmoraListaNotas = base::OwningList<TVelmoraModeloNotaEletronica>;

class TVelmoraClientNFCeNotaFiscal : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFCeNotaFiscal(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}

  // Header "app" of Enviar, EnviarEmail, Importar and Integrar; kept for the client's life.
  TVelmoraClientNFCeNotaFiscal& App(const std::string& value);
  // Filters of the next List only; cleared after it, also when it fails.
  TVelmoraClientNFCeNotaFiscal& Id(const std::string& value);
  TVelmoraClientNFCeNotaFiscal& DataEmissaoInicio(base::TDateTime value);
  TVelmoraClientNFCeNotaFiscal& DataEmissaoFim(base::TDateTime value);
  TVelmoraClientNFCeNotaFiscal& DataCancelamentoInicio(base::TDateTime value);
  TVelmoraClientNFCeNotaFiscal& DataCancelamentoFim(base::TDateTime value);
  TVelmoraClientNFCeNotaFiscal& Integrado(bool value);
  TVelmoraClientNFCeNotaFiscal& AddSituacao(TDFSituacaoNota value);  // once per value
  // Keys of the next Integrar; once per key.
  TVelmoraClientNFCeNotaFiscal& AddChaveEletronica(const std::string& value);

  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(const TVelmoraModeloNotaFiscal& nota, bool contingencia);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Cancelar(const std::string& chave, const std::string& justificativa);
  // Sends nothing without keys; the key list is emptied in every case.
  void Integrar(bool integrado);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarChaveNFCe(const std::string& chave);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarPorRP(const std::string& rp, const std::string& serie);
  std::unique_ptr<TPluginModeloArquivo> ArquivoEnvLot(const std::string& rp, const std::string& serie);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ResolverContingencia(const std::string& chave, bool ignora_conta);
  // The XML goes as the Base64 of its exact UTF-8 bytes.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Importar(const std::string& rp, const std::string& chave,
                                                         const std::string& xml);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Importar(const TVelmoraModelo& nota, const std::string& xml);
  TVelmoraListaNotas List();
  TVelmoraDataPacket ListOle();
  // Notes in error issued from one month ago to today; the filters are not used.
  TVelmoraListaNotas NotasComErro();
  TVelmoraDataPacket NotasComErroOle();
  std::string Cupom(const std::string& chave);
  std::unique_ptr<TPluginModeloArquivo> Danfe(const std::string& chave);
  std::unique_ptr<TPluginModeloArquivo> XmlDestinatario(const std::string& chave);
  void XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as);
  void EnviarEmail(const TVelmoraModeloEmail& email);
  void EnviarEmail(const std::string& chave);

 private:
  std::string NotaPath() const { return EmpresaPath("nfce/v1/empresa/%s/nfce"); }
  std::string ImpressaoPath() const { return EmpresaPath("nfce-impressao/v1/empresa/%s/nfce"); }
  std::unique_ptr<TVelmoraModeloNotaEletronica> NotaNFCe() const;
  TVelmoraListaNotas ListaNFCe() const;
  std::unique_ptr<TPluginModeloArquivo> Arquivo(const std::string& resource, const std::string& accept);
  void ClearFilters();

  std::string app_, id_;
  base::TDateTime data_emissao_inicio_ = 0, data_emissao_fim_ = 0;
  base::TDateTime data_cancelamento_inicio_ = 0, data_cancelamento_fim_ = 0;
  bool integrado_ = false, use_integrado_ = false;
  std::vector<TDFSituacaoNota> situacao_;
  std::vector<std::string> chave_eletronica_;
};

class TVelmoraClientNFCeConta : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFCeConta(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  // The issued note; its state is also copied into conta.contaNFCe.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Enviar(TVelmoraModeloConta& conta, bool offline);
  void AtualizarNotaEletronica(double id_conta, const std::string& chave_eletronica);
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

class TVelmoraClientNFCeSerie : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFCeSerie(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  void Inserir(const TVelmoraModeloSerie& serie);
  void Alterar(const TVelmoraModeloSerie& serie);
  void Excluir(const std::string& serie);
  std::unique_ptr<TVelmoraModeloSerie> Buscar(const std::string& serie);
  base::OwningList<TVelmoraModeloSerie> Listar();
  std::unique_ptr<TVelmoraModeloInfoInutilizacao> InutilizarFaixa(const TVelmoraModeloFaixaInutilizacao& faixa);
  void InserirNumeracao(const std::string& serie, int numero_inicial, int numero_final);
  void InserirNumeracao(const std::string& serie, int numero);
  std::unique_ptr<TVelmoraModeloProdutoSerieNumeracao> BuscarNumeracao(const std::string& serie, int numero);
  void AtualizarStatus(const std::string& serie, const TVelmoraModeloProdutoSerieNumeracaoStatus& status);

 private:
  std::string SeriePath() const { return EmpresaPath("nfce/v1/empresa/%s/serie"); }
  TGBRequest& Prepare(const char* method, const std::string& resource);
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
