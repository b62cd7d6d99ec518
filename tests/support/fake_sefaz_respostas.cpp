// The answer side of the fake SEFAZ: the answer messages in the published layouts,
// built from the request and from what the fake remembers, and the documents of the
// distribution items.
#include <libxml/xmlsave.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_parse.h"
#include "support/compactacao.h"
#include "support/fake_sefaz_interno.h"

namespace fakesefaz {
namespace {

// Every answer message, protocol and event receipt the fake builds carries this value as its
// verAplic.
constexpr const char* kVerAplic = "FAKE-SEFAZ_1.0";

// The condition of use the correction-letter schema demands, letter for letter.
constexpr const char* kCondicaoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

// Casts a plain C string to the unsigned xmlChar pointer that libxml2 calls take; nothing is
// copied, so the text must outlive the call.
const xmlChar* X(const char* texto) { return reinterpret_cast<const xmlChar*>(texto); }

// Wraps already built content in a root element in the NF-e default namespace with a versao
// attribute; the content goes in unescaped, so it must already be well-formed XML.
std::string Raiz(const std::string& nome, const std::string& versao, const std::string& conteudo) {
  return "<" + nome + " xmlns=\"" + kNamespaceNFe + "\" versao=\"" + versao + "\">" + conteudo + "</" + nome + ">";
}

// NSU fields are written zero-padded to width 15, so NSU 7 becomes "000000000000007".
std::string Nsu(std::int64_t nsu) { return base::IntToStrZero(nsu, 15); }

// Authorised (100, or 150 out of term): like the denials below, these codes get a protocol number
// and are remembered by the fake.
bool Autorizada(int cStat) { return cStat == 100 || cStat == 150; }
// Denial codes, treated like authorisations for protocol numbering and memory.
bool Denegada(int cStat) { return cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302 || cStat == 303; }
// Cancelled situations; in a consultation they select the cancellation branch and a protNFe of the
// original authorisation.
bool Cancelada(int cStat) { return cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155; }
// Event codes that count as registered: only these get an nProt and are stored with the note.
bool Registrado(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }
// Both cancellation event types; registering one changes the note's situacao.
bool Cancelamento(const std::string& tpEvento) { return tpEvento == "110111" || tpEvento == "110112"; }

// Writes the node as it stands in its document, as UTF-8 without an XML declaration; namespaces
// declared only on ancestors are not repeated, which is why Serializar copies the node out first.
std::string Dump(xmlNodePtr no) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  xmlSaveTree(ctx, no);
  xmlSaveClose(ctx);
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return texto;
}

// Numbers and values of a signed NFe the fake received.
struct DadosNFe {
  // Every field stays empty when the path is missing from the NFe.
  std::string xNome, IE, dhEmi, tpNF, vNF, digVal;
};

// An empty text returns all-empty fields without parsing, so a note known only through its events
// can be summarised; every path is taken from the NFe root.
DadosNFe LerNFe(const std::string& nfe) {
  DadosNFe d;
  if (nfe.empty()) return d;
  Doc doc = Ler(nfe);
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  d.xNome = TextoDe(raiz, "infNFe/emit/xNome");
  d.IE = TextoDe(raiz, "infNFe/emit/IE");
  d.dhEmi = TextoDe(raiz, "infNFe/ide/dhEmi");
  d.tpNF = TextoDe(raiz, "infNFe/ide/tpNF");
  d.vNF = TextoDe(raiz, "infNFe/total/ICMSTot/vNF");
  d.digVal = TextoDe(raiz, "Signature/SignedInfo/Reference/DigestValue");
  return d;
}

// One field of the infProt of a stored protNFe, e.g. campo "nProt" reads infProt/nProt; an empty
// protNFe gives "".
std::string DoProtocolo(const std::string& protNFe, const char* campo) {
  if (protNFe.empty()) return "";
  Doc doc = Ler(protNFe);
  return TextoDe(xmlDocGetRootElement(doc.get()), (std::string("infProt/") + campo).c_str());
}

// The schema attribute of a distribution item, from the document's root.
std::string EsquemaDoItem(const std::string& xml) {
  // Only the root element's local name decides; an unlisted root "xyz" yields "xyz_v1.00.xsd".
  Doc doc = Ler(xml);
  const std::string raiz(reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->name));
  if (raiz == "resNFe") return "resNFe_v1.01.xsd";
  if (raiz == "nfeProc") return "procNFe_v4.00.xsd";
  if (raiz == "resEvento") return "resEvento_v1.01.xsd";
  if (raiz == "procEventoNFe") return "procEventoNFe_v1.00.xsd";
  return raiz + "_v1.00.xsd";
}

// Only direct children are checked, so an element counts as signed only when its own child is an
// XML-DSig Signature, not when a signature sits deeper.
bool Assinado(xmlNodePtr no) {
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (Nome(c, "Signature", kNamespaceDSig)) return true;
  return false;
}

// First every element moves to ns2, but a signed document keeps its unprefixed form,
// with a declaration of its own; then the default declarations outside the signed
// documents go, nothing referring to them any more.
void PrefixarNs2(xmlNodePtr no, xmlNsPtr ns2) {
  // Walks the sibling chain from no, so calling it on a children pointer covers every child.
  for (xmlNodePtr f = no; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE) continue;
    if (!Assinado(f)) {
      // Only elements bound to the NF-e namespace are rebound to ns2; SOAP, signature or other
      // namespaces keep their bindings.
      if (f->ns && xmlStrEqual(f->ns->href, X(kNamespaceNFe))) f->ns = ns2;
      PrefixarNs2(f->children, ns2);
      continue;
    }
    // A signed element reuses its own unprefixed NF-e declaration when it has one, otherwise one
    // is added on it, so its subtree still resolves after RemoverPadraoNFe strips the declarations
    // above it.
    xmlNsPtr proprio = nullptr;
    for (xmlNsPtr d = f->nsDef; d; d = d->next)
      if (!d->prefix && xmlStrEqual(d->href, X(kNamespaceNFe))) proprio = d;
    if (!proprio) proprio = xmlNewNs(f, X(kNamespaceNFe), nullptr);
    // Iterative walk of the whole signed subtree rebinding every unprefixed NF-e element to that
    // local declaration; prefixed elements are left alone, so the signed content serialises in its
    // unprefixed form.
    std::vector<xmlNodePtr> pilha{f};
    while (!pilha.empty()) {
      xmlNodePtr n = pilha.back();
      pilha.pop_back();
      if (n->ns && !n->ns->prefix && xmlStrEqual(n->ns->href, X(kNamespaceNFe))) n->ns = proprio;
      for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) pilha.push_back(c);
    }
  }
}

