/*
 * Implements the product facade's note client and receipt client on top of the parent's NF-e and
 * NFC-e note clients. IsNFe reads the model from the access key, and each key operation uses it to
 * pick one of the two note clients. Integrar splits the queued keys by model in the same way. List
 * always goes through the NF-e note client and applies the filters stored here. ImprimirCupom
 * fetches the receipt text from the NFC-e note client and rethrows any failure with the key added
 * to its message.
 */
#include "cloud/clients/produto.h"

#include "base/scope_exit.h"
#include "base/text.h"
#include "cloud/clients/nfce.h"
#include "cloud/clients/nfe.h"

// ---- receipt printing -------------------------------------------------------------

TVelmoraClientProdutoImpressaoCupom& TVelmoraClientProdutoImpressaoCupom::CortaPapel(bool value) {
  corta_papel_ = value;
  return *this;
}
TVelmoraClientProdutoImpressaoCupom& TVelmoraClientProdutoImpressaoCupom::Porta(const std::string& value) {
  porta_ = value;
  return *this;
}
TVelmoraClientProdutoImpressaoCupom& TVelmoraClientProdutoImpressaoCupom::Modelo(TDFModeloImpressora value) {
  modelo_ = value;
  return *this;
}

// Handlers are tried in order, so std::exception comes last and turns whatever the earlier ones
// miss into base::Exception. Anything not derived from std::exception passes through unchanged.
std::string TVelmoraClientProdutoImpressaoCupom::ImprimirCupom(const std::string& chave) {
  const auto message = [&](const std::exception& e) {
    return "Erro ao buscar cupom da nota " + chave + ": " + e.what() + ".";
  };
  try {
    return parent_.NFCe().NotaFiscal().Cupom(chave);
  } catch (const EGBRestException& e) {
    throw e.WithMessage(message(e));
  } catch (const EGBRestExceptionTimeout& e) {
    throw EGBRestExceptionTimeout(message(e));
  } catch (const EGBRestExceptionComunicacao& e) {
    throw EGBRestExceptionComunicacao(message(e));
  } catch (const EVelmoraRespostaInvalida& e) {
    throw EVelmoraRespostaInvalida(message(e));
  } catch (const std::exception& e) {
    throw base::Exception(message(e));
  }
}

// ---- notes of both models ---------------------------------------------------------

namespace {

// Characters 21 and 22 of the access key hold the note's model.
std::string ModeloDaChave(const std::string& chave) { return chave.size() > 20 ? chave.substr(20, 2) : ""; }

}  // namespace

// Keys of 20 characters or fewer give an empty model. That empty model, like any value other than
// "55" or "65", throws, so every key operation here fails before a request is sent.
bool TVelmoraClientProdutoNotaFiscal::IsNFe(const std::string& chave) const {
  const std::string modelo = ModeloDaChave(chave);
  if (modelo == "55") return true;
  if (modelo == "65") return false;
  throw base::Exception("Modelo " + modelo + " inválido extraído da chave " + chave + ".");
}

TVelmoraClientNotaFiscalBase& TVelmoraClientProdutoNotaFiscal::ClientOf(const std::string& chave) const {
  if (IsNFe(chave)) return parent_.NFe().NotaFiscal();
  return parent_.NFCe().NotaFiscal();
}

TVelmoraClientProdutoNotaFiscal& TVelmoraClientProdutoNotaFiscal::AddChaveEletronica(const std::string& value) {
  // The queue is chosen by IsNFe, so a key with a bad model throws and neither queue changes.
  auto& chaves = IsNFe(value) ? chave_nfe_ : chave_nfce_;
  AddOnce(chaves, value);
  return *this;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientProdutoNotaFiscal::ConsultarChave(
    const std::string& chave) {
  // Calls the query named for each model rather than going through ClientOf.
  if (IsNFe(chave)) return parent_.NFe().NotaFiscal().ConsultarChaveNFe(chave);
  return parent_.NFCe().NotaFiscal().ConsultarChaveNFCe(chave);
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientProdutoNotaFiscal::Cancelar(
    const std::string& chave, const std::string& justificativa) {
  return ClientOf(chave).Cancelar(chave, justificativa);
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientProdutoNotaFiscal::Danfe(const std::string& chave) {
  return ClientOf(chave).Danfe(chave);
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientProdutoNotaFiscal::XmlDestinatario(const std::string& chave) {
  return ClientOf(chave).XmlDestinatario(chave);
}

void TVelmoraClientProdutoNotaFiscal::XmlDestinatario(const std::string& chave,
                                                      const std::filesystem::path& save_as) {
  ClientOf(chave).XmlDestinatario(chave, save_as);
}

// The keys are moved into locals first. A throw from the NF-e integration therefore skips the
// NFC-e request, and those NFC-e keys are lost rather than kept for a retry.
void TVelmoraClientProdutoNotaFiscal::Integrar() {
  std::vector<std::string> nfe, nfce;
  nfe.swap(chave_nfe_);  // both queues emptied whatever happens below
  nfce.swap(chave_nfce_);
  if (!nfe.empty()) {
    auto& client = parent_.NFe().NotaFiscal();
    for (const auto& chave : nfe) client.AddChaveEletronica(chave);
    // The keys are copied into the model's client just before its own Integrar, so that client
    // sends them in one request.
    client.Integrar(true);
  }
  if (!nfce.empty()) {
    auto& client = parent_.NFCe().NotaFiscal();
    for (const auto& chave : nfce) client.AddChaveEletronica(chave);
    client.Integrar(true);
  }
}

TVelmoraListaNotas TVelmoraClientProdutoNotaFiscal::List(bool ambos_modelos) {
  // The queued integration keys end with the list, as the filters do.
  base::ScopeExit reset([this] {
    filtro_ = {};
    chave_nfe_.clear();
    chave_nfce_.clear();
  });
  // Every filter goes to the NF-e client, and ambos_modelos is passed on unchanged.
  auto& client = parent_.NFe().NotaFiscal();
  client.DataEmissaoInicio(filtro_.emissao.inicio)
      .DataEmissaoFim(filtro_.emissao.fim)
      .DataCancelamentoInicio(filtro_.cancelamento.inicio)
      .DataCancelamentoFim(filtro_.cancelamento.fim)
      .Id(filtro_.id);
  // Each stored situation is added one at a time to the NF-e client.
  for (auto situacao : filtro_.situacao) client.AddSituacao(situacao);
  // The optional filters are sent only when set. When unset, the NF-e client's own setting for
  // that filter is left as it is.
  if (filtro_.integrado) client.Integrado(*filtro_.integrado);
  if (filtro_.devolucao) client.Devolucao(*filtro_.devolucao);
  return client.List(ambos_modelos);
}

// Releases the receipt client before the note client, the reverse of the default order, which
// destroys members opposite to their declaration.
TVelmoraClientProduto::~TVelmoraClientProduto() {
  impressora_.reset();
  nota_fiscal_.reset();
}
