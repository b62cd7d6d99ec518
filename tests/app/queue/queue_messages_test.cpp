/*
 * Checks the texts the queue builders produce. MensagemIntegrarNotaEletronica turns a note model
 * plus an id into a JSON object whose enum fields are written as their enumerator names, and
 * MensagemAtualizarNumeracao builds the numbering message. The golden tests compare the exact
 * text, member order included, while the edge test parses the output back and checks the one
 * member each change touches.
 */
#include "app/queue/queue_messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace app {
namespace {

// One note with every field filled, shared by all three uses; its paths hold backslashes, a slash
// and accented letters so that escaping shows in the golden text.
TOstrelModeloNotaEletronica NotaExemplo() {
  TOstrelModeloNotaEletronica n;
  n.IdEmpresa = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
  n.NumeroRP = "100042";
  n.Serie = "1";
  n.NumeroNota = 1234;
  n.ValorTotal = 25.9;
  n.DataEmissao = base::EncodeDateTime(2024, 3, 7, 14, 5, 9);
  n.Situacao = TNFCeSituacaoNotaEletronica::snAutorizada;
  n.ChaveEletronica = "35240311222333000181650010000012341123456780";
  n.Ambiente = TNFCeAmbiente::taProducao;
  n.ChaveContingencia = "35240311222333000181650010000012349123456785";
  n.PathXml = "C:\\Velmora\\NFCe\\XML\\São José/nota.xml";
  n.PathXmlEnvio = "";
  n.PathXmlContingencia = "C:\\cont\\Ação.xml";
  n.Protocolo = "135240000012345";
  // The golden text shows "OFFLINE" written as feContingenciaOffline, and the edge cases show the
  // match is case-sensitive: lowercase gives feNormal.
  n.FormaEmissao = "OFFLINE";
  n.Status = 100;
  return n;
}

TEST(QueueMessages, NoteMessageGoldenText) {
  // The id goes into "_id" unchanged, braces included; the empty PathXmlEnvio gives "", and
  // "integrado" is false although NotaExemplo sets no such field.
  EXPECT_EQ(MensagemIntegrarNotaEletronica(NotaExemplo(), "{0F8FAD5B-D9CB-469F-A165-70867728950E}"),
            R"({"_id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","ambiente":"taProducao",)"
            R"("idEmpresa":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","RP":"100042","numeroNota":1234,"serie":"1",)"
            R"("dataEmissao":"2024-03-07T14:05:09","valorTotal":25.9,"formaEmissao":"feContingenciaOffline",)"
            R"("situacao":"snAutorizada","chaveEletronica":"35240311222333000181650010000012341123456780",)"
            R"("status":100,"protocolo":"135240000012345",)"
            R"("chaveContingencia":"35240311222333000181650010000012349123456785",)"
            R"("pathXml":"C:\\Velmora\\NFCe\\XML\\S\u00E3o Jos\u00E9\/nota.xml","pathXmlEnvio":"",)"
            R"("pathXmlContingencia":"C:\\cont\\A\u00E7\u00E3o.xml","integrado":false})");
}

TEST(QueueMessages, NoteMessageEdgeValues) {
  struct Case {
    const char* nome;
    void (*muda)(TOstrelModeloNotaEletronica&);
    const char* member;
    // esperado is a JSON value so one table can compare strings, integers and doubles; a zero or
    // negative DataEmissao comes out as an empty string rather than a date.
    nlohmann::json esperado;
  } cases[] = {
      {"data zero", [](TOstrelModeloNotaEletronica& n) { n.DataEmissao = 0; }, "dataEmissao", ""},
      {"data negativa", [](TOstrelModeloNotaEletronica& n) { n.DataEmissao = -1; }, "dataEmissao", ""},
      {"offline minusculo", [](TOstrelModeloNotaEletronica& n) { n.FormaEmissao = "offline"; }, "formaEmissao",
       "feNormal"},
      {"numero 123", [](TOstrelModeloNotaEletronica& n) { n.NumeroNota = 123; }, "numeroNota", 123},
      {"valor 10.5", [](TOstrelModeloNotaEletronica& n) { n.ValorTotal = 10.5; }, "valorTotal", 10.5},
      {"homologacao", [](TOstrelModeloNotaEletronica& n) { n.Ambiente = TNFCeAmbiente::taHomologacao; },
       "ambiente", "taHomologacao"},
      {"inutilizada", [](TOstrelModeloNotaEletronica& n) { n.Situacao = TNFCeSituacaoNotaEletronica::snInutilizada; },
       "situacao", "snInutilizada"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh example note, so one case's change never leaks into the next.
    auto nota = NotaExemplo();
    c.muda(nota);
    const auto json = nlohmann::json::parse(MensagemIntegrarNotaEletronica(nota, "{X}"));
    EXPECT_EQ(json[c.member], c.esperado) << c.nome;
  }
}

TEST(QueueMessages, NumberingMessageGoldenText) {
  // RP comes out empty and situacao as snsInutilizado, neither taken from the arguments; the last
  // argument becomes "data" in ISO form.
  EXPECT_EQ(MensagemAtualizarNumeracao("3f2504e0-4f89-11d3-9a0c-0305e82c3301", TNFCeAmbiente::taHomologacao, "2", 57,
                                       "C:\\Velmora\\inutilizacao_serie_2_numero_57_a_57_2024.xml",
                                       base::EncodeDateTime(2024, 12, 31, 23, 59, 59)),
            R"({"idEmpresa":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","ambiente":"taHomologacao","numeroNota":57,)"
            R"("serie":"2","RP":"","data":"2024-12-31T23:59:59","situacao":"snsInutilizado",)"
            R"("pathXml":"C:\\Velmora\\inutilizacao_serie_2_numero_57_a_57_2024.xml"})");
}

}  // namespace
}  // namespace app