// Removes unprefixed NF-e declarations from every element outside signed subtrees; by then nothing
// there refers to them, because PrefixarNs2 has rebound those elements to ns2 or to a local
// declaration.
void RemoverPadraoNFe(xmlNodePtr no) {
  for (xmlNodePtr f = no; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE || Assinado(f)) continue;
    // Pointer-to-pointer walk over nsDef: unlinking rewrites the link that pointed at the removed
    // entry, so the list stays connected without a separate previous pointer.
    for (xmlNsPtr* d = &f->nsDef; *d;) {
      if (!(*d)->prefix && xmlStrEqual((*d)->href, X(kNamespaceNFe))) {
        xmlNsPtr fora = *d;
        *d = fora->next;
        // The entry is detached from the list before it is freed so no pointer into the remaining
        // declarations is left behind.
        fora->next = nullptr;
        xmlFreeNs(fora);
      } else {
        d = &(*d)->next;
      }
    }
    // Signed elements are skipped before this recursion, so their descendants keep their own
    // declarations.
    RemoverPadraoNFe(f->children);
  }
}

}  // namespace

// ---- XML

Doc Ler(std::string_view xml) { return Doc(nfe_xml::ParseMemory(xml)); }

// With ns null any namespace, or none, matches; with ns given the element must be bound to that
// URI; a null node or a non-element gives false.
bool Nome(xmlNodePtr no, const char* local, const char* ns) {
  return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, X(local)) &&
         (!ns || (no->ns && xmlStrEqual(no->ns->href, X(ns))));
}

// First child element with that local name in any namespace; a null node gives null, so chained
// lookups stay harmless.
xmlNodePtr Filho(xmlNodePtr no, const char* local) {
  if (!no) return nullptr;
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (Nome(c, local)) return c;
  return nullptr;
}

// With local null every element child is returned; text, comment and other non-element nodes are
// skipped.
std::vector<xmlNodePtr> Filhos(xmlNodePtr no, const char* local) {
  std::vector<xmlNodePtr> filhos;
  if (!no) return filhos;
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && (!local || Nome(c, local))) filhos.push_back(c);
  return filhos;
}

// Depth-first pre-order over all element descendants, excluding no itself.
std::vector<xmlNodePtr> Descendentes(xmlNodePtr no, const char* local) {
  std::vector<xmlNodePtr> achados;
  for (xmlNodePtr c : Filhos(no)) {
    if (Nome(c, local)) achados.push_back(c);
    for (xmlNodePtr d : Descendentes(c, local)) achados.push_back(d);
  }
  return achados;
}

// Concatenated text of the whole subtree, trimmed; the libxml2 buffer is freed before returning.
std::string Texto(xmlNodePtr no) {
  if (!no) return "";
  xmlChar* conteudo = xmlNodeGetContent(no);
  std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
  xmlFree(conteudo);
  return base::Trim(texto);
}

// Each path step takes the first child of that name; once a step is missing the node stays null,
// and the result is "". For example "infNFe/emit/IE" reads the issuer's IE.
std::string TextoDe(xmlNodePtr no, const char* caminho) {
  for (const std::string& parte : base::Split(caminho, '/')) no = Filho(no, parte.c_str());
  return Texto(no);
}

// An absent attribute or a null node gives ""; present values are trimmed.
std::string Atributo(xmlNodePtr no, const char* nome) {
  if (!no) return "";
  xmlChar* valor = xmlGetProp(no, X(nome));
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return base::Trim(texto);
}

// Recursive deep copy (flag 1) into a new document, which becomes the copy's owner.
Doc Copiar(xmlNodePtr no) {
  Doc doc(xmlNewDoc(X("1.0")));
  xmlNodePtr copia = xmlDocCopyNode(no, doc.get(), 1);
  xmlDocSetRootElement(doc.get(), copia);
  return doc;
}

// Serialising the standalone copy, rather than the node in place, makes the namespaces it inherits
// appear on the output's root.
std::string Serializar(xmlNodePtr no) {
  Doc doc = Copiar(no);
  return Dump(xmlDocGetRootElement(doc.get()));
}

// Only the text is escaped; the element name is inserted as given.
std::string Elemento(const std::string& nome, const std::string& texto) {
  return "<" + nome + ">" + base::XmlEncode(texto) + "</" + nome + ">";
}

std::string Elemento(const std::string& nome, int valor) { return Elemento(nome, std::to_string(valor)); }

// Drops a leading XML declaration up to its "?>" and trims the rest.
std::string SemDeclaracao(std::string_view xml) {
  if (xml.starts_with("<?xml")) xml.remove_prefix(xml.find("?>") + 2);
  return base::Trim(xml);
}

// ---- fixed data

int CodigoUF(const std::string& uf) {
  // "AN" is answered first, since the lookup below only scans codes 11 to 53.
  if (uf == "AN") return 91;
  // Linear scan of codes 11 to 53 through the conversion table; an unmatched abbreviation throws
  // invalid_argument, which ResponderCadastro catches.
  for (int codigo = 11; codigo <= 53; ++codigo)
    if (pcnConversao::cUFToUF(codigo) == uf) return codigo;
  throw std::invalid_argument("UF desconhecida: " + uf);
}

// Only 'P' maps to '1'; every other character, including unexpected ones, gives '2'.
char CodigoAmbiente(char ambiente) { return ambiente == 'P' ? '1' : '2'; }

