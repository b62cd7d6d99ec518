#include "dfe_ssl/libxml2/xmlsign.h"

#include <libxml/xmlerror.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/text.h"
#include "base/text_file.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "dfe_ssl/openssl/biblioteca.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_esquemas.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xmlbase/signature_ids.h"

using namespace DUDeLibXml2;

namespace {

const std::string kDSig(xmldsig::kNamespace);
constexpr const char* kFalhaParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
constexpr const char* kFalhaRaiz = "Erro: Falha ao localizar o nó Raiz";
constexpr const char* kFalhaAssinatura = "Erro: Falha ao localizar o nó de Assinatura";
constexpr const char* kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

struct Canonicalizacao {
  xmlC14NMode modo;
  bool comentarios;
  // An exclusive canonicalisation's InclusiveNamespaces PrefixList.
  std::vector<std::string> prefixosInclusivos = {};
};

// The value an algorithm identifier stands for in a table of the known ones; false
// for any other.
template <typename T, std::size_t N>
bool Conhecido(const std::pair<const char*, T> (&tabela)[N], const std::string& algoritmo, T& valor) {
  for (const auto& [nome, v] : tabela) {
    if (algoritmo == nome) {
      valor = v;
      return true;
    }
  }
  return false;
}

// The canonicalisations a signature may declare.
bool CanonicalizacaoDe(const std::string& algoritmo, Canonicalizacao& c) {
  static const std::pair<const char*, Canonicalizacao> conhecidas[] = {
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", {XML_C14N_1_0, false}},
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", {XML_C14N_1_0, true}},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", {XML_C14N_EXCLUSIVE_1_0, false}},
      {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", {XML_C14N_EXCLUSIVE_1_0, true}},
      {"http://www.w3.org/2006/12/xml-c14n11", {XML_C14N_1_1, false}},
      {"http://www.w3.org/2006/12/xml-c14n11#WithComments", {XML_C14N_1_1, true}},
  };
  return Conhecido(conhecidas, algoritmo, c);
}

// The canonicalisation an algorithm element (a Transform, CanonicalizationMethod)
// declares, with the prefixes of the InclusiveNamespaces it carries when it is the
// exclusive one: the signer canonicalised with them, so leaving them out would call an
// untouched document altered.
bool CanonicalizacaoDoElemento(xmlNodePtr elemento, Canonicalizacao& c) {
  if (!CanonicalizacaoDe(Atributo(elemento, "Algorithm"), c)) return false;
  c.prefixosInclusivos.clear();
  if (c.modo != XML_C14N_EXCLUSIVE_1_0) return true;
  static const std::string kExclusiva = "http://www.w3.org/2001/10/xml-exc-c14n#";
  xmlNodePtr inclusivos = FilhoElemento(elemento, "InclusiveNamespaces", kExclusiva.c_str());
  const std::string lista = Atributo(inclusivos, "PrefixList");
  for (std::size_t inicio = lista.find_first_not_of(" \t\r\n"); inicio != std::string::npos;) {
    const std::size_t fim = lista.find_first_of(" \t\r\n", inicio);
    c.prefixosInclusivos.push_back(lista.substr(inicio, fim - inicio));
    inicio = lista.find_first_not_of(" \t\r\n", fim);
  }
  return true;
}

// The digests whose identifiers the signature template writes.
bool DigestDe(const std::string& algoritmo, TSSLDgst& digest) {
  static const std::pair<const char*, TSSLDgst> conhecidos[] = {
      {xmldsig::kSha1.data(), dgstSHA1},
      {"http://www.w3.org/2001/04/xmlenc#sha256", dgstSHA256},
      {"http://www.w3.org/2001/04/xmlenc#sha512", dgstSHA512},
  };
  return Conhecido(conhecidos, algoritmo, digest);
}

// The digest of the RSA signature methods the template writes.
// The digest of the declared signature method: the name after the XML-DSig namespace,
// or else after that of the additional algorithms, lower-cased. A document that names
// none, or one the signer does not know, cannot be verified at all, which raises.
TSSLDgst DigestDoMetodoAssinatura(const std::string& algoritmo) {
  std::string nome;
  for (const char* ns : {"http://www.w3.org/2000/09/xmldsig#", "http://www.w3.org/2001/04/xmldsig-more#"}) {
    if (algoritmo.starts_with(ns)) {
      nome = algoritmo.substr(std::char_traits<char>::length(ns));
      break;
    }
  }
  if (nome.empty()) throw EDUDeDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  std::transform(nome.begin(), nome.end(), nome.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::pair<const char*, TSSLDgst> conhecidos[] = {
      {"rsa-sha1", dgstSHA1}, {"rsa-sha256", dgstSHA256}, {"rsa-sha512", dgstSHA512}};
  TSSLDgst digest = dgstSHA1;
  if (!Conhecido(conhecidos, nome, digest)) throw EDUDeDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
  return digest;
}

// The signed element of each kind of DF-e document that carries a signature; nullptr
// for any other element.
const char* ElementoAssinadoDe(const xmlChar* documento) {
  static const std::pair<const char*, const char*> conhecidos[] = {
      {"NFe", "infNFe"},          {"evento", "infEvento"},      {"retEvento", "infEvento"},
      {"inutNFe", "infInut"},     {"retInutNFe", "infInut"},    {"protNFe", "infProt"},
      {"cancNFe", "infCanc"},     {"retCancNFe", "infCanc"},
  };
  const char* nome = nullptr;
  return documento && Conhecido(conhecidos, reinterpret_cast<const char*>(documento), nome) ? nome : nullptr;
}

// The first element of the subtree, in document order, that passes the test.
template <typename Teste>
xmlNodePtr PrimeiroElemento(xmlNodePtr raiz, Teste teste) {
  xmlNodePtr achado = nullptr;
  PercorrerElementos(raiz, [&](xmlNodePtr no) {
    if (!teste(no)) return Passo::Entrar;
    achado = no;
    return Passo::Parar;
  });
  return achado;
}

// The number of elements of that local name in the subtree.
std::size_t ContarElementos(xmlNodePtr raiz, const std::string& nome) {
  std::size_t n = 0;
  PercorrerElementos(raiz, [&](xmlNodePtr no) {
    if (EhElemento(no, nome)) ++n;
    return Passo::Entrar;
  });
  return n;
}

// SEFAZ's answer to a request the shop signs, which holds an element of the request's
// signed element's name (retEvento's infEvento beside evento's).
bool RespostaDaSefaz(xmlNodePtr no) {
  for (const char* resposta : {"retEvento", "retInutNFe", "retCancNFe"})
    if (EhElemento(no, resposta)) return true;
  return false;
}

// The signed part of a document the shop signs (infNFe, infEvento, infInut, infCanc),
// which a reader takes for the document wherever it stands; not the part of SEFAZ's
// answer (the infEvento of a retEvento), which may come unsigned.
bool ParteAssinavelPelaLoja(xmlNodePtr no) {
  bool parte = false;
  for (const char* nome : {"infNFe", "infEvento", "infInut", "infCanc"}) parte = parte || EhElemento(no, nome);
  if (!parte) return false;
  const xmlNodePtr pai = no->parent;
  const char* daResposta =
      pai && pai->type == XML_ELEMENT_NODE && RespostaDaSefaz(pai) ? ElementoAssinadoDe(pai->name) : nullptr;
  return !(daResposta && EhElemento(no, daResposta));
}

// The elements a reader could take for the signed one: every element of its name, but,
// when the signed one is a request's, those of SEFAZ's answers beside it.
std::size_t ContarComoOAssinado(xmlNodePtr raiz, xmlNodePtr assinado) {
  const std::string nome = reinterpret_cast<const char*>(assinado->name);
  const bool pedido = AssinadoPelaLoja(assinado->parent);
  std::size_t n = 0;
  PercorrerElementos(raiz, [&](xmlNodePtr no) {
    if (EhElemento(no, nome) && !(pedido && RespostaDaSefaz(no->parent))) ++n;
    return Passo::Entrar;
  });
  return n;
}

// The element a signature belongs to as the readers see it: the first child of the
// signature's parent with that local name (with no name, the parent's first element
// that is not the signature).
xmlNodePtr ElementoDoDocumento(xmlNodePtr assinatura, std::string& nome) {
  xmlNodePtr pai = assinatura->parent;
  if (!pai || pai->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlNodePtr n = pai->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || n == assinatura) continue;
    if (nome.empty()) nome = reinterpret_cast<const char*>(n->name);
    if (EhElemento(n, nome)) return n;
  }
  return nullptr;
}

std::string SemEspacos(std::string texto) {
  std::erase_if(texto, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  return texto;
}

// Documents reach megabytes with a line break every few dozen bytes: the pieces
// between breaks are found with memchr and copied whole.
std::string SemCaractere(std::string_view texto, char c) {
  std::string resultado;
  resultado.reserve(texto.size());
  while (!texto.empty()) {
    const void* achado = std::memchr(texto.data(), c, texto.size());
    const std::size_t n = achado ? static_cast<std::size_t>(static_cast<const char*>(achado) - texto.data()) : texto.size();
    resultado.append(texto.data(), n);
    texto.remove_prefix(achado ? n + 1 : n);
  }
  return resultado;
}

std::string SemQuebrasDeLinha(std::string_view texto) {
  std::string semLF = SemCaractere(texto, '\n');
  if (semLF.find('\r') == std::string::npos) return semLF;
  return SemCaractere(semLF, '\r');
}

// An XML declaration at the start of the text (after blanks), else the empty view.
std::string_view DeclaracaoInicial(std::string_view texto) {
  const std::size_t inicio = texto.find_first_not_of(" \t\r\n");
  if (inicio == std::string_view::npos || texto.compare(inicio, 5, "<?xml") != 0) return {};
  if (inicio + 5 < texto.size() && texto[inicio + 5] != ' ' && texto[inicio + 5] != '\t' &&
      texto[inicio + 5] != '\r' && texto[inicio + 5] != '\n')
    return {};
  const std::size_t fim = texto.find("?>", inicio);
  if (fim == std::string_view::npos) return {};
  return texto.substr(0, fim + 2);
}

// The document as one line. Inside the root element a line break can only come from
// a character reference in text (the input's own line breaks were removed before
// signing): it is written back as a reference, which reads and canonicalises the same.
std::string Serializar(xmlDocPtr doc, bool comDeclaracao, std::size_t tamanhoPrevisto) {
  std::string resultado;
  resultado.reserve(tamanhoPrevisto);
  if (comDeclaracao) resultado = kDeclaracaoUTF8;
  for (xmlNodePtr no = doc->children; no; no = no->next) {
    const std::size_t inicio = resultado.size();
    AnexarSerializacao(resultado, no, XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
    if (no->type == XML_ELEMENT_NODE) {
      for (std::size_t p = resultado.find('\n', inicio); p != std::string::npos; p = resultado.find('\n', p + 5))
        resultado.replace(p, 1, "&#10;");
    } else {
      resultado.erase(std::remove_if(resultado.begin() + static_cast<std::ptrdiff_t>(inicio), resultado.end(),
                                     [](char c) { return c == '\r' || c == '\n'; }),
                      resultado.end());
    }
  }
  return resultado;
}

// The elements whose attribute nome has the value, in the whole document.
std::vector<xmlNodePtr> ElementosComId(xmlDocPtr doc, const std::string& nome, const std::string& valor) {
  std::vector<xmlNodePtr> encontrados;
  PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no) {
    if (xmlHasNsProp(no, reinterpret_cast<const xmlChar*>(nome.c_str()), nullptr) && Atributo(no, nome.c_str()) == valor)
      encontrados.push_back(no);
    return Passo::Entrar;
  });
  return encontrados;
}

// The checks report a document that does not parse through their message.
DocPtr InterpretarParaChecar(const std::string& texto, std::string& MsgErro) {
  try {
    return Interpretar(texto, kFalhaParse);
  } catch (const EDUDeDFeException& e) {
    MsgErro = e.Message();
    return nullptr;
  }
}

// Unloads the front's certificate when the check ends, whatever the way out.
class DescarregarAoSair {
 public:
  explicit DescarregarAoSair(TDFeSSL& ssl) : FSSL(ssl) {}
  ~DescarregarAoSair() { FSSL.DescarregarCertificado(); }
  DescarregarAoSair(const DescarregarAoSair&) = delete;
  DescarregarAoSair& operator=(const DescarregarAoSair&) = delete;

