#pragma once
// What the authorisation, its receipt poll and the consultation do to a loaded note
// once SEFAZ has given it a protocol: find it by key, check that the protocol is for
// the document that was signed, wrap the note and the protocol in nfeProc, and save it.
#include <string>

class NotaFiscal;
class TNotasFiscais;
class TDUDeNFe;

namespace DUDeNotaProtocolada {

// The first note whose key (NumID) is the given key without its letter prefix;
// nullptr when none is.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chave);

// With ValidarDigest set and a digVal in the protocol, the note's DigestValue must be
// the same text (Base64: case matters); else EDUDeNFeException "DigestValue do
// documento <key> não confere.". SomenteSeAssinada skips the check for a note that
// carries no DigestValue (a note loaded without its signature).
void ConferirDigest(const TDUDeNFe& componente, const NotaFiscal& nota, const std::string& digVal,
                    bool SomenteSeAssinada);

// An element of an answer (a protocol, a retInutNFe) as a document of its own,
// serialised again (double quotes, its namespaces declared on it, none borrowed from
// the envelope); the text as it came when it does not parse.
std::string ElementoSerializado(const std::string& protocolo);

// nfeProc of the NFe element in xmlNFe and the protocol, in the layout version given,
// becomes the note's XML (and its signed XML). A protocol that cannot be wrapped raises
// EDUDeNFeException, so that a note is never reported authorised without its nfeProc.
void GerarNFeProc(TDUDeNFe& componente, NotaFiscal& nota, const std::string& xmlNFe, const std::string& xmlProt,
                  const std::string& versao);

// Writes the note's XML over the file it was loaded from, when that file exists, and
// under its default name in the note folder unless that is the same file.
void GravarNota(TDUDeNFe& componente, NotaFiscal& nota);

}  // namespace DUDeNotaProtocolada
