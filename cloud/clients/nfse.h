#pragma once
// The NFS-e domain of the cloud service: service-invoice receipts and their NFS-e,
// the company's NFS-e parameters, series and their numbering. Every request carries
// the NFS-e environment and the token.
#include <memory>
#include <string>

#include "cloud/client_padrao.h"
#include "cloud/clients/documento.h"
#include "cloud/models/nfse.h"

class TVelmoraClientNFSeNotaEletronica : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFSeNotaEletronica(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  void AlterarSituacao(const TVelmoraModeloNFSeNotaEletronicaPatchSituacao& patch);
  void Bloquear(const std::string& serie_rp, const std::string& rp);
  void Bloquear(const std::string& numero_nfse);
  std::unique_ptr<TVelmoraModeloNFSeNotaEletronica> Cancelar(const std::string& numero_nfse,
                                                             TDFMotivoCancelamento motivo);
  // The PDF's bytes as a payload without a name.
  std::unique_ptr<TPluginModeloArquivo> DownloadPDF(const std::string& numero_nfse);
  // The service answers the XML as a payload with its name and content.
  std::unique_ptr<TPluginModeloArquivo> DownloadXML(const std::string& numero_nfse);
  // Waits 120000 ms for the answer, whatever the root client's time-out.
  void EnviarEmail(const TVelmoraModeloEmail& email);
  void EnviarEmail(const std::string& numero_nfse);

 private:
  std::string RpsPath() const { return EmpresaPath("nfse/v1/empresa/%s/rps"); }
  // The path, with its company-id check, comes before the request is prepared.
  TGBRequest& PrepareAt(const char* method, const std::string& path);
  TGBRequest& PrepareNumero(const char* method, const std::string& numero_nfse);
};

class TVelmoraClientNFSeParametros : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFSeParametros(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  std::unique_ptr<TVelmoraModeloNFSeParametros> Buscar();
  // The model's members, empty ones dropped, then "logotipo" when it has a logo.
  void Salvar(const TVelmoraModeloNFSeParametros& parametros);

 private:
  TGBRequest& Prepare(const char* method);
};

class TVelmoraClientNFSeSerie : public TVelmoraClientSerieBase {
 public:
  explicit TVelmoraClientNFSeSerie(TVelmoraClient& parent)
      : TVelmoraClientSerieBase(parent, TVelmoraDominio::NFSe, "nfse/v1/empresa/%s/serie") {}
};

class TVelmoraClientNFSeSerieNumeracao : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientNFSeSerieNumeracao(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  void Inserir(const TVelmoraModeloSerieNumeracao& numeracao);
  void Alterar(const TVelmoraModeloSerieNumeracao& numeracao);
  void Excluir(const std::string& serie, double numero_rps);
  std::unique_ptr<TVelmoraModeloSerieNumeracao> Buscar(const std::string& serie, double numero_rps);
  base::OwningList<TVelmoraModeloSerieNumeracao> Listar(const std::string& serie);

 private:
  // The numbering path of the series, and of one receipt number in it.
  TGBRequest& Prepare(const char* method, const std::string& serie);
  TGBRequest& Prepare(const char* method, const std::string& serie, double numero_rps);
};

class TVelmoraClientNFSe {
 public:
  explicit TVelmoraClientNFSe(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientNFSe();
  TVelmoraClientNFSe(const TVelmoraClientNFSe&) = delete;
  TVelmoraClientNFSe& operator=(const TVelmoraClientNFSe&) = delete;

  TVelmoraClientNFSeNotaEletronica& NotaEletronica() { return VelmoraLazyClient(nota_eletronica_, parent_); }
  TVelmoraClientNFSeParametros& Parametros() { return VelmoraLazyClient(parametros_, parent_); }
  TVelmoraClientNFSeSerie& Serie() { return VelmoraLazyClient(serie_, parent_); }
  TVelmoraClientNFSeSerieNumeracao& SerieNumeracao() { return VelmoraLazyClient(serie_numeracao_, parent_); }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientNFSeNotaEletronica> nota_eletronica_;
  std::unique_ptr<TVelmoraClientNFSeParametros> parametros_;
  std::unique_ptr<TVelmoraClientNFSeSerie> serie_;
  std::unique_ptr<TVelmoraClientNFSeSerieNumeracao> serie_numeracao_;
};