 private:
  TDFeSSL& FSSL;
};

// Collects the last error libxml2 reports through a context's handler, instead of
// printing it.
struct UltimoErro {
  int codigo = 0;
  std::string mensagem;
  static void Coletar(void* dados, xmlErrorPtr erro) {
    if (!erro) return;
    auto* u = static_cast<UltimoErro*>(dados);
    u->codigo = erro->code;
    u->mensagem = erro->message ? erro->message : "";
  }
  std::string Sufixo(const std::string& texto) const { return ComErroLibXml(texto, codigo, mensagem); }
};


// A schema of a set the program registered (carried in memory, never changed) is
// parsed once and kept while that set stays registered for its folder: the NF-e
// schema takes longer to parse than a note takes to validate, and a run validates
// every note. A schema read from a folder's files is parsed at each validation, so
// that a file replaced there counts at once.
struct EsquemaAnalisado {
  std::weak_ptr<const nfe_xml::Esquemas> conjunto;
  xmlSchemaPtr schema = nullptr;
  // libxml2 does not promise that one parsed schema validates in two threads at once.
  std::mutex uso;
  EsquemaAnalisado() = default;
  EsquemaAnalisado(const EsquemaAnalisado&) = delete;
  EsquemaAnalisado& operator=(const EsquemaAnalisado&) = delete;
  ~EsquemaAnalisado() {
    if (schema) xmlSchemaFree(schema);
  }
};

struct EsquemasAnalisados {
  std::mutex trava;
  std::map<std::string, std::shared_ptr<EsquemaAnalisado>> porArquivo;
};

// Never destroyed: a schema is not freed after libxml2 has been cleaned up at exit.
EsquemasAnalisados& Analisados() {
  static EsquemasAnalisados* analisados = new EsquemasAnalisados;
  return *analisados;
}

// The parsed schema kept for `chave`, when it was parsed from `conjunto`.
std::shared_ptr<EsquemaAnalisado> EsquemaGuardado(const std::string& chave,
                                                  const std::shared_ptr<const nfe_xml::Esquemas>& conjunto) {
  EsquemasAnalisados& analisados = Analisados();
  std::lock_guard<std::mutex> guarda(analisados.trava);
  const auto achado = analisados.porArquivo.find(chave);
  if (achado == analisados.porArquivo.end() || achado->second->conjunto.lock() != conjunto) return nullptr;
  return achado->second;
}

void GuardarEsquema(const std::string& chave, const std::shared_ptr<EsquemaAnalisado>& esquema) {
  EsquemasAnalisados& analisados = Analisados();
  std::lock_guard<std::mutex> guarda(analisados.trava);
  analisados.porArquivo[chave] = esquema;
}

}  // namespace

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& DFeSSL) : TDFeSSLXmlSignClass(DFeSSL) {}

