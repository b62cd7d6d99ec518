/*
 * Implements the NF-e note client, its account and series clients and the facade over them. The
 * note client sends notes, correction letters and returns through Prepare, a body and Execute, and
 * its List can merge in the company's NFC-e notes. For that it copies its filters into an inner
 * NFC-e note client, runs that list first, then its own, and clears its filters on every exit.
 */
#include "cloud/clients/nfe.h"

#include "base/scope_exit.h"

// ---- notes ----------------------------------------------------------------------

TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::App(const std::string& value) {
  app_ = value;
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::AddChaveEletronica(const std::string& value) {
  AddOnce(chave_eletronica_, value);
  return *this;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFeNotaFiscal::Enviar(
    const TVelmoraModeloNotaFiscal& nota) {
  // The "app" header goes on the request just prepared, before the body.
  Prepare("POST", NotaPath()).AddHeader("app", app_);
  SetBodyText(ObjectToJsonString(nota));
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloCCe> TVelmoraClientNFeNotaFiscal::EnviarCCe(const std::string& chave,
                                                                          const std::string& correcao) {
  Prepare("POST", NotaPath() + "/" + UrlEncode(chave) + "/cce").AddHeader("app", app_);
  // The body is written by hand; JsonQuoted makes the correction text a valid JSON string.
  SetBodyText("{\"textoCorrecao\": " + JsonQuoted(correcao) + "}");
  Execute();
  // The letter was accepted: an answer with nothing in it still gives the letter,
  // or the user would send it again and make a second event.
  auto cce = ModelOrDefault<TVelmoraModeloCCe>();
  // The key is always taken from the argument, whatever the answer holds.
  cce->chaveEletronica = chave;
  return cce;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFeNotaFiscal::EnviarDevolucao(
    const std::string& chave_devolvida, const std::string& motivo, const TVelmoraModeloNotaFiscal& nota) {
  TJsonValue body = TJsonValue::object();
  // The body pairs the reason with the new note's JSON object.
  body["motivo"] = motivo;
  body["notaFiscal"] = ObjectToJsonObject(nota);
  Prepare("POST", NotaPath() + "/" + UrlEncode(chave_devolvida) + "/devolucao").AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaResult();
}

TVelmoraListaNotas TVelmoraClientNFeNotaFiscal::List(bool ambos_modelos) {
  // Clears the filters on return or throw, merged list or not.
  base::ScopeExit reset([this] { filtro_ = {}; });
  TVelmoraListaNotas notas;
  if (ambos_modelos) {
    // The NFC-e list takes no return filter; it clears its copy itself.
    client_nfce_.filtro_ = filtro_;
    client_nfce_.filtro_.devolucao.reset();
    // The NFC-e list runs first, so its notes come before the NF-e ones.
    auto nfce = client_nfce_.List();
    // Extracting index 0 until the list is empty moves the notes in order; each is marked as
    // NFC-e.
    while (!nfce.Empty()) {
      auto nota = nfce.Extract(0);
      nota->modelo = TDFModeloEmissao::meNFCe;
      notas.Add(std::move(nota));
    }
  }
  // filtro_ is still intact here, as the reset runs only when List leaves.
  filtro_.AddQuery(Prepare("GET", NotaPath()));
  auto nfe = ExecuteLista();
  while (!nfe.Empty()) notas.Add(nfe.Extract(0));
  return notas;
}

// Never merges the NFC-e notes.
TVelmoraDataPacket TVelmoraClientNFeNotaFiscal::ListOle() { return NotasDataPacket(List(false)); }

// ---- sub-facade -----------------------------------------------------------------

TVelmoraClientNFe::~TVelmoraClientNFe() {
  // Releases the sub-clients in declaration order.
  conta_.reset();
  nota_fiscal_.reset();
  serie_.reset();
}

TVelmoraClientNFeConta& TVelmoraClientNFe::Conta() { return VelmoraLazyClient(conta_, parent_); }
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFe::NotaFiscal() { return VelmoraLazyClient(nota_fiscal_, parent_); }
TVelmoraClientNFeSerie& TVelmoraClientNFe::Serie() { return VelmoraLazyClient(serie_, parent_); }