std::string Motivo(Servico servico, int cStat) {
  // Codes 150 to 153 mean something else for CSC administration (150 is also an out-of-term
  // authorisation), so that service is checked before the general table.
  if (servico == Servico::Csc) {
    switch (cStat) {
      case 150: return "Consulta de CSC realizada com sucesso";
      case 151: return "Solicitação de novo CSC realizada com sucesso";
      case 152: return "Revogação de CSC realizada com sucesso";
      case 153: return "Nenhum CSC ativo para o contribuinte";
      default: break;
    }
  }
  // Codes absent from the table get a generic rejection text, e.g. 999 gives "Rejeição: motivo 999
  // do fake SEFAZ".
  switch (cStat) {
    case 100: return "Autorizado o uso da NF-e";
    case 101: return "Cancelamento de NF-e homologado";
    case 102: return "Inutilização de número homologado";
    case 103: return "Lote recebido com sucesso";
    case 104: return "Lote processado";
    case 105: return "Lote em processamento";
    case 106: return "Lote não localizado";
    case 107: return "Serviço em Operação";
    case 108: return "Serviço Paralisado Momentaneamente (curto prazo)";
    case 109: return "Serviço Paralisado sem Previsão";
    case 110: return "Uso Denegado";
    case 111: return "Consulta cadastro com uma ocorrência";
    case 112: return "Consulta cadastro com mais de uma ocorrência";
    case 128: return "Lote de Evento Processado";
    case 135: return "Evento registrado e vinculado a NF-e";
    case 136: return "Evento registrado, mas não vinculado a NF-e";
    case 137: return "Nenhum documento localizado";
    case 138: return "Documento localizado";
    case 150: return "Autorizado o uso da NF-e, autorização fora de prazo";
    case 151: return "Cancelamento de NF-e homologado fora de prazo";
    case 155: return "Cancelamento homologado fora de prazo";
    case 204: return "Rejeição: Duplicidade de NF-e";
    case 215: return "Rejeição: Falha no schema XML";
    case 217: return "Rejeição: NF-e não consta na base de dados da SEFAZ";
    case 225: return "Rejeição: Falha no Schema XML do lote de NFe";
    case 301: return "Uso Denegado: Irregularidade fiscal do emitente";
    case 302: return "Uso Denegado: Irregularidade fiscal do destinatário";
    case 452: return "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e (indSinc=1)";
    case 539: return "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso";
    case 563: return "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
    case 573: return "Rejeição: Duplicidade de evento";
    case 656: return "Rejeição: Consumo Indevido";
    default: return "Rejeição: motivo " + std::to_string(cStat) + " do fake SEFAZ";
  }
}

// An unlisted event type is described as "Evento".
std::string DescricaoEvento(const std::string& tpEvento) {
  if (tpEvento == "110110") return "Carta de Correção";
  if (tpEvento == "110111") return "Cancelamento";
  if (tpEvento == "110112") return "Cancelamento por substituição";
  if (tpEvento == "110140") return "EPEC";
  if (tpEvento == "210200") return "Confirmação da Operação";
  if (tpEvento == "210210") return "Ciência da Operação";
  if (tpEvento == "210220") return "Desconhecimento da Operação";
  if (tpEvento == "210240") return "Operação não Realizada";
  return "Evento";
}

// Returns the text from the first two consecutive digits on, e.g. "NFe3519..." gives "3519...";
// with no such pair the result is "".
std::string SemPrefixo(const std::string& id) {
  for (std::size_t i = 0; i + 1 < id.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(id[i])) && std::isdigit(static_cast<unsigned char>(id[i + 1])))
      return id.substr(i);
  return "";
}

// Compression goes through the shared test helper; only decompression is implemented here.
std::string Gzip(std::string_view dados) { return testcompacta::Gzip(dados); }

