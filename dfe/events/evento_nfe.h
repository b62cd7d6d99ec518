#pragma once
// The envEvento request: a batch of NF-e events in the layout of the published event
// schemas. The writer only writes: the event service signs every evento on its own,
// validates and sends. Data problems never stop it; they become alert lines.
#include <cstdint>
#include <memory>
#include <string>

#include "base/object_list.h"
#include "dfe/messages/eventos.h"
#include "nfe/xmlbase/xml_base.h"
#include "nfe/xmlbase/xml_writer.h"

class TInfEventoCollectionItem {
 public:
  TInfEvento InfEvento;
  // A Signature element follows infEvento when its URI is set.
  TSignature signature;
  // The answer for this event and the signed event text, kept by the sending service.
  TRetInfEvento RetInfEvento;
  std::string XML;
};
using TInfEventoCollection = base::OwningList<TInfEventoCollectionItem>;

class TEventoNFe : public TDUDeXmlWriter {
 public:
  TEventoNFe() = default;
  ~TEventoNFe() override = default;

  std::int64_t idLote = 0;
  // Written in the versao of envEvento, evento and detEvento and in verEvento.
  std::string Versao;
  // The request text of the last GerarXml, on one line.
  std::string XmlEnvio;

  // The events in writing order.
  TInfEventoCollection& Evento() { return FEvento; }
  const TInfEventoCollection& Evento() const { return FEvento; }
  // The writer's events become the given list's items, which move over: the given
  // list is left empty, so every item keeps exactly one owner.
  void SetEvento(TInfEventoCollection&& eventos);
  // The writer's options take the given values; the caller keeps its object.
  void SetOpcoes(const TDUDeXmlWriterOptions& opcoes);

  // Builds the request into XmlEnvio and sets every event's id; always True.
  bool GerarXml() override;

  using TDUDeXmlWriter::ObterNomeArquivo;
  // The file a batch of that event kind is saved under. Raises EventoException for a
  // kind without a name, and EArgumentOutOfRangeException for a key-named kind when
  // there is no event.
  std::string ObterNomeArquivo(TDUDeTipoEvento tpEvento) const;

 protected:
  std::unique_ptr<TDUDeXmlWriterOptions> CreateOptions() override;

 private:
  void GerarEvento(TDUDeXmlNode* envEvento, TInfEventoCollectionItem& item);
  void GerarInfEvento(TDUDeXmlNode* evento, TInfEvento& inf, const std::string& id);
  void GerarDetEvento(TDUDeXmlNode* infEvento, const TInfEvento& inf);

  TInfEventoCollection FEvento;
};
