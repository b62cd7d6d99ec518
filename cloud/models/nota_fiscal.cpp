/*
 * Maps of the note to issue and of the e-mail request, adders for items and payments that return
 * the new index, the change computation, and chainable recipient adders that share one local
 * helper. CalcularTroco reads the payments and writes valorTroco. For the change to be correct, it
 * must run after the payments are filled and before the note is written.
 */
#include "cloud/models/nota_fiscal.h"

void TVelmoraModeloNotaFiscal::Map(TVelmoraJsonMapper& m) {
  m.Float("idPessoa", idPessoa);
  m.Text("_id", _id);
  m.Text("RP", RP);
  m.Float("numeroNota", numeroNota);
  m.Text("serie", serie);
  m.Text("naturezaOperacao", naturezaOperacao);
  m.DateTime("dataEmissao", dataEmissao);
  m.DateTime("dataCompetencia", dataCompetencia);
  m.Money("valorTotalNF", valorTotalNF);
  m.Money("valorTroco", valorTroco);
  m.Text("informacoesAdicionais", informacoesAdicionais);
  m.Text("informacoesAdicionaisFisco", informacoesAdicionaisFisco);
  m.Float("idConta", idConta);
  m.Text("codigoDaReserva", codigoDaReserva);
  m.Text("integrationCode", integrationCode);
  m.Text("chaveEletronica", chaveEletronica);
  m.Object("destinatario", destinatario);
  m.Object("emitente", emitente);
  m.Text("codigoMunicipioConsumo", codigoMunicipioConsumo);
  m.List("itens", itens);
  m.List("pagamentos", pagamentos);
}

int TVelmoraModeloNotaFiscal::AddItem() {
  // New appends at the end, so the new element's index is Count() - 1; the first call on an empty
  // list returns 0.
  itens.New();
  return itens.Count() - 1;
}

int TVelmoraModeloNotaFiscal::AddPagamento() {
  pagamentos.New();
  return pagamentos.Count() - 1;
}

void TVelmoraModeloNotaFiscal::CalcularTroco() {
  // Example: a total of 100.00 with payments of 60.00 and 50.00 gives -10.00. The result can be
  // negative, and with no payments it equals the total.
  valorTroco = valorTotalNF;
  for (const auto& pagamento : pagamentos) {
    // Currency keeps four decimals, so each step rounds to 0.0001.
    valorTroco -= base::Currency::FromDouble(pagamento->valor);
  }
}

void TVelmoraModeloEmail::Map(TVelmoraJsonMapper& m) {
  m.DateTime("dataEmissaoInicio", dataEmissaoInicio);
  m.DateTime("dataEmissaoFim", dataEmissaoFim);
  m.Boolean("enviarPeriodoCompleto", enviarPeriodoCompleto);
  // When reading, both names target the same vector, and chaveEletronica is visited second.
  m.TextArray("numeroNFSe", chaves);
  m.TextArray("chaveEletronica", chaves);
  m.Text("remetente", remetente);
  m.Text("assunto", assunto);
  m.Text("texto", texto);
  m.List("destinatarios", destinatarios);
  m.List("destinatariosCc", destinatariosCc);
  m.List("destinatariosBcc", destinatariosBcc);
}

namespace {
// Appends one recipient with no check for an empty or repeated e-mail.
void AddTo(base::OwningList<TVelmoraModeloEmailDestinatario>& list, const std::string& email, const std::string& name) {
  auto* d = list.New();
  d->email = email;
  d->nome = name;
}
}  // namespace

// Returns *this so calls chain, as in mail.AddDestinatario(a, n).AddDestinatarioCc(b, m).
TVelmoraModeloEmail& TVelmoraModeloEmail::AddDestinatario(const std::string& email, const std::string& name) {
  AddTo(destinatarios, email, name);
  return *this;
}
TVelmoraModeloEmail& TVelmoraModeloEmail::AddDestinatarioCc(const std::string& email, const std::string& name) {
  AddTo(destinatariosCc, email, name);
  return *this;
}
TVelmoraModeloEmail& TVelmoraModeloEmail::AddDestinatarioBcc(const std::string& email, const std::string& name) {
  AddTo(destinatariosBcc, email, name);
  return *this;
}
