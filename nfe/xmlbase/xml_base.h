#pragma once
// What the libxml2-based writers and readers share: the signature record, typed
// reading of element and attribute content, the CNPJ-or-CPF pair, the Signature
// element, and the filter every written text goes through.
#include <functional>
#include <string>
#include <string_view>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/variant.h"

class TDUDeXmlNode;
class TDUDeXmlAttribute;

// The XML-DSig values of a signed document.
class TSignature {
 public:
  std::string URI;               // Reference URI as written, "#" included
  std::string DigestValue;       // Base64
  std::string SignatureValue;    // Base64
  std::string X509Certificate;   // Base64
  std::string IdSignature;       // extra attribute text of the Signature start tag
  std::string IdSignatureValue;  // extra attribute text of the SignatureValue start tag

  void Clear() { *this = TSignature(); }
  void Assign(const TSignature& source) { *this = source; }
  // The enveloped signature block as one line, values written as they are.
  std::string GerarXML() const;
};

namespace DUDeXmlBase {

// Optional routine asked first by ObterConteudoTag: it gets the node, the type and
// the trimmed content, and sets tratado with valor to answer in its place. Nothing in
// the system sets it.
using ObterConteudoTagHookFunc = std::function<void(TDUDeXmlNode* node, TDUDeTipoCampo tipo,
                                                    const std::string& conteudo, bool& tratado, Variant& valor)>;
extern ObterConteudoTagHookFunc ObterConteudoTagHook;

// The typed value of an element's text content (trimmed); nil reads as empty.
// Integers and decimals never raise; unreadable dates and times raise
// base::EConvertError.
Variant ObterConteudoTag(TDUDeXmlNode* node, TDUDeTipoCampo tipo);
// The attribute's value trimmed; empty for nil.
std::string ObterConteudoAtributo(TDUDeXmlAttribute* atributo);
// The trimmed content of the child CNPJ, else of the child CPF.
std::string LerCNPJCPF(TDUDeXmlNode* node);
// Fills URI, DigestValue, SignatureValue and X509Certificate from a Signature
// element (any prefix). Missing parts read as empty; nil changes nothing.
void LerSignature(TDUDeXmlNode* node, TSignature& signature);

// The text filter of written content, in this order: accents removed (Windows-1252
// letters to plain ones, every other non-printable character to a blank, line breaks
// kept) or, with accents kept, the characters XML cannot hold made blanks; runs of
// blanks collapsed, line breaks replaced by quebra_de_linha, trimmed.
std::string FiltrarTextoXML(bool retirar_espacos, std::string_view texto, bool retirar_acentos = true,
                            bool substituir_quebras = true, std::string_view quebra_de_linha = ";");
// The steps of the filter, for filters that put more steps between them.
std::string RetirarAcentos(std::string_view texto);
// The text as UTF-8 with every character an XML document cannot hold (control
// characters other than TAB, LF and CR; U+FFFE and U+FFFF) made a blank.
std::string TrocarCaracteresProibidos(std::string_view texto);
// RetirarAcentos when asked, else TrocarCaracteresProibidos.
std::string TextoPermitido(std::string_view texto, bool retirar_acentos);
std::string ColapsarEspacos(std::string_view texto);
// Only when the trimmed text is not empty: CR LF and lone CR become LF, and LF
// becomes quebra when that is not LF itself.
std::string SubstituirQuebrasLinha(std::string_view texto, std::string_view quebra);

// "True" when the text in lower case is "true", else "False".
std::string NormalizarBooleano(std::string_view texto);

}  // namespace DUDeXmlBase
