#pragma once
// What the authorisation, its receipt poll and the consultation do to a loaded note
// once SEFAZ has given it a protocol: find it by key, check that the protocol is for
// the document that was signed, wrap the note and the protocol in nfeProc, and save it.
#include <string>
#include <utility>
#include <vector>

#include "dfe/messages/proc_dfe.h"

class NotaFiscal;
class TDUDeXmlNode;
class TNotasFiscais;
class TDUDeNFe;
struct TProtDFeCollectionItem;

namespace DUDeNotaProtocolada {

// The first note whose key (NumID) is the given key without its letter prefix;
// nullptr when none is.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chave);

// The note of the batch a protocol answers. A protocol whose key is no note's answers
// another request: raises EDUDeNFeException, naming the key that disagreed with the
// note sent when the batch was of one note.
NotaFiscal& NotaDoProtocolo(TNotasFiscais& notas, const TProcDFe& protocolo);

// The protocol of a receipt poll in the form the other answers give it.
TProcDFe ProtocoloDe(const TProtDFeCollectionItem& protocolo);

// The one step that gives a note its protocol. The protocol must belong to the note:
// its chNFe is the note's key, its tpAmb the note's, an authorisation (100, 150)
// carries nProt and digVal, and a digVal is the note's DigestValue, byte for byte
// (Base64: case matters). A protocol that disagrees raises EDUDeNFeException naming
// the field, and the note stays as it was: a note is never recorded as authorised by
// a protocol that is not its own. Otherwise the note's procNFe takes every field of
// the protocol (tpAmb and verAplic included: they are the protocol's, not the
// answer's), and an authorised note becomes its nfeProc in the layout version given.
// xmlProt is the protNFe element as the answer holds it: it must be one protocol
// (one infProt) naming the note alone (one chNFe), since the reader took the first of
// each and the nfeProc would keep the element whole.
void ConferirProtocolo(const NotaFiscal& nota, const TProcDFe& protocolo);
void ConferirProtocolo(const NotaFiscal& nota, const TProcDFe& protocolo, const std::string& xmlProt);
void ProtocolarNota(TDUDeNFe& componente, NotaFiscal& nota, const TProcDFe& protocolo, const std::string& xmlProt,
                    const std::string& versao);

// An answer about the notes of these keys names no other, wherever it may stand:
// every chNFe of the answer (root is its root element) holds one of the keys, and it
// holds no more infProt than the protocols read from it. Raises EDUDeNFeException
// otherwise.
void ConferirChavesDaResposta(const TDUDeXmlNode* raiz, const std::vector<std::string>& chaves, int protocolos);
void ConferirChavesDaResposta(const std::string& resposta, const std::vector<std::string>& chaves, int protocolos);
// The same check of an answer read a document at a time (the answer without its
// parts, then each part, DFeLeitura::LerRespostaPorPartes): what each names is counted
// (Contar, the root of each), then checked as a whole (Conferir).
class TChavesDaResposta {
 public:
  explicit TChavesDaResposta(std::vector<std::string> chaves) : FChaves(std::move(chaves)) {}
  void Contar(const TDUDeXmlNode* raiz);
  void Conferir(int protocolos) const;
  // The first key of the request.
  const std::string& Primeira() const { return FChaves.front(); }

 private:
  std::vector<std::string> FChaves;
  int FProtocolos = 0;
  bool FOutra = false;
  std::string FPrimeiraOutra;  // the first chNFe of no key of the request
};
// An answer, or the part of it that is kept, holds no text beside its elements
// (DFeLeitura::TextoForaDosCampos): the checks read elements and fields, and such
// text would be kept unread. Raises EDUDeNFeException naming what (oQue: "Protocolo
// do documento ...") and quoting the start of the text; RecusarTextoForaDosCampos
// raises it for such a text found already.
void ConferirTextoForaDosCampos(const TDUDeXmlNode* raiz, const std::string& oQue);
[[noreturn]] void RecusarTextoForaDosCampos(const std::string& texto, const std::string& oQue);
// The keys of the notes of a batch, in list order.
std::vector<std::string> ChavesDoLote(TNotasFiscais& notas);

// An element of an answer (a protocol, a retInutNFe) as a document of its own,
// serialised again (double quotes, its namespaces declared on it, none borrowed from
// the envelope) with only what a reader reads (DFeLeitura::TextoElemento): a comment,
// a processing instruction or text beside its elements is not kept. A text that does
// not parse raises EDUDeNFeException: nothing unread is kept.
std::string ElementoSerializado(const std::string& protocolo);

// Writes the note's XML over the file it was loaded from, when that file exists, and
// under its default name in the note folder unless that is the same file.
void GravarNota(TDUDeNFe& componente, NotaFiscal& nota);

}  // namespace DUDeNotaProtocolada