std::string Gunzip(std::string_view dados) {
  // Caps decompressed output at 16 MiB.
  constexpr std::size_t kLimite = 16u * 1024u * 1024u;
  z_stream z{};
  // A windowBits value of 15 + 16 makes zlib expect a gzip header and trailer rather than a raw
  // zlib stream.
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("gzip: inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  std::string saida;
  int rc = Z_OK;
  char bloco[16384];
  // Each round refills a 16 KiB output block; the loop ends when inflate returns anything other
  // than Z_OK, e.g. Z_BUF_ERROR on truncated input.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(bloco);
    z.avail_out = sizeof bloco;
    rc = inflate(&z, Z_NO_FLUSH);
    saida.append(bloco, sizeof bloco - z.avail_out);
    // Passing the cap forces a non-OK code, which ends the loop and leads to the throw below.
    if (saida.size() > kLimite) rc = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  // Only a stream that reaches its gzip trailer is accepted; any other ending throws.
  if (rc != Z_STREAM_END) throw std::runtime_error("conteúdo gzip inválido");
  return saida;
}

// Declares ns2 on the message root, rebinds the elements, then strips the now unused default
// declarations; the result carries no XML declaration.
std::string ComPrefixoNs2(const std::string& mensagem) {
  Doc doc = Ler(mensagem);
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  xmlNsPtr ns2 = xmlNewNs(raiz, X(kNamespaceNFe), X("ns2"));
  PrefixarNs2(raiz, ns2);
  RemoverPadraoNFe(raiz);
  return Dump(raiz);
}

// ---- answers

std::string FakeSefaz::Estado::Responder(const Contexto& c) {
  // One builder per service; a value outside the listed cases falls through to an empty answer.
  switch (c.servico) {
    case Servico::Autorizacao: return ResponderAutorizacao(c);
    case Servico::RetAutorizacao: return ResponderRetAutorizacao(c);
    case Servico::Consulta: return ResponderConsulta(c);
    case Servico::Inutilizacao: return ResponderInutilizacao(c);
    case Servico::Status: return ResponderStatus(c);
    case Servico::Evento: return ResponderEvento(c);
    case Servico::Distribuicao: return ResponderDistribuicao(c);
    case Servico::Cadastro: return ResponderCadastro(c);
    case Servico::Csc: return ResponderCsc(c);
  }
  return "";
}

std::string FakeSefaz::Estado::ProtNFe(char ambiente, const std::string& chave, const std::string& digVal, int cStat,
                                       const std::string& xMotivo, const std::string& uf) {
  // Authorised and denied notes get a protocol number; rejected ones do not.
  const std::string nProt = Autorizada(cStat) || Denegada(cStat) ? NovoProtocolo(ambiente, uf) : "";
  // Field order follows the protNFe layout: nProt and digVal are included only when present, and
  // cStat and xMotivo always come last.
  std::string inf = Elemento("tpAmb", std::string(1, CodigoAmbiente(ambiente))) + Elemento("verAplic", kVerAplic) +
                    Elemento("chNFe", chave) + Elemento("dhRecbto", Agora());
  if (!nProt.empty()) inf += Elemento("nProt", nProt);
  if (!digVal.empty()) inf += Elemento("digVal", digVal);
  inf += Elemento("cStat", cStat) + Elemento("xMotivo", xMotivo);
  // The infProt Id is "ID" plus the protocol number and appears only when a protocol was issued.
  return "<protNFe versao=\"4.00\"><infProt" + (nProt.empty() ? std::string() : " Id=\"ID" + nProt + "\"") + ">" + inf +
         "</infProt></protNFe>";
}

// Overwrites the NFe, protocol and situacao of the key but keeps the events already stored for it.
void FakeSefaz::Estado::Lembrar(const NotaDoLote& nota, const std::string& protNFe, int cStat) {
  NotaConhecida& n = notas[nota.chave];
  n.chave = nota.chave;
  n.nfe = nota.nfe;
  n.protNFe = protNFe;
  n.situacao = cStat;
}

namespace {

// The protocol of one note of a batch: as scripted, else 100, or 204 for a key already
// authorised or denied.
std::string Protocolar(FakeSefaz::Estado& e, const Contexto& c, const NotaDoLote& nota, int cStat,
                       const std::string& xMotivo) {
  // cStat 0 means nothing was scripted: a key that already has a protocol gets 204, so a second
  // send of the same key is reported as a duplicate.
  if (cStat == 0) {
    const auto it = e.notas.find(nota.chave);
    const bool conhecida = it != e.notas.end() && !it->second.protNFe.empty();
    cStat = conhecida ? 204 : 100;
  }
  const std::string prot = e.ProtNFe(c.ambiente, nota.chave, nota.digVal, cStat,
                                     xMotivo.empty() ? Motivo(Servico::Autorizacao, cStat) : xMotivo, c.uf);
  // Rejections such as 204 are not remembered, so an earlier protocol of the key stays in place.
  if (Autorizada(cStat) || Denegada(cStat)) e.Lembrar(nota, prot, cStat);
  return prot;
}

// Header shared by several answers: tpAmb, verAplic, cStat, xMotivo, cUF and dhRecbto in that
// order, with xMotivo taken from the script or the Motivo table.
std::string Cabecalho(FakeSefaz::Estado& e, const Contexto& c, int cStat) {
  const std::string xMotivo = c.resposta.xMotivo.empty() ? Motivo(c.servico, cStat) : c.resposta.xMotivo;
  return Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("verAplic", kVerAplic) +
         Elemento("cStat", cStat) + Elemento("xMotivo", xMotivo) + Elemento("cUF", CodigoUF(c.uf)) +
         Elemento("dhRecbto", e.Agora());
}

}  // namespace

std::string FakeSefaz::Estado::ResponderAutorizacao(const Contexto& c) {
  const Resposta& r = c.resposta;
  std::vector<NotaDoLote> lote;
  // Each NFe of the batch gives its key (from the infNFe Id), its signature digest and a
  // standalone serialisation, which is kept for later consultation and distribution.
  for (xmlNodePtr nfe : Filhos(c.mensagem, "NFe"))
    lote.push_back({SemPrefixo(Atributo(Filho(nfe, "infNFe"), "Id")),
                    TextoDe(nfe, "Signature/SignedInfo/Reference/DigestValue"), Serializar(nfe)});
  const bool sincrono = TextoDe(c.mensagem, "indSinc") == "1";
  // Scripted cStat wins; otherwise an asynchronous send gets 103, a synchronous one with several
  // NFe gets 452 and a synchronous single NFe gets 104. For example, indSinc=1 with two NFe gives
  // 452 and no protocols.
  const int cStat = r.cStat ? r.cStat : !sincrono ? 103 : lote.size() > 1 ? 452 : 104;
  std::string corpo = Cabecalho(*this, c, cStat);
  // With 103 the batch and any scripted protocol status are stored under a new receipt number for
  // RetAutorizacao to process later.
  if (cStat == 103) {
    const std::string nRec = NovoRecibo(c.ambiente, c.uf);
    recibos[nRec] = Recibo{lote, r.cStatProtocolo, r.xMotivoProtocolo, {}};
    corpo += "<infRec>" + Elemento("nRec", nRec) + Elemento("tMed", r.tMed) + "</infRec>";
  } else if (cStat == 104 && !lote.empty()) {
    corpo += Protocolar(*this, c, lote.front(), r.cStatProtocolo, r.xMotivoProtocolo);
  }
  return Raiz("retEnviNFe", "4.00", corpo);
}

std::string FakeSefaz::Estado::ResponderRetAutorizacao(const Contexto& c) {
  const Resposta& r = c.resposta;
  const std::string nRec = TextoDe(c.mensagem, "nRec");
  const auto it = recibos.find(nRec);
  // Scripted cStat wins; otherwise a known receipt gives 104 and an unknown one gives 106.
  const int cStat = r.cStat ? r.cStat : it != recibos.end() ? 104 : 106;
  const std::string xMotivo = r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo;
  std::string corpo = Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("verAplic", kVerAplic) +
                      Elemento("nRec", nRec) + Elemento("cStat", cStat) + Elemento("xMotivo", xMotivo) +
                      Elemento("cUF", CodigoUF(c.uf)) + Elemento("dhRecbto", Agora());
  if (cStat == 104 && it != recibos.end()) {
    Recibo& recibo = it->second;
    // A batch is processed once: later polls see the same protocols.
    if (recibo.protocolos.empty()) {
      // A protocol status scripted for this poll overrides the one stored when the batch was sent.
      for (const NotaDoLote& nota : recibo.notas)
        recibo.protocolos.push_back(
            Protocolar(*this, c, nota, r.cStatProtocolo ? r.cStatProtocolo : recibo.cStatProtocolo,
                       r.xMotivoProtocolo.empty() ? recibo.xMotivoProtocolo : r.xMotivoProtocolo));
    }
    // Later polls resend the stored protocols, so no new protocol numbers appear.
    for (const std::string& prot : recibo.protocolos) corpo += prot;
  }
  return Raiz("retConsReciNFe", "4.00", corpo);
}

std::string FakeSefaz::Estado::ResponderConsulta(const Contexto& c) {
  const Resposta& r = c.resposta;
  const std::string chave = TextoDe(c.mensagem, "chNFe");
  const auto it = notas.find(chave);
  NotaConhecida* nota = it == notas.end() ? nullptr : &it->second;
  // Scripted cStat wins; otherwise the remembered situacao of the key is used; a key that is
  // unknown, or whose situacao is 0, gives 217.
  const int cStat = r.cStat ? r.cStat : nota && nota->situacao ? nota->situacao : 217;
  std::string corpo = Cabecalho(*this, c, cStat) + Elemento("chNFe", chave);
  const bool cancelada = Cancelada(cStat);
  if (Autorizada(cStat) || Denegada(cStat) || cancelada) {
    // The remembered protNFe is reused only when the script asks for no other NFe, digest or
    // protocol status; otherwise a fresh protocol is built below.
    const bool daMemoria = nota && !nota->protNFe.empty() && r.nfe.empty() && r.digVal.empty() && !r.cStatProtocolo;
    if (daMemoria) {
      corpo += nota->protNFe;
    } else {
      // Digest precedence: the scripted digVal, then the scripted NFe's digest, then the
      // remembered NFe's digest, else none.
      const std::string digVal = !r.digVal.empty() ? r.digVal
                                 : !r.nfe.empty()  ? LerNFe(r.nfe).digVal
                                 : nota            ? LerNFe(nota->nfe).digVal
                                                   : "";
      // A cancelled note still shows its authorisation protocol: cStat 101 yields a protNFe with
      // 100 unless the script sets another status.
      const int cStatProt = r.cStatProtocolo ? r.cStatProtocolo : cancelada ? 100 : cStat;
      corpo += ProtNFe(c.ambiente, chave, digVal, cStatProt,
                       r.xMotivoProtocolo.empty() ? Motivo(Servico::Autorizacao, cStatProt) : r.xMotivoProtocolo, c.uf);
    }
  }
  // The older retCancNFe form is produced only when scripted; it gets a fresh protocol and repeats
  // the consultation's cStat.
  if (cancelada && r.cancelamentoAntigo) {
    const std::string nProt = NovoProtocolo(c.ambiente, c.uf);
    corpo += "<retCancNFe versao=\"4.00\"><infCanc Id=\"ID" + nProt + "\">" +
             Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("verAplic", kVerAplic) +
             Elemento("cStat", cStat) + Elemento("xMotivo", Motivo(c.servico, cStat)) +
             Elemento("cUF", CodigoUF(c.uf)) + Elemento("chNFe", chave) + Elemento("dhRecbto", Agora()) +
             Elemento("nProt", nProt) + "</infCanc></retCancNFe>";
  } else if (!r.eventos.empty()) {
    // Scripted events are built fresh, each signed and given its own receipt.
    for (const Evento& e : r.eventos) corpo += ProcEvento(c.ambiente, c.uf, chave, e);
  } else if (nota && !nota->eventos.empty()) {
    // Otherwise the procEventoNFe documents stored when events were registered are returned as
    // stored.
    for (const std::string& e : nota->eventos) corpo += e;
  } else if (cancelada) {
    Evento cancelamento;
    // A cancelled note with no known events gets a synthesised cancellation receipt: 155 when the
    // situation is one of the out-of-term codes 151 or 155, else 135.
    cancelamento.cStat = cStat == 151 || cStat == 155 ? 155 : 135;
    corpo += ProcEvento(c.ambiente, c.uf, chave, cancelamento);
  }
  return Raiz("retConsSitNFe", "4.00", corpo);
}

std::string FakeSefaz::Estado::ResponderInutilizacao(const Contexto& c) {
  const Resposta& r = c.resposta;
  xmlNodePtr inf = Filho(c.mensagem, "infInut");
  const std::string id = Atributo(inf, "Id");
  // A request whose infInut Id was already accepted gets 563; only a 102 records the Id, so a
  // rejected request can be sent again.
  const int cStat = r.cStat ? r.cStat : inutilizacoes.count(id) ? 563 : 102;
  if (cStat == 102) inutilizacoes.insert(id);
  const std::string nProt = cStat == 102 ? NovoProtocolo(c.ambiente, c.uf) : "";
  std::string corpo = Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("verAplic", kVerAplic) +
                      Elemento("cStat", cStat) +
                      Elemento("xMotivo", r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo) +
                      Elemento("cUF", TextoDe(inf, "cUF")) + Elemento("ano", TextoDe(inf, "ano"));
  // CNPJ is echoed only when the request carries one.
  if (Filho(inf, "CNPJ")) corpo += Elemento("CNPJ", TextoDe(inf, "CNPJ"));
  // The model, series and number range are echoed from the request as sent.
  for (const char* campo : {"mod", "serie", "nNFIni", "nNFFin"}) corpo += Elemento(campo, TextoDe(inf, campo));
  corpo += Elemento("dhRecbto", Agora());
  if (!nProt.empty()) corpo += Elemento("nProt", nProt);
  return Raiz("retInutNFe", "4.00",
              "<infInut" + (nProt.empty() ? std::string() : " Id=\"ID" + nProt + "\"") + ">" + corpo + "</infInut>");
}

std::string FakeSefaz::Estado::ResponderStatus(const Contexto& c) {
  const Resposta& r = c.resposta;
  // Defaults to 107; the paralysed codes 108 and 109 also get a dhRetorno.
  const int cStat = r.cStat ? r.cStat : 107;
  std::string corpo = Cabecalho(*this, c, cStat) + Elemento("tMed", r.tMed);
  if (cStat == 108 || cStat == 109) corpo += Elemento("dhRetorno", Agora());
  if (!r.xObs.empty()) corpo += Elemento("xObs", r.xObs);
  return Raiz("retConsStatServ", "4.00", corpo);
}

// The event receipt; nProtGerado, when not null, receives the protocol issued, or "" when none was
// issued.
std::string FakeSefaz::Estado::RetEvento(char ambiente, const std::string& uf, const std::string& chave,
                                         const std::string& tpEvento, int nSeqEvento, int cStat,
                                         const std::string& xMotivo, std::string* nProtGerado) {
  // Only registered codes (135, 136, 155) get a protocol and an infEvento Id.
  const std::string nProt = Registrado(cStat) ? NovoProtocolo(ambiente, uf) : "";
  if (nProtGerado) *nProtGerado = nProt;
  std::string inf = Elemento("tpAmb", std::string(1, CodigoAmbiente(ambiente))) + Elemento("verAplic", kVerAplic) +
                    Elemento("cOrgao", CodigoUF(uf)) + Elemento("cStat", cStat) +
                    Elemento("xMotivo", xMotivo.empty() ? Motivo(Servico::Evento, cStat) : xMotivo) +
                    Elemento("chNFe", chave) + Elemento("tpEvento", tpEvento) +
                    Elemento("xEvento", DescricaoEvento(tpEvento)) + Elemento("nSeqEvento", nSeqEvento) +
                    Elemento("dhRegEvento", Agora());
  if (!nProt.empty()) inf += Elemento("nProt", nProt);
  return "<retEvento versao=\"1.00\"><infEvento" + (nProt.empty() ? std::string() : " Id=\"ID" + nProt + "\"") + ">" +
         inf + "</infEvento></retEvento>";
}

std::string FakeSefaz::Estado::ResponderEvento(const Contexto& c) {
  const Resposta& r = c.resposta;
  const int cStat = r.cStat ? r.cStat : 128;
  std::string corpo = Elemento("idLote", TextoDe(c.mensagem, "idLote")) +
                      Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("verAplic", kVerAplic) +
                      Elemento("cOrgao", CodigoUF(c.uf)) + Elemento("cStat", cStat) +
                      Elemento("xMotivo", r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo);
  if (cStat == 128) {
    const std::vector<xmlNodePtr> eventos = Filhos(c.mensagem, "evento");
    for (std::size_t i = 0; i < eventos.size(); ++i) {
      xmlNodePtr inf = Filho(eventos[i], "infEvento");
      const std::string chave = TextoDe(inf, "chNFe");
      const std::string tipo = TextoDe(inf, "tpEvento");
      // atoi turns a missing or non-numeric nSeqEvento into 0.
      const int sequencia = std::atoi(TextoDe(inf, "nSeqEvento").c_str());
      const std::string registro = tipo + "|" + std::to_string(sequencia);
      // Event i uses scripted entry i, or the last scripted entry when fewer are scripted than
      // sent: with three events and one entry, all three use it.
      const Evento* roteiro = r.eventos.empty() ? nullptr : &r.eventos[std::min(i, r.eventos.size() - 1)];
      const auto it = notas.find(chave);
      // Duplicates are detected per key by tpEvento and sequence, e.g. "110111|1".
      const bool duplicado = it != notas.end() && it->second.eventosRegistrados.count(registro);
      // A scripted status wins even over duplicate detection; otherwise a duplicate gets 573 and a
      // new event 135.
      const int cStatEvento = roteiro ? roteiro->cStat : duplicado ? 573 : 135;
      const std::string retEvento =
          RetEvento(c.ambiente, c.uf, chave, tipo, sequencia, cStatEvento, roteiro ? roteiro->xMotivo : "", nullptr);
      corpo += retEvento;
      // Events that were not registered are neither stored nor counted for duplicate detection.
      if (!Registrado(cStatEvento)) continue;
      NotaConhecida& nota = notas[chave];
      nota.chave = chave;
      // The stored procEventoNFe pairs the sent evento, serialised on its own, with this receipt,
      // and is what a later consultation returns.
      nota.eventos.push_back(Raiz("procEventoNFe", "1.00", Serializar(eventos[i]) + retEvento));
      nota.eventosRegistrados.insert(registro);
      // Registering a cancellation makes later consultations report the note as cancelled: 151
      // after a 155, else 101.
      if (Cancelamento(tipo)) nota.situacao = cStatEvento == 155 ? 151 : 101;
    }
  }
  return Raiz("retEnvEvento", "1.00", corpo);
}

std::string FakeSefaz::Estado::EventoAssinado(char ambiente, const std::string& chave, const Evento& evento) {
  const auto it = notas.find(chave);
  // The cancellation cites the note's remembered protocol number; with none, a fresh number is
  // made for the state whose code is the key's first two digits.
  std::string nProtNota = it == notas.end() ? "" : DoProtocolo(it->second.protNFe, "nProt");
  if (nProtNota.empty())
    nProtNota = NovoProtocolo(ambiente, pcnConversao::cUFToUF(std::atoi(chave.substr(0, 2).c_str())));
  std::string det;
  if (evento.tpEvento == "110111")
    det = Elemento("descEvento", "Cancelamento") + Elemento("nProt", nProtNota) + Elemento("xJust", evento.texto);
  else if (evento.tpEvento == "110110")
    det = Elemento("descEvento", "Carta de Correcao") + Elemento("xCorrecao", evento.texto) +
          Elemento("xCondUso", kCondicaoCCe);
  else
    det = Elemento("descEvento", DescricaoEvento(evento.tpEvento));
  // Id is "ID" plus tpEvento, the key and the two-digit sequence, e.g. sequence 1 ends in "01".
  const std::string id = "ID" + evento.tpEvento + chave + base::IntToStrZero(evento.nSeqEvento, 2);
  const std::string xml =
      "<evento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><infEvento Id=\"" + id + "\">" +
      Elemento("cOrgao", chave.substr(0, 2)) + Elemento("tpAmb", std::string(1, CodigoAmbiente(ambiente))) +
      Elemento("CNPJ", chave.substr(6, 14)) + Elemento("chNFe", chave) + Elemento("dhEvento", Agora()) +
      Elemento("tpEvento", evento.tpEvento) + Elemento("nSeqEvento", evento.nSeqEvento) +
      Elemento("verEvento", "1.00") + "<detEvento versao=\"1.00\">" + det + "</detEvento></infEvento></evento>";
  // Signed by the fake's own signer over infEvento; the declaration is removed so the result can
  // be embedded in other messages.
  return SemDeclaracao(Assinador().Assinar(xml, "evento", "infEvento"));
}

std::string FakeSefaz::Estado::ProcEvento(char ambiente, const std::string& uf, const std::string& chave,
                                          const Evento& evento) {
  // The evento's cStat drives the receipt, so only registered codes carry an nProt.
  return Raiz(
      "procEventoNFe", "1.00",
      EventoAssinado(ambiente, chave, evento) +
          RetEvento(ambiente, uf, chave, evento.tpEvento, evento.nSeqEvento, evento.cStat, evento.xMotivo, nullptr));
}

// Empty unless both the NFe and its protocol are known for the key.
std::string FakeSefaz::Estado::ProcNFe(const std::string& chave) const {
  const auto it = notas.find(chave);
  if (it == notas.end() || it->second.nfe.empty() || it->second.protNFe.empty()) return "";
  return Raiz("nfeProc", "4.00", it->second.nfe + it->second.protNFe);
}

std::string FakeSefaz::Estado::ResNFe(const std::string& chave, int cSitNFe) {
  const auto it = notas.find(chave);
  // An unknown key or a note without an NFe yields empty fields, which are replaced by fixed
  // placeholders below.
  const DadosNFe nfe = it == notas.end() ? DadosNFe{} : LerNFe(it->second.nfe);
  const std::string protNFe = it == notas.end() ? "" : it->second.protNFe;
  std::string nProt = DoProtocolo(protNFe, "nProt");
  // Without a remembered protocol, a fresh number is made with ambiente 'H' and the fake's
  // configured state.
  if (nProt.empty()) nProt = NovoProtocolo('H', opcoes.uf);
  const std::string dhRecbto = DoProtocolo(protNFe, "dhRecbto");
  std::string corpo = Elemento("chNFe", chave) + Elemento("CNPJ", chave.substr(6, 14)) +
                      Elemento("xNome", nfe.xNome.empty() ? "EMITENTE DE TESTE LTDA" : nfe.xNome) +
                      Elemento("IE", nfe.IE.empty() ? "111222333444" : nfe.IE) +
                      Elemento("dhEmi", nfe.dhEmi.empty() ? Agora() : nfe.dhEmi) +
                      Elemento("tpNF", nfe.tpNF.empty() ? "1" : nfe.tpNF) +
                      Elemento("vNF", nfe.vNF.empty() ? "10.00" : nfe.vNF);
  // digVal is included only when the stored NFe has a signature digest.
  if (!nfe.digVal.empty()) corpo += Elemento("digVal", nfe.digVal);
  corpo += Elemento("dhRecbto", dhRecbto.empty() ? Agora() : dhRecbto) + Elemento("nProt", nProt) +
           Elemento("cSitNFe", cSitNFe);
  return Raiz("resNFe", "1.01", corpo);
}

std::string FakeSefaz::Estado::ResEvento(const std::string& chave, const Evento& evento) {
  // Every call stamps the current time and issues a fresh protocol, so two summaries of the same
  // event differ.
  return Raiz("resEvento", "1.01",
              Elemento("cOrgao", chave.substr(0, 2)) + Elemento("CNPJ", chave.substr(6, 14)) +
                  Elemento("chNFe", chave) + Elemento("dhEvento", Agora()) + Elemento("tpEvento", evento.tpEvento) +
                  Elemento("nSeqEvento", evento.nSeqEvento) + Elemento("xEvento", DescricaoEvento(evento.tpEvento)) +
                  Elemento("dhRecbto", Agora()) + Elemento("nProt", NovoProtocolo('H', opcoes.uf)));
}

std::string FakeSefaz::Estado::ResponderDistribuicao(const Contexto& c) {
  const Resposta& r = c.resposta;
  std::int64_t nsu = 0;
  std::vector<Documento> documentos = r.documentos;
  if (xmlNodePtr cons = Filho(c.mensagem, "consNSU")) {
    // consNSU asks for one NSU: the counter starts one below it so the first unnumbered document
    // gets exactly that NSU (NSU 5 starts at 4 and gives 5). The "0" prefix turns empty text into
    // 0, and max keeps NSU 0 from going negative.
    nsu = std::max<std::int64_t>(0, std::stoll(base::SomenteNumeros("0" + TextoDe(cons, "NSU"))) - 1);
  } else if (xmlNodePtr cons = Filho(c.mensagem, "consChNFe")) {
    // The document of a key the fake authorised, when the script names none.
    const std::string proc = ProcNFe(TextoDe(cons, "chNFe"));
    // For consChNFe the counter stays 0, so the added nfeProc is numbered 1.
    if (documentos.empty() && !proc.empty()) documentos.push_back({proc, "", ""});
  } else {
    // distNSU continues after the client's ultNSU: ultNSU 10 numbers the documents 11, 12 and so
    // on.
    nsu = std::stoll(base::SomenteNumeros("0" + TextoDe(c.mensagem, "distNSU/ultNSU")));
  }
  std::string lote;
  for (const Documento& d : documentos) {
    // A document's own NSU resets the counter, and later unnumbered documents continue from it.
    nsu = d.nsu.empty() ? nsu + 1 : std::stoll(base::SomenteNumeros("0" + d.nsu));
    // Each item is gzipped, then base64-encoded; its schema comes from the script or from the
    // document's root.
    lote += "<docZip NSU=\"" + Nsu(nsu) + "\" schema=\"" + (d.schema.empty() ? EsquemaDoItem(d.xml) : d.schema) +
            "\">" + base::EncodeBase64(Gzip(d.xml)) + "</docZip>";
  }
  // Without a scripted status, 137 means no documents and 138 means at least one.
  const int cStat = r.cStat ? r.cStat : documentos.empty() ? 137 : 138;
  // ultNSU is the last number assigned (or the starting value when there are no documents), and
  // maxNSU repeats it unless scripted.
  const std::string ultNSU = r.ultNSU.empty() ? Nsu(nsu) : r.ultNSU;
  const std::string corpo = Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) +
                            Elemento("verAplic", kVerAplic) + Elemento("cStat", cStat) +
                            Elemento("xMotivo", r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo) +
                            Elemento("dhResp", Agora()) + Elemento("ultNSU", ultNSU) +
                            Elemento("maxNSU", r.maxNSU.empty() ? ultNSU : r.maxNSU) +
                            (lote.empty() ? std::string() : "<loteDistDFeInt>" + lote + "</loteDistDFeInt>");
  return Raiz("retDistDFeInt", "1.01", corpo);
}