void TDFeSSLXmlSignLibXml2::Inicializar() {
  if (!FLibXml2Inicializada) {
    nfe_xml::EnsureLibXml();
    FLibXml2Inicializada = true;
  }
  // What an operation reports is its own error, never one left by an earlier call.
  xmlResetLastError();
  DUDeOpenSSL::LimparErros();
}

void TDFeSSLXmlSignLibXml2::DefinirNoAssinaturaPadrao(std::string& SignatureNode, std::string& SelectionNamespaces) {
  SignatureNode = "Signature";
  SelectionNamespaces = kDSig;
}

xmlNodePtr TDFeSSLXmlSignLibXml2::BuscarAssinatura(xmlDocPtr doc, const std::string& infElement) {
  std::string no, ns;
  DefinirNoAssinaturaPadrao(no, ns);
  auto ehAssinatura = [&](xmlNodePtr n) { return EhElemento(n, no, ns.c_str()); };

  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (!raiz) return nullptr;
  const std::string nome = NomeLocal(infElement);
  if (!nome.empty()) {
    if (xmlNodePtr elemento = BuscarElemento(raiz, nome)) {
      xmlNodePtr pai = elemento->parent;
      if (pai && pai->type == XML_ELEMENT_NODE && pai->name) {
        for (xmlNodePtr n = pai->last; n && n != elemento; n = n->prev)
          if (ehAssinatura(n)) return n;
      }
      for (xmlNodePtr n = elemento->next; n; n = n->next)
        if (ehAssinatura(n)) return n;
    }
  }
  if (ehAssinatura(raiz->last)) return raiz->last;
  for (xmlNodePtr n = raiz->next; n; n = n->next)
    if (ehAssinatura(n)) return n;
  return nullptr;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                                           const std::string& infElement, const std::string&, const std::string&,
                                           const std::string& IdSignature, const std::string& IdAttr,
                                           const std::string& IdSignatureValue) {
  Inicializar();
  const TSSLDgst digest = FpDFeSSL.SSLDgst();
  // The template writes identifiers for these three only; any other digest would give
  // a signature no verifier accepts.
  if (digest != dgstSHA1 && digest != dgstSHA256 && digest != dgstSHA512)
    throw EDUDeDFeException("Digest " + SSLDgstToStr(digest) +
                            " não suportado na assinatura XML (apenas dgstSHA1, dgstSHA256 e dgstSHA512)");
  const bool exclusiva = FpDFeSSL.SSLC14NMode() == cmC14N_EXCLUSIVE;
  const xmlC14NMode modo = exclusiva ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0;

  // A declaration other than UTF-8 is dropped (the bytes are read as UTF-8) and none is
  // written back. Line breaks go before anything is digested, so the document written
  // out is the one signed.
  const bool utf8 = base::XmlDeclaresUtf8(ConteudoXML);
  const std::string texto =
      SemQuebrasDeLinha(std::string_view(ConteudoXML).substr(utf8 ? 0 : DeclaracaoInicial(ConteudoXML).size()));

  const std::string uri = DUDeDFeUtil::LocalizarURIReferencia(texto, docElement, IdAttr);
  DocPtr doc = Interpretar(texto, kFalhaParse);
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  if (!raiz) throw EDUDeDFeException(kFalhaRaiz);

  if (xmlNodePtr antiga = BuscarAssinatura(doc.get(), infElement)) {
    xmlUnlinkNode(antiga);
    xmlFreeNode(antiga);
  }

  xmlNodePtr assinado = nullptr;
  if (!uri.empty()) {
    assinado = BuscarElemento(raiz, NomeLocal(infElement));
    if (!assinado) throw EDUDeDFeException(kFalhaAssinatura);
    const std::string atributo = IdAttr.empty() ? "Id" : IdAttr;
    const std::string id = Atributo(assinado, atributo.c_str());
    if (id != uri)
      throw EDUDeDFeException("Erro: URI de referência \"" + uri + "\" difere do " + atributo + " \"" + id +
                              "\" do elemento " + NomeLocal(infElement));
  }
  const std::string dados = Canonicalizar(doc.get(), assinado, nullptr, modo, false, texto.size());

  // The template goes in through a wrapper document, read by the same safe parser.
  const std::string modelo =
      DUDeDFeUtil::MontarModeloAssinatura(uri, true, IdSignature, digest, IdSignatureValue, exclusiva);
  DocPtr envelope = Interpretar("<a>" + modelo + "</a>", kFalhaParse);
  xmlNodePtr destino = docElement.empty() ? raiz : BuscarElemento(raiz, NomeLocal(docElement));
  if (!destino) throw EDUDeDFeException("Nenhum elemento encontrado");
  xmlNodePtr assinatura = nullptr;
  for (xmlNodePtr n = xmlDocGetRootElement(envelope.get())->children; n; n = n->next) {
    xmlNodePtr copia = xmlDocCopyNode(n, doc.get(), 1);
    if (!copia) throw EDUDeDFeException("Erro ao selecionar os elementos do XML.");
    copia = xmlAddChild(destino, copia);
    if (!assinatura && copia && copia->type == XML_ELEMENT_NODE) assinatura = copia;
  }
  if (!assinatura) throw EDUDeDFeException("Nenhum elemento encontrado");

  auto noDoModelo = [&](const char* nome) {
    xmlNodePtr no = BuscarElemento(assinatura, nome);
    if (!no) throw EDUDeDFeException(std::string("Node ") + nome + " não encontrado");
    return no;
  };
  auto definir = [](xmlNodePtr no, const std::string& valor) {
    xmlNodeSetContent(no, reinterpret_cast<const xmlChar*>(valor.c_str()));
  };

  definir(noDoModelo("DigestValue"), FpDFeSSL.CalcHash(dados, digest, outBase64, false));
  xmlNodePtr signedInfo = noDoModelo("SignedInfo");
  xmlNodePtr signatureValue = noDoModelo("SignatureValue");
  definir(signatureValue,
          FpDFeSSL.CalcHash(Canonicalizar(doc.get(), signedInfo, nullptr, modo), digest, outBase64, true));
  definir(noDoModelo("X509Certificate"), FpDFeSSL.DadosCertificado().DERBase64());

  // The signature adds some 3 KB of text to the document.
  return Serializar(doc.get(), utf8, texto.size() + 4096);
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                    std::string& MsgErro) {
  Inicializar();
  MsgErro.clear();
  DocPtr doc = InterpretarParaChecar(ConteudoXML, MsgErro);
  if (!doc) return false;
  if (!xmlDocGetRootElement(doc.get())) {
    MsgErro = ComErroLibXml(kFalhaParse);
    return false;
  }

  UltimoErro erro;
  std::error_code ec;
  const std::filesystem::path caminho = std::filesystem::absolute(ArqSchema, ec).lexically_normal();
  const std::string chave = caminho.string();
  const std::shared_ptr<const nfe_xml::Esquemas> conjunto =
      ec ? nullptr : nfe_xml::EsquemasRegistrados(caminho.parent_path());
  std::shared_ptr<EsquemaAnalisado> esquema = conjunto ? EsquemaGuardado(chave, conjunto) : nullptr;
  if (!esquema) {
    // The schema and all it includes come from the program's own set when it registered
    // one for the folder, else from the folder's regular files alone.
    const nfe_xml::LeituraDeEsquemas esquemas(ArqSchema);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(esquemas.Uri().c_str());
    if (!parser) {
      MsgErro = ComErroLibXml("Error: não foi possivel criar um contexto de validação para o Schema");
      return false;
    }
    xmlSchemaSetParserStructuredErrors(parser, &UltimoErro::Coletar, &erro);
    esquema = std::make_shared<EsquemaAnalisado>();
    esquema->schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!esquema->schema) {
      MsgErro = erro.Sufixo("Erro: Schema inválido");
      return false;
    }
    if (conjunto) {
      esquema->conjunto = conjunto;
      GuardarEsquema(chave, esquema);
    }
  }

  std::lock_guard<std::mutex> emUso(esquema->uso);
  xmlSchemaValidCtxtPtr validacao = xmlSchemaNewValidCtxt(esquema->schema);
  if (!validacao) {
    MsgErro = ComErroLibXml("Erro: Não foi possivel criar um contexto para o Schema");
    return false;
  }
  bool ok = false;
  erro = UltimoErro{};
  xmlSchemaSetValidStructuredErrors(validacao, &UltimoErro::Coletar, &erro);
  if (xmlSchemaValidateDoc(validacao, doc.get()) == 0)
    ok = true;
  else
    MsgErro = erro.codigo != 0 ? erro.Sufixo("") : "Erro indefinido, ao validar o Documento com o Schema";
  xmlSchemaFreeValidCtxt(validacao);
  return ok;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                                const std::string& infElement, const std::string&, const std::string&,
                                                const std::string&, const std::string& IdAttr) {
  Inicializar();
  MsgErro.clear();
  FSignatarios.clear();
  DescarregarAoSair descarregar(FpDFeSSL);
  DocPtr doc = InterpretarParaChecar(ConteudoXML, MsgErro);
  if (!doc) return false;
  if (!xmlDocGetRootElement(doc.get())) {
    MsgErro = kFalhaRaiz;
    return false;
  }
  xmlNodePtr assinatura = BuscarAssinatura(doc.get(), infElement);
  if (!assinatura) {
    MsgErro = kFalhaAssinatura;
    return false;
  }
  xmlNodePtr assinado = nullptr;
  std::string signatario;
  if (!VerificarNo(doc.get(), assinatura, infElement, IdAttr, MsgErro, assinado, signatario)) return false;
  // The signed element is the document's only one of its name: a second one, unsigned,
  // is what a reader could take instead.
  if (assinado && ContarComoOAssinado(xmlDocGetRootElement(doc.get()), assinado) != 1) {
    MsgErro = base::Format("Mais de um elemento %s no documento", {std::string(reinterpret_cast<const char*>(assinado->name))});
    return false;
  }
  FSignatarios.push_back(signatario);
  return true;
}

