#pragma once
// The MD-e domain of the cloud service: the notes other issuers addressed to the
// company, fetched from the DF-e distribution, with their manifestation, conference,
// return, item attachments and batch processes. Requests carry the MD-e environment
// (one of them the NFS-e one) and the token.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/data_packet.h"
#include "cloud/desktop.h"
#include "cloud/models/mde.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/models/nota_fiscal.h"

using TVelmoraListaNotas = base::OwningList<TVelmoraModeloNotaEletronica>;

class TVelmoraClientMDeDistribuicao : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientMDeDistribuicao(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  std::unique_ptr<TVelmoraModeloRetornoConsultaDistribuicao> ConsultaPorUltimoNSU();
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultaPorNSUEspecifico(const std::string& nsu);
  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultaPorChaveEletronica(const std::string& chave_eletronica);
  // The recipient's manifestation on the note; the answer marked as an NF-e.
  std::unique_ptr<TVelmoraModeloNotaEletronica> Manifesto(TDFSituacaoManifesto manifesto,
                                                          const std::string& chave_eletronica,
                                                          const std::string& justificativa);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Ciencia(const std::string& chave_eletronica,
                                                        const std::string& justificativa);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Confirmacao(const std::string& chave_eletronica,
                                                            const std::string& justificativa);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Desconhecimento(const std::string& chave_eletronica,
                                                                const std::string& justificativa);
  std::unique_ptr<TVelmoraModeloNotaEletronica> OperacaoNaoRealizada(const std::string& chave_eletronica,
                                                                     const std::string& justificativa);

 private:
  std::string BasePath() const { return EmpresaPath("mde/v1/empresa/%s/distribuicaoDFe"); }
  std::unique_ptr<TVelmoraModeloNotaEletronica> PostNota(const std::string& path);
};

class TVelmoraClientMDeHistoricoConsulta : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientMDeHistoricoConsulta(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}

  // Filters of the next HistoricoDistribuicao only; reset after it, also when it
  // fails. Page and Limit are kept (1 and 100 after a reset) but sent by no request.
  TVelmoraClientMDeHistoricoConsulta& Page(int value);
  TVelmoraClientMDeHistoricoConsulta& Limit(int value);
  int Page() const { return page_; }
  int Limit() const { return limit_; }
  TVelmoraClientMDeHistoricoConsulta& DataInicio(base::TDateTime value);
  TVelmoraClientMDeHistoricoConsulta& DataFim(base::TDateTime value);
  TVelmoraClientMDeHistoricoConsulta& Status(int value);  // 0: not sent
  TVelmoraClientMDeHistoricoConsulta& Valor(const std::string& value);
  TVelmoraClientMDeHistoricoConsulta& AddTipo(TDFTipoConsultaDistribuicao value);  // once per value

  std::unique_ptr<TVelmoraModeloControleConsultaDistribuicaoDFe> ControleConsultaDistribuicao();
  base::OwningList<TVelmoraModeloHistoricoDistribuicao> HistoricoDistribuicao();
  TVelmoraDataPacket HistoricoDistribuicaoOle();

 private:
  void Reset();

  int page_ = 1, limit_ = 100;
  TVelmoraPeriodo periodo_;
  int status_ = 0;
  std::string valor_consultado_;
  std::vector<TDFTipoConsultaDistribuicao> tipos_;
};

class TVelmoraClientMDeNotaEletronicaAnexo : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientMDeNotaEletronicaAnexo(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  // Stores the id the service gave into anexo._id.
  void Inserir(const std::string& chave_eletronica, int numero_item, TVelmoraModeloAnexo& anexo);
  void Alterar(const std::string& chave_eletronica, int numero_item, const TVelmoraModeloAnexo& anexo);
  void Excluir(const std::string& chave_eletronica, int numero_item, const std::string& id_anexo);
  std::unique_ptr<TVelmoraModeloAnexo> Consultar(const std::string& chave_eletronica, int numero_item,
                                                 const std::string& id_anexo);

 private:
  std::string ItemPath(const std::string& chave_eletronica, int numero_item) const;
  TGBRequest& PrepareAt(const char* method, const std::string& path);
};

class TVelmoraClientMDeProcesso : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientMDeProcesso(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  base::OwningList<TVelmoraModeloProcesso> Listar(base::TDateTime data_inicio, base::TDateTime data_fim);
  // The same list into the caller's data packet, replacing what it held.
  void Listar(base::TDateTime data_inicio, base::TDateTime data_fim, TVelmoraDataPacket& data_set);
  std::unique_ptr<TVelmoraModeloProcesso> Consultar(const std::string& id);
  // The zip file's bytes.
  std::string Download(const std::string& id);
  void Downalod(const std::string& id, const std::filesystem::path& save_as);
  void GerarProcesso(const TVelmoraModeloProcesso& processo, bool reprocessar);
  void GerarLoteXML(base::TDateTime data_inicio, base::TDateTime data_fim, bool reprocessar);

 private:
  std::string BasePath() const { return EmpresaPath("mde/v1/empresa/%s/processo"); }
  TGBRequest& PrepareAt(const char* method, const std::string& path);
};