std::string FakeSefaz::Estado::ResponderCadastro(const Contexto& c) {
  const Resposta& r = c.resposta;
  xmlNodePtr cons = Filho(c.mensagem, "infCons");
  const std::string uf = TextoDe(cons, "UF");
  std::string identificador;
  // Only the first identifier present, in the order IE, CNPJ, CPF, is echoed in the answer header.
  for (const char* id : {"IE", "CNPJ", "CPF"})
    if (Filho(cons, id)) {
      identificador = Elemento(id, TextoDe(cons, id));
      break;
    }
  std::vector<Cadastro> cadastros = r.cadastros;
  // Without scripted records, one default record is built from the query's identifiers; a CPF
  // query clears CNPJ, so the record is written with its CPF.
  if (cadastros.empty()) {
    Cadastro padrao;
    if (Filho(cons, "IE")) padrao.IE = TextoDe(cons, "IE");
    if (Filho(cons, "CNPJ")) padrao.CNPJ = TextoDe(cons, "CNPJ");
    if (Filho(cons, "CPF")) {
      padrao.CPF = TextoDe(cons, "CPF");
      padrao.CNPJ.clear();
    }
    cadastros.push_back(padrao);
  }
  const int cStat = r.cStat ? r.cStat : cadastros.size() > 1 ? 112 : 111;
  std::string corpo = Elemento("verAplic", kVerAplic) + Elemento("cStat", cStat) +
                      Elemento("xMotivo", r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo) +
                      Elemento("UF", uf) + identificador + Elemento("dhCons", Agora());
  // A query UF that is not recognised falls back to the request's state; if that is also unknown,
  // the exception propagates.
  int codigo = 0;
  try {
    codigo = CodigoUF(uf);
  } catch (const std::invalid_argument&) {
    codigo = CodigoUF(c.uf);
  }
  corpo += Elemento("cUF", codigo);
  // Records are written only for 111 or 112; a scripted rejection returns the header alone.
  if (cStat == 111 || cStat == 112) {
    for (const Cadastro& cad : cadastros) {
      corpo += "<infCad>" + Elemento("IE", cad.IE) +
               (cad.CPF.empty() ? Elemento("CNPJ", cad.CNPJ) : Elemento("CPF", cad.CPF)) +
               Elemento("UF", cad.UF.empty() ? uf : cad.UF) + Elemento("cSit", cad.cSit) +
               Elemento("indCredNFe", cad.indCredNFe) + Elemento("indCredCTe", cad.indCredCTe) +
               Elemento("xNome", cad.xNome) + "</infCad>";
    }
  }
  // This is the only answer here in layout 2.00, and its fields sit inside infCons.
  return Raiz("retConsCad", "2.00", "<infCons>" + corpo + "</infCons>");
}