bool TDFeSSLXmlSignLibXml2::VerificarTodasAssinaturas(const std::string& ConteudoXML, std::string& MsgErro,
                                                      int& Quantidade) {
  Inicializar();
  MsgErro.clear();
  Quantidade = 0;
  FSignatarios.clear();
  DescarregarAoSair descarregar(FpDFeSSL);
  DocPtr doc = InterpretarParaChecar(ConteudoXML, MsgErro);
  if (!doc) return false;
  std::vector<xmlNodePtr> assinaturas;
  PercorrerElementos(xmlDocGetRootElement(doc.get()), [&](xmlNodePtr no) {
    if (!EhAssinatura(no)) return Passo::Entrar;
    assinaturas.push_back(no);
    return Passo::Pular;
  });
  Quantidade = static_cast<int>(assinaturas.size());
  if (assinaturas.empty()) {
    MsgErro = kFalhaAssinatura;
    return false;
  }
  // The signers are kept only once every signature has passed, so that a failure, or a
  // signature that cannot be checked at all and raises, leaves none behind.
  std::vector<std::string> signatarios;
  std::vector<xmlNodePtr> assinados;
  for (std::size_t i = 0; i < assinaturas.size(); ++i) {
    std::string motivo;
    xmlNodePtr assinado = nullptr;
    std::string signatario;
    if (!VerificarNo(doc.get(), assinaturas[i], "", "", motivo, assinado, signatario)) {
      const xmlNodePtr referencia =
          FilhoElemento(FilhoElemento(assinaturas[i], "SignedInfo", kDSig.c_str()), "Reference", kDSig.c_str());
      MsgErro = base::Format("Assinatura %d de %d (Reference URI \"%s\"): %s",
                             {static_cast<int>(i + 1), Quantidade, Atributo(referencia, "URI"),
                              motivo.empty() ? std::string("SignatureValue não confere") : motivo});
      return false;
    }
    signatarios.push_back(std::move(signatario));
    if (!assinado) continue;
    assinados.push_back(assinado);
    const std::string erro = ConferirDocumentoAssinado(assinado);
    if (!erro.empty()) {
      MsgErro = base::Format("Assinatura %d de %d: %s", {static_cast<int>(i + 1), Quantidade, erro});
      return false;
    }
  }
  // Signed elements whose parent is no DF-e document: every element of their name must
  // be signed, since an unsigned twin (before the signed one, around it, inside a
  // signature) is what a reader could take instead.
  const xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  auto assinadoJa = [&](xmlNodePtr no) {
    return std::find(assinados.begin(), assinados.end(), no) != assinados.end();
  };
  auto foraDeAssinatura = [](xmlNodePtr no) {
    return "Elemento " + std::string(reinterpret_cast<const char*>(no->name)) +
           " fora de qualquer assinatura no documento";
  };
  for (xmlNodePtr assinado : assinados) {
    if (ElementoAssinadoDe(assinado->parent->name)) continue;
    const std::string nome = reinterpret_cast<const char*>(assinado->name);
    const xmlNodePtr solto =
        PrimeiroElemento(raiz, [&](xmlNodePtr no) { return EhElemento(no, nome) && !assinadoJa(no); });
    if (solto) {
      MsgErro = foraDeAssinatura(solto);
      return false;
    }
  }
  // Each document the shop signs must carry its own signature, or a reader could take
  // an unsigned one for the signed one beside it; SEFAZ's answers may come unsigned.
  const xmlNodePtr semAssinatura = PrimeiroElemento(raiz, [&](xmlNodePtr no) {
    return AssinadoPelaLoja(no) && std::none_of(assinaturas.begin(), assinaturas.end(),
                                                [no](xmlNodePtr assinatura) { return assinatura->parent == no; });
  });
  if (semAssinatura) {
    MsgErro = "Elemento " + std::string(reinterpret_cast<const char*>(semAssinatura->name)) +
              " sem assinatura própria no documento";
    return false;
  }
  // A bare infNFe (infEvento, infInut ...) that no signature covers, beside a signed
  // document or under any other root, is what a reader of the file may take for it.
  if (xmlNodePtr descoberto =
          PrimeiroElemento(raiz, [&](xmlNodePtr no) { return ParteAssinavelPelaLoja(no) && !assinadoJa(no); })) {
    MsgErro = foraDeAssinatura(descoberto);
    return false;
  }
  FSignatarios = std::move(signatarios);
  return true;
}

