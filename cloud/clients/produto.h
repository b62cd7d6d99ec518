#pragma once
// The product facade: one note interface for both note models, sending each call to
// the NF-e or the NFC-e note client by the model written in the access key, and the
// receipt text of an NFC-e for printing.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/clients/documento.h"

class TVelmoraClientProdutoImpressaoCupom {
 public:
  explicit TVelmoraClientProdutoImpressaoCupom(TVelmoraClient& parent) : parent_(parent) {}

  // Printer settings kept for the caller; no request reads them.
  TVelmoraClientProdutoImpressaoCupom& CortaPapel(bool value);
  TVelmoraClientProdutoImpressaoCupom& Porta(const std::string& value);
  TVelmoraClientProdutoImpressaoCupom& Modelo(TDFModeloImpressora value);
  bool CortaPapel() const { return corta_papel_; }
  const std::string& Porta() const { return porta_; }
  TDFModeloImpressora Modelo() const { return modelo_; }

  // The receipt text; a failure keeps its kind under the message "Erro ao buscar
  // cupom da nota <chave>: <message>.".
  std::string ImprimirCupom(const std::string& chave);

 private:
  TVelmoraClient& parent_;
  TDFModeloImpressora modelo_ = TDFModeloImpressora::miBematech;
  std::string porta_ = "USB";
  bool corta_papel_ = true;
};

class TVelmoraClientProdutoNotaFiscal : public TVelmoraFiltroNotasSetters<TVelmoraClientProdutoNotaFiscal> {
 public:
  explicit TVelmoraClientProdutoNotaFiscal(TVelmoraClient& parent) : parent_(parent) {}

  // The filters (Id, the dates, Integrado, AddSituacao and Devolucao) serve the next
  // List only: they are handed to the NF-e note client and cleared after the list,
  // also when it fails.
  TVelmoraClientProdutoNotaFiscal& Devolucao(bool value) {
    filtro_.devolucao = value;
    return *this;
  }
  // Queued for Integrar by the key's model; once per key. The key operations raise
  // "Modelo %s inválido extraído da chave %s." for a model other than 55 and 65.
  TVelmoraClientProdutoNotaFiscal& AddChaveEletronica(const std::string& value);

  std::unique_ptr<TVelmoraModeloNotaEletronica> ConsultarChave(const std::string& chave);
  std::unique_ptr<TVelmoraModeloNotaEletronica> Cancelar(const std::string& chave, const std::string& justificativa);
  std::unique_ptr<TPluginModeloArquivo> Danfe(const std::string& chave);
  std::unique_ptr<TPluginModeloArquivo> XmlDestinatario(const std::string& chave);
  void XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as);
  // One integration request per model that has keys queued; both queues are emptied
  // in every case.
  void Integrar();
  TVelmoraListaNotas List(bool ambos_modelos);

 private:
  friend class TVelmoraFiltroNotasSetters<TVelmoraClientProdutoNotaFiscal>;

  // The note client of the key's model.
  TVelmoraClientNotaFiscalBase& ClientOf(const std::string& chave) const;
  bool IsNFe(const std::string& chave) const;
  TVelmoraFiltroNotas& FiltroNotas() { return filtro_; }

  TVelmoraClient& parent_;
  TVelmoraFiltroNotas filtro_;
  std::vector<std::string> chave_nfe_, chave_nfce_;
};

class TVelmoraClientProduto {
 public:
  explicit TVelmoraClientProduto(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientProduto();
  TVelmoraClientProduto(const TVelmoraClientProduto&) = delete;
  TVelmoraClientProduto& operator=(const TVelmoraClientProduto&) = delete;

  TVelmoraClientProdutoImpressaoCupom& Impressora() { return VelmoraLazyClient(impressora_, parent_); }
  TVelmoraClientProdutoNotaFiscal& NotaFiscal() { return VelmoraLazyClient(nota_fiscal_, parent_); }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientProdutoImpressaoCupom> impressora_;
  std::unique_ptr<TVelmoraClientProdutoNotaFiscal> nota_fiscal_;
};