std::string FakeSefaz::Estado::ResponderCsc(const Contexto& c) {
  const Resposta& r = c.resposta;
  const std::string indOp = TextoDe(c.mensagem, "indOp");
  // Without a scripted status, indOp "2" gives 151, "3" gives 152 and anything else 150, matching
  // the CSC texts in Motivo.
  const int cStat = r.cStat ? r.cStat : indOp == "2" ? 151 : indOp == "3" ? 152 : 150;
  std::vector<Csc> cscs = r.cscs;
  // Default codes are supplied only for indOp "1" and "2" when the script lists none, so indOp "3"
  // answers without dadosCsc.
  if (cscs.empty() && indOp == "1") cscs.push_back({1, "0123456789ABCDEF0123456789ABCDEF0123"});
  if (cscs.empty() && indOp == "2") cscs.push_back({2, "FEDCBA9876543210FEDCBA9876543210FEDC"});
  std::string corpo = Elemento("tpAmb", std::string(1, CodigoAmbiente(c.ambiente))) + Elemento("indOp", indOp) +
                      Elemento("cStat", cStat) +
                      Elemento("xMotivo", r.xMotivo.empty() ? Motivo(c.servico, cStat) : r.xMotivo);
  for (const Csc& csc : cscs)
    corpo += "<dadosCsc>" + Elemento("idCsc", base::IntToStrZero(csc.idCsc, 6)) + Elemento("codigoCsc", csc.codigoCsc) +
             "</dadosCsc>";
  return Raiz("retAdmCscNFCe", "1.00", corpo);
}

}  // namespace fakesefaz
