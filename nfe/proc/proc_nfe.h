#pragma once
// The authorisation protocol of one NF-e/NFC-e and the nfeProc document built from
// the signed note and that protocol.
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/datetime_offset.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/gerador/gerador.h"
#include "nfe/xmlbase/xml_base.h"

class TDUDeXmlNode;

// The protocol record proper: what a copy of TProcNFe takes. Its compiler copy is
// the copy, so a field added here cannot be left out of Assign.
struct TProcNFeRegistro {
  std::string PathNFe;             // file holding the NF-e XML
  std::string PathRetConsReciNFe;  // file holding a receipt consultation answer
  std::string PathRetConsSitNFe;   // file holding a situation consultation answer
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chNFe;
  // With the UTC offset it was read with, written back unchanged; without one the
  // offset of the configured zone is written.
  base::DateTimeOffset dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;  // layout version, written as given into the versao attributes
  int cMsg = 0;
  std::string xMsg;
  std::string IdInfProt;  // the Id attribute of infProt as read; empty: "ID" + nProt
  TSignature signature;   // SEFAZ's signature of the protocol, when it has one
  std::string XML_NFe;   // the signed NF-e to wrap
  std::string XML_prot;  // the protNFe to append
};

class TProcNFe : public TProcNFeRegistro {
 public:
  TProcNFe();

  // The generator the nfeProc is built in: ArquivoFormatoXML holds the result and
  // ListaDeAlertas what kept it from being built.
  TGerador& Gerador() { return FGerador; }
  const TGerador& Gerador() const { return FGerador; }

  // Copies the record; the generator keeps its own output and alerts, which belong
  // to this object's last build, not the source's.
  void Assign(const TProcNFe& source) { static_cast<TProcNFeRegistro&>(*this) = source; }

  // Builds nfeProc into Gerador().ArquivoFormatoXML. When XML_NFe and XML_prot are
  // both empty they are gathered first from the files named above or, without answer
  // files, the protocol from the record's own fields. Returns false, with the output
  // empty and the reasons in Gerador().ListaDeAlertas, when it could not build a
  // complete document.
  bool GerarXML();

 private:
  void ReunirTextos();
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao();
  std::string ProtocoloDosCampos() const;

  TGerador FGerador;
};

namespace pcnProcNFe {

// "<name>" + the text between the first start tag and the next end tag of that name
// in texto + "</name>"; empty content when the element is absent.
std::string CopiarElemento(std::string_view nome, std::string_view texto);

// The one group of an element that, as parsed, speaks of one document: the element
// holds exactly one element named grupo (itself or one below it), and every element
// named as one of campos stands once at most, and only as a child of that group.
// What a reader takes from the group is then all the element says: no second group or
// key, nested anywhere, rides along into a document built from it. nullptr when the
// element is not so. It is the group check of the rule of whose note a document is
// (nota_do_documento.h), for an answer a service already holds as a tree.
const TDUDeXmlNode* GrupoUnico(const TDUDeXmlNode* elemento, std::string_view grupo,
                               std::initializer_list<std::string_view> campos);

// Whether a protocol read from an answer is one protocol (one infProt) naming that
// document alone (one key, equal to chave): an answer that slips a second infProt or
// key into it would otherwise give a processed document that proves another note, or
// two. False for a text that does not parse. Read by the streaming pass of the rule of
// whose note a document is (nota_do_documento.h).
bool ProtocoloSoDoDocumento(const std::string& protocolo, std::string_view tag_chave, const std::string& chave);

}  // namespace pcnProcNFe
