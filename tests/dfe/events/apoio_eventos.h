#pragma once
// What the event writer tests share: keys with right check digits, an event filled
// with the frame's data, a fixed UTC offset, and validation of a batch against the
// frame schema and of every detEvento against its own event schema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datetime.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/messages/leitura.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/timezone.h"
#include "nfe/xml/xml_document.h"
#include "tests/dfe/messages/apoio.h"

namespace apoio_eventos {

inline const std::string kNS = "http://www.portalfiscal.inf.br/nfe";
inline const std::string kCNPJ = "12345678000195";
inline const std::string kCPF = "12345678909";

// Keys of São Paulo, May 2024, number 10.
inline std::string Chave(int modelo, const std::string& emitente = kCNPJ, int serie = 1, int uf = 35) {
  return DUDeDFeUtil::MontarChaveDFe(uf, emitente, serie, base::EncodeDate(2024, 5, 1), 10, 1, 12345678, modelo);
}

inline base::TDateTime Momento() { return base::EncodeDateTime(2024, 5, 10, 14, 30, 0); }

// Signature values a signer would have filled; any Base64 passes the schema.
inline TSignature Assinatura(const std::string& uri) {
  TSignature s;
  s.URI = uri;
  s.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  s.SignatureValue = "U2lnbmF0dXJlVmFsdWU=";
  s.X509Certificate = "Q2VydGlmaWNhZG8=";
  return s;
}

// A new event of that kind with the frame filled and a signature, so that the batch
// can be checked against the schemas (which demand a Signature in every evento).
inline TInfEventoCollectionItem* NovoEvento(TEventoNFe& w, TDUDeTipoEvento tipo, const std::string& chave = Chave(65)) {
  TInfEventoCollectionItem* item = w.Evento().New();
  TInfEvento& inf = item->InfEvento;
  inf.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  inf.CNPJ = kCNPJ;
  inf.chNFe = chave;
  inf.dhEvento = Momento();
  inf.tpEvento = tipo;
  inf.nSeqEvento = 1;
  item->signature = Assinatura("#ID" + inf.TipoEvento() + chave + "01");
  return item;
}

// Every test runs with a fixed offset, whatever the machine's zone.
class EventosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    salvo_ = TimeZoneConfGlobal();
    TimeZoneConfGlobal().SetModoDeteccao(tzManual);
    TimeZoneConfGlobal().SetTimeZoneStr("-03:00");
  }
  void TearDown() override { TimeZoneConfGlobal() = salvo_; }

 private:
  TTimeZoneConf salvo_;
};

// The i-th detEvento element as written, tags included; empty when absent.
inline std::string DetEvento(const std::string& xml, int i = 0) {
  std::size_t inicio = 0;
  for (int n = 0; n <= i; ++n) {
    inicio = xml.find("<detEvento", n == 0 ? 0 : inicio + 1);
    if (inicio == std::string::npos) return {};
  }
  const std::size_t fim = xml.find("</detEvento>", inicio);
  return xml.substr(inicio, fim + 12 - inicio);
}

// The errors of the batch against the frame schema and of each detEvento against
// the given event schema, the way the event service checks them; empty when valid.
inline std::string ErrosDoLote(const std::string& xml, const std::string& xsd_detalhe) {
  std::string erros = apoio::ErrosDeSchema(xml, "envEvento_v1.00.xsd");
  TDUDeXmlDocument doc;
  doc.LoadFromXml(xml);
  DFeLeitura::TPartesGuardadas partes(xml.size());
  for (const TDUDeXmlNode* evento : DFeLeitura::Filhos(doc.Root(), "evento")) {
    const TDUDeXmlNode* det = DFeLeitura::Filho(DFeLeitura::Filho(evento, "infEvento"), "detEvento");
    if (!det) continue;
    const std::string e = apoio::ErrosDeSchema(DFeLeitura::TextoElemento(det, partes), xsd_detalhe);
    if (!e.empty()) erros += " detEvento: " + e;
  }
  return erros;
}

}  // namespace apoio_eventos
