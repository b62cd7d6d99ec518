/*
 * Turns one note, or one invalidated number, into the JSON text of a queue message using
 * JsonObjectWriter, which writes members in the order they are called. Both functions depend only
 * on their arguments: the message id and the current time come from the caller.
 */
#include "app/queue/queue_messages.h"

#include "app/queue/json_writer.h"

namespace app {

std::string MensagemIntegrarNotaEletronica(const TOstrelModeloNotaEletronica& nota, const std::string& id) {
  JsonObjectWriter json;
  json.String("_id", id)
      .String("ambiente", AmbienteEnumName(nota.Ambiente))
      .String("idEmpresa", nota.IdEmpresa)
      .String("RP", nota.NumeroRP)
      .Number("numeroNota", nota.NumeroNota)
      .String("serie", nota.Serie);
  // A note with no emission date (zero or below) still gets the member, as an empty string, so the
  // list of members keeps the same shape.
  if (nota.DataEmissao > 0)
    json.DateTime("dataEmissao", nota.DataEmissao);
  else
    json.String("dataEmissao", "");
  json.Number("valorTotal", nota.ValorTotal)
      .String("formaEmissao", nota.FormaEmissao == "OFFLINE" ? "feContingenciaOffline" : "feNormal")
      .String("situacao", SituacaoEnumName(nota.Situacao))
      .String("chaveEletronica", nota.ChaveEletronica)
      .Integer("status", nota.Status)
      .String("protocolo", nota.Protocolo)
      .String("chaveContingencia", nota.ChaveContingencia)
      .String("pathXml", nota.PathXml)
      .String("pathXmlEnvio", nota.PathXmlEnvio)
      .String("pathXmlContingencia", nota.PathXmlContingencia)
      .Boolean("integrado", false);
  return json.Text();
}

std::string MensagemAtualizarNumeracao(const std::string& id_empresa, TNFCeAmbiente ambiente,
                                       const std::string& serie, std::int32_t numero, const std::string& path_xml,
                                       base::TDateTime agora) {
  // RP is always sent empty here, and situacao is always the invalidated state.
  return JsonObjectWriter()
      .String("idEmpresa", id_empresa)
      .String("ambiente", AmbienteEnumName(ambiente))
      .Integer("numeroNota", numero)
      .String("serie", serie)
      .String("RP", "")
      .DateTime("data", agora)
      .String("situacao", "snsInutilizado")
      .String("pathXml", path_xml)
      .Text();
}

}  // namespace app