bool TDFeSSLXmlSignLibXml2::VerificarNo(xmlDocPtr doc, xmlNodePtr assinatura, const std::string& infElement,
                                        const std::string& IdAttr, std::string& MsgErro, xmlNodePtr& assinado,
                                        std::string& signatario) {
  const char* ns = kDSig.c_str();
  assinado = nullptr;
  xmlNodePtr signedInfo = FilhoElemento(assinatura, "SignedInfo", ns);
  if (!signedInfo) {
    MsgErro = "Node SignedInfo não encontrado";
    return false;
  }
  // The method is the Algorithm attribute of the element; no other text decides it.
  const std::string metodoAssinatura = Atributo(FilhoElemento(signedInfo, "SignatureMethod", ns), "Algorithm");
  const TSSLDgst digestAssinatura = DigestDoMetodoAssinatura(metodoAssinatura);
  std::vector<xmlNodePtr> referencias;
  for (xmlNodePtr n = signedInfo->children; n; n = n->next)
    if (EhElemento(n, "Reference", ns)) referencias.push_back(n);
  if (referencias.size() != 1) {
    MsgErro = base::Format("A assinatura deve ter uma Reference; tem %d", {static_cast<int>(referencias.size())});
    return false;
  }
  xmlNodePtr referencia = referencias.front();

  // The signed element: the one element whose identifier the URI names, which must be
  // the document's own element beside the signature.
  const std::string uri = Atributo(referencia, "URI");
  const std::string atributoId = IdAttr.empty() ? "Id" : IdAttr;
  if (!uri.empty()) {
    if (uri[0] != '#' || uri.size() < 2 || uri.find('(') != std::string::npos) {
      MsgErro = "Reference URI \"" + uri + "\" não suportada";
      return false;
    }
    const std::vector<xmlNodePtr> alvos = ElementosComId(doc, atributoId, uri.substr(1));
    if (alvos.size() != 1) {
      MsgErro = alvos.empty() ? "Nenhum elemento com " + atributoId + " \"" + uri.substr(1) + "\""
                              : "Mais de um elemento com " + atributoId + " \"" + uri.substr(1) + "\"";
      return false;
    }
    assinado = alvos.front();
    std::string nomeEsperado = NomeLocal(infElement);
    const xmlNodePtr proprio = ElementoDoDocumento(assinatura, nomeEsperado);
    if (assinado != proprio) {
      MsgErro = "A assinatura não se refere ao elemento " + nomeEsperado + " do documento";
      assinado = nullptr;
      return false;
    }
  }
  const std::string nomeAssinado =
      !infElement.empty() ? infElement
                          : reinterpret_cast<const char*>((assinado ? assinado : xmlDocGetRootElement(doc))->name);

  // Transforms: the enveloped signature and one canonicalisation; nothing else.
  bool envelopada = false;
  Canonicalizacao c14nReferencia{XML_C14N_1_0, false};
  for (xmlNodePtr t = FilhoElemento(FilhoElemento(referencia, "Transforms", ns), "Transform", ns); t; t = t->next) {
    if (!EhElemento(t, "Transform", ns)) continue;
    const std::string algoritmo = Atributo(t, "Algorithm");
    if (algoritmo == xmldsig::kEnveloped) {
      envelopada = true;
    } else if (!CanonicalizacaoDoElemento(t, c14nReferencia)) {
      MsgErro = "Transform não suportado: " + algoritmo;
      return false;
    }
  }
  TSSLDgst digestReferencia = dgstSHA1;
  const std::string metodoDigest = Atributo(FilhoElemento(referencia, "DigestMethod", ns), "Algorithm");
  if (!DigestDe(metodoDigest, digestReferencia)) {
    MsgErro = "DigestMethod não suportado: " + metodoDigest;
    return false;
  }

  // A same-document reference leaves comments out, whatever the canonicalisation says.
  const std::string dados = Canonicalizar(doc, assinado, envelopada ? assinatura : nullptr, c14nReferencia.modo, false,
                                          0, c14nReferencia.prefixosInclusivos);
  std::string digestEsperado;
  if (!base::TryDecodeBase64(Conteudo(FilhoElemento(referencia, "DigestValue", ns)), digestEsperado) ||
      digestEsperado.empty() || !FpDFeSSL.ValidarHash(dados, digestReferencia, digestEsperado, false)) {
    MsgErro = base::Format("DigestValue não confere. Conteúdo de \"%s\" foi alterado", {nomeAssinado});
    return false;
  }

  // The key is the signer's certificate among those the signature carries (the one
  // that issued none of the others); a signature without a readable one is not checked
  // against any other.
  const std::vector<std::string> signatarios = CertificadosDoSignatario(FilhoElemento(assinatura, "KeyInfo", ns));
  if (signatarios.empty()) {
    MsgErro = "Certificado X509 da assinatura ausente ou ilegível";
    return false;
  }

  Canonicalizacao c14nSignedInfo{XML_C14N_1_0, false};
  xmlNodePtr metodoC14N = FilhoElemento(signedInfo, "CanonicalizationMethod", ns);
  if (!CanonicalizacaoDoElemento(metodoC14N, c14nSignedInfo)) {
    MsgErro = "CanonicalizationMethod não suportado: " + Atributo(metodoC14N, "Algorithm");
    return false;
  }
  const std::string infoCanonica = Canonicalizar(doc, signedInfo, nullptr, c14nSignedInfo.modo,
                                                 c14nSignedInfo.comentarios, 0, c14nSignedInfo.prefixosInclusivos);
  std::string valorAssinatura;
  if (!base::TryDecodeBase64(Conteudo(FilhoElemento(assinatura, "SignatureValue", ns)), valorAssinatura) ||
      valorAssinatura.empty())
    return false;
  for (const std::string& certificado : signatarios) {
    if (!FpDFeSSL.CarregarCertificadoPublico(certificado)) continue;
    if (FpDFeSSL.ValidarHash(infoCanonica, digestAssinatura, valorAssinatura, true)) {
      signatario = certificado;
      return true;
    }
  }
  return false;
}

