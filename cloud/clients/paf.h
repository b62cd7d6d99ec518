#pragma once
// The PAF domain of the cloud service: the PAF-NFC-e registers kept per company,
// read and written, each also as a data packet with a fixed layout. Filters apply to
// the next list or search only. The first eight clients carry the NFC-e environment,
// the last five the NFS-e one.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/data_packet.h"
#include "cloud/models/empresa.h"
#include "cloud/models/paf.h"

// One register's client: its base path (with or without the company id), its
// environment and the requests every register repeats.
class TVelmoraClientPAFBase : public TVelmoraClientPadrao {
 protected:
  TVelmoraClientPAFBase(TVelmoraClient& parent, TVelmoraDominio dominio, const char* path_format)
      : TVelmoraClientPadrao(parent), dominio_(dominio), path_format_(path_format) {}

  std::string BasePath() const;
  // The path, with its company-id check, comes before the request is prepared.
  TGBRequest& Prepare(const char* method, const std::string& path_suffix = {});
  // POST of the model's JSON text, every member included.
  void SalvarModelo(const TVelmoraModelo& model);
  TVelmoraDominio Dominio() const { return dominio_; }

 private:
  TVelmoraDominio dominio_;
  const char* path_format_;
};

class TVelmoraClientPAFEmpresa : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFEmpresa(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresa/%s") {}
  std::unique_ptr<TVelmoraModeloEmpresa> Buscar();
  TVelmoraDataPacket BuscarOle();
};

// The developer of the point-of-sale software: one record for every company, so its
// path needs no company id.
class TVelmoraClientPAFEmpresaDesenvolvedora : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFEmpresaDesenvolvedora(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresaDesenvolvedora") {}
  std::unique_ptr<TVelmoraModeloPAFEmpresaDesenvolvedora> Buscar();
  TVelmoraDataPacket BuscarOle();
};

class TVelmoraClientPAFDAVD2 : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFDAVD2(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresa/%s/davD2") {}
  void Salvar(const TVelmoraModeloPAFDAVD2& value) { SalvarModelo(value); }
  std::unique_ptr<TVelmoraModeloPAFDAVD2> Buscar(const std::string& numero_dav);
  // Both dates always go; an end date of 0 is the start date.
  base::OwningList<TVelmoraModeloPAFDAVD2> Listar(base::TDateTime data_inicio, base::TDateTime data_fim);
  TVelmoraDataPacket ListarOle(base::TDateTime data_inicio, base::TDateTime data_fim);
};

// The DAV items (D3) and their changes (D4) have the same filters but for the dates.
template <typename Self, typename Model>
class TVelmoraClientPAFDAVItens : public TVelmoraClientPAFBase {
 public:
  void Salvar(const Model& value) { SalvarModelo(value); }
  std::unique_ptr<Model> Buscar(const std::string& numero_dav, const std::string& id);
  Self& NumeroDAV(const std::string& value) {
    numero_dav_ = value;
    return static_cast<Self&>(*this);
  }
  Self& _Id(const std::string& value) {
    id_ = value;
    return static_cast<Self&>(*this);
  }
  base::OwningList<Model> Listar();
  TVelmoraDataPacket ListarOle();

 protected:
  TVelmoraClientPAFDAVItens(TVelmoraClient& parent, const char* path_format, const char* data_name)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, path_format), data_name_(data_name) {}

  TVelmoraPeriodo periodo_;

 private:
  std::string numero_dav_, id_;
  const char* data_name_;  // "dataInclusaoItem", "dataAlteracao"
};

class TVelmoraClientPAFDAVD3 : public TVelmoraClientPAFDAVItens<TVelmoraClientPAFDAVD3, TVelmoraModeloPAFDAVD3> {
 public:
  explicit TVelmoraClientPAFDAVD3(TVelmoraClient& parent)
      : TVelmoraClientPAFDAVItens(parent, "paf/v1/empresa/%s/davD3", "dataInclusaoItem") {}
  TVelmoraClientPAFDAVD3& DataInclusaoItemInicio(base::TDateTime value);
  TVelmoraClientPAFDAVD3& DataInclusaoItemFim(base::TDateTime value);
};

class TVelmoraClientPAFDAVD4 : public TVelmoraClientPAFDAVItens<TVelmoraClientPAFDAVD4, TVelmoraModeloPAFDAVD4> {
 public:
  explicit TVelmoraClientPAFDAVD4(TVelmoraClient& parent)
      : TVelmoraClientPAFDAVItens(parent, "paf/v1/empresa/%s/davD4", "dataAlteracao") {}
  TVelmoraClientPAFDAVD4& DataAlteracaoInicio(base::TDateTime value);
  TVelmoraClientPAFDAVD4& DataAlteracaoFim(base::TDateTime value);
};