class TVelmoraClientMDeNotaEletronica : public TVelmoraClientPadrao,
                                        public TVelmoraFiltroEmissao<TVelmoraClientMDeNotaEletronica> {
 public:
  explicit TVelmoraClientMDeNotaEletronica(TVelmoraClient& parent)
      : TVelmoraClientPadrao(parent), opener_(OpenWithDesktop) {}

  // Filters of the next List only (the emission dates among them); cleared after it,
  // also when it fails.
  TVelmoraClientMDeNotaEletronica& DataConferenciaInicio(base::TDateTime value);
  TVelmoraClientMDeNotaEletronica& DataConferenciaFim(base::TDateTime value);
  TVelmoraClientMDeNotaEletronica& DataDevolucaoInicio(base::TDateTime value);
  TVelmoraClientMDeNotaEletronica& DataDevolucaoFim(base::TDateTime value);
  TVelmoraClientMDeNotaEletronica& Integrado(bool value);
  TVelmoraClientMDeNotaEletronica& NomeEmitente(const std::string& value);
  TVelmoraClientMDeNotaEletronica& NumeroDocumentoEmitente(const std::string& value);
  TVelmoraClientMDeNotaEletronica& AddSituacao(TDFSituacaoNota value);                 // once per value
  TVelmoraClientMDeNotaEletronica& AddSituacaoDevolucao(TDFSituacaoDevolucao value);   // once per value
  TVelmoraClientMDeNotaEletronica& AddSituacaoManifesto(TDFSituacaoManifesto value);   // once per value
  // Keys of the next Integrar; once per key.
  TVelmoraClientMDeNotaEletronica& AddChaveEletronica(const std::string& value);
  // Header "app" of Integrar; kept for the client's life.
  TVelmoraClientMDeNotaEletronica& App(const std::string& value);
  // What opens a saved PDF when the caller asks for it; the desktop's opener unless
  // replaced.
  TVelmoraClientMDeNotaEletronica& Opener(TVelmoraFileOpener value);

  // The notes, marked as NF-e.
  TVelmoraListaNotas List();
  TVelmoraDataPacket ListOle();
  std::unique_ptr<TVelmoraModeloNotaEletronica> Consultar(const std::string& chave);
  std::unique_ptr<TVelmoraModeloNotaFiscal> NotaFiscal(const std::string& chave);
  std::unique_ptr<TPluginModeloArquivo> PDF(const std::string& chave);
  // Saves the PDF, and opens it only when abrir is true.
  void PDF(const std::string& chave, const std::filesystem::path& save_as, bool abrir);
  std::unique_ptr<TPluginModeloArquivo> XmlDestinatario(const std::string& chave);
  std::string XMLContent(const std::string& chave);
  // Saves the XML and gives its text.
  std::string XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as);
  void Conferencia(const TVelmoraModeloNotaEletronicaConferencia& conferencia);
  // The conference of every item of the note, or of the fiscal note, as counted.
  void Conferencia(const TVelmoraModeloNotaEletronica& nota);
  void Conferencia(const TVelmoraModeloNotaFiscal& nota, const std::string& observacao);
  void AtualizarStatusConferencia(const std::string& chave, TDFStatusConferencia status,
                                  const std::string& observacao);
  std::unique_ptr<TVelmoraModeloNotaEletronica> PedidoDevolucao(const std::string& chave);
  // Sends nothing without keys; the key list is emptied in every case.
  void Integrar(bool integrado);

 private:
  std::string NotaPath() const { return EmpresaPath("mde/v1/empresa/%s/notaEletronica"); }
  TGBRequest& PrepareAt(const char* method, const std::string& path);
  std::unique_ptr<TPluginModeloArquivo> Arquivo(const std::string& chave, const std::string& accept);
  void ClearFilters();

  std::string app_;
  TVelmoraPeriodo conferencia_, devolucao_;
  std::optional<bool> integrado_;
  std::string numero_documento_emitente_, nome_emitente_;
  std::vector<TDFSituacaoNota> situacao_;
  std::vector<TDFSituacaoDevolucao> situacao_devolucao_;
  std::vector<TDFSituacaoManifesto> situacao_manifesto_;
  std::vector<std::string> chave_eletronica_;
  TVelmoraFileOpener opener_;
};

class TVelmoraClientMDe {
 public:
  explicit TVelmoraClientMDe(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientMDe();
  TVelmoraClientMDe(const TVelmoraClientMDe&) = delete;
  TVelmoraClientMDe& operator=(const TVelmoraClientMDe&) = delete;

  TVelmoraClientMDeDistribuicao& Distribuicao() { return VelmoraLazyClient(distribuicao_, parent_); }
  TVelmoraClientMDeHistoricoConsulta& HistoricoConsulta() { return VelmoraLazyClient(historico_consulta_, parent_); }
  TVelmoraClientMDeNotaEletronica& NotaEletronica() { return VelmoraLazyClient(nota_eletronica_, parent_); }
  TVelmoraClientMDeNotaEletronicaAnexo& NotaEletronicaAnexo() { return VelmoraLazyClient(anexo_, parent_); }
  TVelmoraClientMDeProcesso& Processo() { return VelmoraLazyClient(processo_, parent_); }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientMDeDistribuicao> distribuicao_;
  std::unique_ptr<TVelmoraClientMDeHistoricoConsulta> historico_consulta_;
  std::unique_ptr<TVelmoraClientMDeNotaEletronica> nota_eletronica_;
  std::unique_ptr<TVelmoraClientMDeNotaEletronicaAnexo> anexo_;
  std::unique_ptr<TVelmoraClientMDeProcesso> processo_;
};