std::string TDFeSSLXmlSignLibXml2::ConferirDocumentoAssinado(xmlNodePtr assinado) {
  // A DF-e document (NFe, evento ...) is read from its own signed element, which must be
  // the element its kind signs, the only one of that name inside it, and the document
  // must not stand inside another that a reader would take instead.
  const xmlNodePtr documento = assinado->parent;
  const char* esperado = ElementoAssinadoDe(documento->name);
  if (!esperado) return "";
  const std::string nome = reinterpret_cast<const char*>(assinado->name);
  const std::string nomeDocumento = reinterpret_cast<const char*>(documento->name);
  if (nome != esperado) return "a assinatura de " + nomeDocumento + " deve cobrir " + esperado + ", não " + nome;
  if (ContarElementos(documento, nome) != 1) return "Mais de um elemento " + nome + " em " + nomeDocumento;
  for (xmlNodePtr acima = documento->parent; acima && acima->type == XML_ELEMENT_NODE; acima = acima->parent)
    if (ElementoAssinadoDe(acima->name))
      return "documento " + nomeDocumento + " assinado dentro de outro documento (" +
             reinterpret_cast<const char*>(acima->name) + ")";
  return "";
}

std::vector<std::string> TDFeSSLXmlSignLibXml2::CertificadosDoSignatario(xmlNodePtr keyInfo) {
  struct Lido {
    std::string base64;
    X509* cert;
  };
  std::vector<Lido> lidos;
  PercorrerElementos(keyInfo, [&](xmlNodePtr no) {
    if (!EhElemento(no, "X509Certificate", kDSig.c_str())) return Passo::Entrar;
    std::string base64 = SemEspacos(Conteudo(no)), der;
    if (base::TryDecodeBase64(base64, der) && !der.empty()) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
      if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size())))
        lidos.push_back({std::move(base64), cert});
    }
    return Passo::Pular;
  });
  DUDeOpenSSL::LimparErros();
  // The signer issued none of the others; when every one issued another (a loop of
  // names), each is tried.
  std::vector<std::string> signatarios;
  for (const Lido& candidato : lidos) {
    const bool emissor = std::any_of(lidos.begin(), lidos.end(), [&](const Lido& outro) {
      return outro.cert != candidato.cert && X509_check_issued(candidato.cert, outro.cert) == X509_V_OK;
    });
    if (!emissor) signatarios.push_back(candidato.base64);
  }
  if (signatarios.empty())
    for (const Lido& l : lidos) signatarios.push_back(l.base64);
  for (const Lido& l : lidos) X509_free(l.cert);
  return signatarios;
}