class TVelmoraClientPAFArquivo : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFArquivo(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresa/%s/arquivo") {}
  // Only the calendar date is kept.
  TVelmoraClientPAFArquivo& DataInicio(base::TDateTime value);
  TVelmoraClientPAFArquivo& DataFim(base::TDateTime value);
  TVelmoraClientPAFArquivo& Tipo(TDFTipoArquivoPAF value);  // taNull: not sent
  base::OwningList<TVelmoraModeloPAFArquivo> Listar();
  TVelmoraDataPacket ListarOle();
  // Asks for the file of the period to be generated. Sent straight through the
  // request layer: no log or error callback runs and the service's own error text
  // is not read.
  void Gerar(const TVelmoraModeloPAFArquivo& arquivo, bool reprocessar);
  std::unique_ptr<TPluginModeloArquivo> Download(const TVelmoraModeloPAFArquivo& arquivo);

 private:
  // "Informe a Data Início.", "Informe a Data Fim.", "Data Fim deve ser maior que a
  // Data Início.", before anything is built.
  static void CheckPeriodo(const TVelmoraModeloPAFArquivo& arquivo);

  TVelmoraPeriodo periodo_;
  TDFTipoArquivoPAF tipo_ = TDFTipoArquivoPAF::taNull;
};

class TVelmoraClientPAFEstoqueE2 : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFEstoqueE2(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresa/%s/estoqueE2") {}
  void Salvar(const TVelmoraModeloPAFEstoqueE2& value) { SalvarModelo(value); }
  std::unique_ptr<TVelmoraModeloPAFEstoqueE2> Buscar(const std::string& id, base::TDateTime data_estoque);
  base::OwningList<TVelmoraModeloPAFEstoqueE2> Listar(base::TDateTime data_estoque);
  TVelmoraDataPacket ListarOle(base::TDateTime data_estoque);
};

class TVelmoraClientPAFMercadoriaP2 : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFMercadoriaP2(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFCe, "paf/v1/empresa/%s/mercadoriaP2") {}
  void Salvar(const TVelmoraModeloPAFMercadoriaP2& value) { SalvarModelo(value); }
  std::unique_ptr<TVelmoraModeloPAFMercadoriaP2> Buscar(const std::string& id);
  base::OwningList<TVelmoraModeloPAFMercadoriaP2> Listar();
  TVelmoraDataPacket ListarOle();
};

class TVelmoraClientPAFPagamentoA2 : public TVelmoraClientPAFBase {
 public:
  explicit TVelmoraClientPAFPagamentoA2(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFSe, "paf/v1/empresa/%s/pagamentoA2") {}
  TVelmoraClientPAFPagamentoA2& DataInicio(base::TDateTime value);
  TVelmoraClientPAFPagamentoA2& DataFim(base::TDateTime value);
  TVelmoraClientPAFPagamentoA2& MeioPagamento(TDFFormaPagamento value);  // fpNull: not sent
  base::OwningList<TVelmoraModeloPAFPagamentoA2> Listar();
  TVelmoraDataPacket ListarOle();

 private:
  TVelmoraPeriodo periodo_;
  TDFFormaPagamento meio_pagamento_ = TDFFormaPagamento::fpNull;
};

// The NFC-e issued (J1) and the contingency items (J2) have the same filters.
template <typename Model>
class TVelmoraClientPAFNFCe : public TVelmoraClientPAFBase,
                              public TVelmoraFiltroEmissao<TVelmoraClientPAFNFCe<Model>> {
 public:
  TVelmoraClientPAFNFCe& ChaveEletronica(const std::string& value);
  TVelmoraClientPAFNFCe& Serie(const std::string& value);
  TVelmoraClientPAFNFCe& NumeroNota(double value);  // 0: not sent
  base::OwningList<Model> Listar();
  TVelmoraDataPacket ListarOle();

 protected:
  TVelmoraClientPAFNFCe(TVelmoraClient& parent, const char* path_format)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFSe, path_format) {}

 private:
  std::string chave_eletronica_, serie_;
  double numero_nota_ = 0;
};

class TVelmoraClientPAFNFCeEmitidaJ1 : public TVelmoraClientPAFNFCe<TVelmoraModeloPAFNFCeEmitidaJ1> {
 public:
  explicit TVelmoraClientPAFNFCeEmitidaJ1(TVelmoraClient& parent)
      : TVelmoraClientPAFNFCe(parent, "paf/v1/empresa/%s/nfceEmitidaJ1") {}
};

class TVelmoraClientPAFNFCeContingenciaJ2 : public TVelmoraClientPAFNFCe<TVelmoraModeloPAFNFCeContingenciaJ2> {
 public:
  explicit TVelmoraClientPAFNFCeContingenciaJ2(TVelmoraClient& parent)
      : TVelmoraClientPAFNFCe(parent, "paf/v1/empresa/%s/nfceContingenciaJ2") {}
};

class TVelmoraClientPAFTotalizacaoVendasZ4 : public TVelmoraClientPAFBase,
                                             public TVelmoraFiltroEmissao<TVelmoraClientPAFTotalizacaoVendasZ4> {
 public:
  explicit TVelmoraClientPAFTotalizacaoVendasZ4(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFSe, "paf/v1/empresa/%s/totalizacaoVendasZ4") {}
  base::OwningList<TVelmoraModeloPAFTotalizacaoVendasZ4> Listar();
  TVelmoraDataPacket ListarOle();
};

class TVelmoraClientPAFTotalizacaoArquivoZ9 : public TVelmoraClientPAFBase,
                                              public TVelmoraFiltroEmissao<TVelmoraClientPAFTotalizacaoArquivoZ9> {
 public:
  explicit TVelmoraClientPAFTotalizacaoArquivoZ9(TVelmoraClient& parent)
      : TVelmoraClientPAFBase(parent, TVelmoraDominio::NFSe, "paf/v1/empresa/%s/totalizacaoArquivoZ9") {}
  // Both dates always go, a date of 0 as 1899-12-30.
  std::unique_ptr<TVelmoraModeloPAFTotalizacaoArquivoZ9> Buscar();
  TVelmoraDataPacket BuscarOle();
};

class TVelmoraClientPAF {
 public:
  explicit TVelmoraClientPAF(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientPAF();
  TVelmoraClientPAF(const TVelmoraClientPAF&) = delete;
  TVelmoraClientPAF& operator=(const TVelmoraClientPAF&) = delete;

  TVelmoraClientPAFEmpresa& Empresa() { return VelmoraLazyClient(empresa_, parent_); }
  TVelmoraClientPAFEmpresaDesenvolvedora& EmpresaDesenvolvedora() {
    return VelmoraLazyClient(empresa_desenvolvedora_, parent_);
  }
  TVelmoraClientPAFDAVD2& DAVD2() { return VelmoraLazyClient(davd2_, parent_); }
  TVelmoraClientPAFDAVD3& DAVD3() { return VelmoraLazyClient(davd3_, parent_); }
  TVelmoraClientPAFDAVD4& DAVD4() { return VelmoraLazyClient(davd4_, parent_); }
  TVelmoraClientPAFArquivo& Arquivo() { return VelmoraLazyClient(arquivo_, parent_); }
  TVelmoraClientPAFEstoqueE2& EstoqueE2() { return VelmoraLazyClient(estoque_e2_, parent_); }
  TVelmoraClientPAFPagamentoA2& PagamentoA2() { return VelmoraLazyClient(pagamento_a2_, parent_); }
  TVelmoraClientPAFMercadoriaP2& MercadoriaP2() { return VelmoraLazyClient(mercadoria_p2_, parent_); }
  TVelmoraClientPAFNFCeEmitidaJ1& NFCeEmitidaJ1() { return VelmoraLazyClient(nfce_emitida_j1_, parent_); }
  TVelmoraClientPAFNFCeContingenciaJ2& NFCeContingenciaJ2() {
    return VelmoraLazyClient(nfce_contingencia_j2_, parent_);
  }
  TVelmoraClientPAFTotalizacaoVendasZ4& TotalizacaoVendasZ4() {
    return VelmoraLazyClient(totalizacao_vendas_z4_, parent_);
  }
  TVelmoraClientPAFTotalizacaoArquivoZ9& TotalizacaoArquivoZ9() {
    return VelmoraLazyClient(totalizacao_arquivo_z9_, parent_);
  }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientPAFEmpresa> empresa_;
  std::unique_ptr<TVelmoraClientPAFEmpresaDesenvolvedora> empresa_desenvolvedora_;
  std::unique_ptr<TVelmoraClientPAFDAVD2> davd2_;
  std::unique_ptr<TVelmoraClientPAFDAVD3> davd3_;
  std::unique_ptr<TVelmoraClientPAFDAVD4> davd4_;
  std::unique_ptr<TVelmoraClientPAFArquivo> arquivo_;
  std::unique_ptr<TVelmoraClientPAFEstoqueE2> estoque_e2_;
  std::unique_ptr<TVelmoraClientPAFPagamentoA2> pagamento_a2_;
  std::unique_ptr<TVelmoraClientPAFMercadoriaP2> mercadoria_p2_;
  std::unique_ptr<TVelmoraClientPAFNFCeEmitidaJ1> nfce_emitida_j1_;
  std::unique_ptr<TVelmoraClientPAFNFCeContingenciaJ2> nfce_contingencia_j2_;
  std::unique_ptr<TVelmoraClientPAFTotalizacaoVendasZ4> totalizacao_vendas_z4_;
  std::unique_ptr<TVelmoraClientPAFTotalizacaoArquivoZ9> totalizacao_arquivo_z9_;
};
