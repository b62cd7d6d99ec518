#include "nfe/proc/proc_nfe.h"

#include <filesystem>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/gerador/leitor.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/util/timezone.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/campo.h"

namespace {

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

bool ArquivoExiste(const std::string& caminho) {
  std::error_code erro;
  return !caminho.empty() && std::filesystem::is_regular_file(caminho, erro);
}

std::string LerTexto(const std::string& caminho) {
  return base::DecodeUtf8OrCp1252(base::StripUtf8Bom(base::ReadFileBytes(caminho)));
}

std::string Elemento(std::string_view nome, std::string_view conteudo) {
  return "<" + std::string(nome) + ">" + std::string(conteudo) + "</" + std::string(nome) + ">";
}

bool BrancoXml(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class NamespaceNFe { Herdado, Declarado, Invalido };

// What the start tag of an NFe element says of its default namespace: none (the
// element inherits it), the NF-e one, or something else (another namespace, or a
// start tag that cannot be read).
NamespaceNFe NamespaceDoInicio(std::string_view elemento) {
  std::size_t i = 4;  // after "<NFe"
  while (true) {
    while (i < elemento.size() && BrancoXml(elemento[i])) ++i;
    if (i >= elemento.size()) return NamespaceNFe::Invalido;
    if (elemento[i] == '>') return NamespaceNFe::Herdado;
    const std::size_t inicio_nome = i;
    while (i < elemento.size() && !BrancoXml(elemento[i]) && elemento[i] != '=' && elemento[i] != '>') ++i;
    const std::string_view nome = elemento.substr(inicio_nome, i - inicio_nome);
    while (i < elemento.size() && BrancoXml(elemento[i])) ++i;
    if (i >= elemento.size() || elemento[i] != '=') return NamespaceNFe::Invalido;
    ++i;
    while (i < elemento.size() && BrancoXml(elemento[i])) ++i;
    if (i >= elemento.size() || (elemento[i] != '"' && elemento[i] != '\'')) return NamespaceNFe::Invalido;
    const std::size_t fecha = elemento.find(elemento[i], i + 1);
    if (fecha == std::string_view::npos) return NamespaceNFe::Invalido;
    if (nome == "xmlns")
      return elemento.substr(i + 1, fecha - i - 1) == kNamespaceNFe ? NamespaceNFe::Declarado
                                                                    : NamespaceNFe::Invalido;
    i = fecha + 1;
  }
}

// The NFe element of the note with the NF-e namespace declared on it: a note taken
// out of an nfeProc inherited the namespace and gets it written on its own start tag
// (its signature does not change, canonical XML already carries the inherited
// declaration). Empty when the text holds no complete NFe element, or one that its
// start tag puts in another namespace.
std::string ElementoNFe(const std::string& xml) {
  // The element as the note list finds it, read as a parser reads the text: never
  // markup written in a comment, nor cut at an end tag written with a blank.
  const pcnProcNFe::TNotasDoTexto notas = pcnProcNFe::NotasDoTexto(xml);
  if (!notas.Erro.empty() || notas.Trechos.empty()) return {};
  const pcnProcNFe::TNotasDoTexto::TTrecho& nota = notas.Trechos.front();
  const std::string elemento = xml.substr(nota.NFeInicio, nota.NFeFim - nota.NFeInicio);
  switch (NamespaceDoInicio(elemento)) {
    case NamespaceNFe::Declarado:
      return elemento;
    case NamespaceNFe::Herdado:
      return "<NFe xmlns=\"" + std::string(kNamespaceNFe) + "\"" + elemento.substr(4);
    case NamespaceNFe::Invalido:
      break;
  }
  return {};
}

bool LetraDePrefixo(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The protNFe element of a protocol text: what SEFAZ returned may still carry its
// XML declaration (or blanks, or a byte-order mark) in front, and a protocol SEFAZ
// signed keeps the prefix it was signed with (ns2:protNFe). Empty when the text holds
// no protNFe element.
std::string ElementoProtocolo(const std::string& xml) {
  constexpr std::string_view kNome = "protNFe";
  for (std::size_t q = xml.find(kNome); q != std::string::npos; q = xml.find(kNome, q + 1)) {
    const std::size_t depois = q + kNome.size();
    if (depois >= xml.size() || !(xml[depois] == '>' || xml[depois] == '/' || BrancoXml(xml[depois]))) continue;
    std::size_t inicio = q;
    if (inicio > 0 && xml[inicio - 1] == ':') {
      --inicio;
      while (inicio > 0 && LetraDePrefixo(xml[inicio - 1])) --inicio;
      if (inicio + 1 == q) continue;  // a colon with no prefix before it
    }
    if (inicio == 0 || xml[inicio - 1] != '<') continue;
    const std::size_t p = inicio - 1;
    const std::string fim_tag = "</" + xml.substr(inicio, q - inicio) + std::string(kNome) + ">";
    const std::size_t fim = xml.rfind(fim_tag);
    if (fim != std::string::npos && fim > p) return xml.substr(p, fim + fim_tag.size() - p);
    const std::size_t fecha = xml.find('>', p);
    if (fecha == std::string::npos || xml[fecha - 1] != '/') return {};
    return xml.substr(p, fecha + 1 - p);  // an empty element
  }
  return {};
}

// cMsg and xMsg go together and only with a message: the schema refuses an empty
// xMsg, so an empty pair would make the whole nfeProc invalid.
std::string MensagemDoFisco(std::string_view codigo, std::string_view mensagem) {
  if (base::Trim(mensagem).empty()) return {};
  return Elemento("cMsg", codigo) + Elemento("xMsg", mensagem);
}

bool Cancelamento(const std::string& cstat) { return cstat == "101" || cstat == "151" || cstat == "155"; }

struct Contagem {
  int grupos = 0;
  const TDUDeXmlNode* grupo = nullptr;
  std::vector<int> campos;
  bool fora_do_grupo = false;  // a field that is no child of a group
};

void Contar(const TDUDeXmlNode* no, const TDUDeXmlNode* pai, std::string_view grupo,
            std::initializer_list<std::string_view> campos, Contagem& contagem) {
  if (no->NodeType() != ntElement) return;
  const std::string_view nome = no->LocalNameView();
  if (nome == grupo) {
    ++contagem.grupos;
    contagem.grupo = no;
  }
  std::size_t i = 0;
  for (const std::string_view campo : campos) {
    if (nome == campo) {
      ++contagem.campos[i];
      if (!pai || pai->LocalNameView() != grupo) contagem.fora_do_grupo = true;
    }
    ++i;
  }
  for (const TDUDeXmlNode* filho : no->Childrens()) Contar(filho, no, grupo, campos, contagem);
}

}  // namespace

namespace pcnProcNFe {

std::string CopiarElemento(std::string_view nome, std::string_view texto) {
  const std::string n(nome);
  return Elemento(n, base::TextBetween(texto, "<" + n + ">", "</" + n + ">"));
}

const TDUDeXmlNode* GrupoUnico(const TDUDeXmlNode* elemento, std::string_view grupo,
                               std::initializer_list<std::string_view> campos) {
  if (!elemento) return nullptr;
  Contagem contagem;
  contagem.campos.assign(campos.size(), 0);
  Contar(elemento, nullptr, grupo, campos, contagem);
  if (contagem.grupos != 1 || contagem.fora_do_grupo) return nullptr;
  for (const int vezes : contagem.campos)
    if (vezes > 1) return nullptr;
  return contagem.grupo;
}

}  // namespace pcnProcNFe

TProcNFe::TProcNFe() {
  // Neither the declaration nor nfeProc with its attributes leaves the path when it
  // closes; keeping them out spares the alerts of a later call a stale path.
  FGerador.FIgnorarTagNivel = "|?xml|nfeProc|";
}

std::string TProcNFe::ProtocoloDosCampos() const {
  const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
  std::string recebimento = base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dhRecbto);
  if (Versao >= "3.10" && dhRecbto.HasOffset()) {
    recebimento += dhRecbto.offset;
  } else if (Versao >= "3.10") {
    const std::string uf = base::StartsStr("SV", verAplic)
                               ? std::string("SV")
                               : pcnConversao::cUFToUF(base::StrToIntDef(chNFe.substr(0, 2), 0));
    recebimento += TimeZoneConfGlobal().OffsetText(dhRecbto, uf);
  }
  // The fields hold plain text (a reader decoded them), so they are escaped again.
  auto texto = [](std::string_view nome, std::string_view valor) { return Elemento(nome, base::XmlEncode(valor)); };
  return "<protNFe versao=\"" + base::XmlEncode(Versao) + "\">" + "<infProt Id=\"" + base::XmlEncode(id) + "\">" +
         Elemento("tpAmb", pcnConversao::TpAmbToStr(tpAmb)) + texto("verAplic", verAplic) + texto("chNFe", chNFe) +
         Elemento("dhRecbto", recebimento) + texto("nProt", nProt) + texto("digVal", digVal) +
         Elemento("cStat", std::to_string(cStat)) + texto("xMotivo", xMotivo) +
         MensagemDoFisco(std::to_string(cMsg), base::XmlEncode(xMsg)) + "</infProt></protNFe>";
}

std::string TProcNFe::ProtocoloDoRecibo() {
  using DUDeXmlBase::kMsgNenhumValor;
  if (!ArquivoExiste(PathRetConsReciNFe)) {
    FGerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", DUDeXmlBase::kMsgArquivoNaoEncontrado);
    return {};
  }
  TLeitor leitor;
  leitor.CarregarArquivo(PathRetConsReciNFe);
  int sem_protocolo = 0;
  for (int item = 1;; ++item) {
    const std::string grupo = leitor.rExtrai(1, "protNFe", "", item);
    if (grupo.empty()) break;
    // Only the protocol of this note: a batch answer holds the protocols of others.
    const std::string numero = leitor.rCampo(TDUDeTipoCampo::tcStr, "nProt").AsString();
    if (!chNFe.empty() && leitor.rCampo(TDUDeTipoCampo::tcStr, "chNFe").AsString() == chNFe && !numero.empty()) {
      nProt = numero;
      if (grupo.find("infProt Id") != std::string::npos) return grupo;
      // nProt was decoded from the answer: written into an attribute it is escaped
      // again, so an answer cannot add attributes of its own.
      return base::ReplaceAll(grupo, "<infProt>", "<infProt Id=\"ID" + base::XmlEncode(nProt) + "\">");
    }
    ++sem_protocolo;
  }
  for (int i = 0; i < sem_protocolo; ++i)
    FGerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kMsgNenhumValor);
  return {};
}

std::string TProcNFe::ProtocoloDaSituacao() {
  using pcnProcNFe::CopiarElemento;
  if (!ArquivoExiste(PathRetConsSitNFe)) {
    FGerador.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", DUDeXmlBase::kMsgArquivoNaoEncontrado);
    return {};
  }
  const std::string resposta = LerTexto(PathRetConsSitNFe);
  const std::string cstat = base::Trim(base::TextBetween(resposta, "<cStat>", "</cStat>"));
  const std::string parte = Cancelamento(cstat) ? base::TextBetween(resposta, "<infCanc", "</infCanc>")
                                                : base::TextBetween(resposta, "<infProt", "</infProt>");
  const std::string numero = base::TextBetween(parte, "<nProt>", "</nProt>");
  if (base::Trim(numero).empty()) {
    // An answer without a protocol (the note is unknown or was rejected) must not
    // make an nfeProc with an empty protocol.
    FGerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", DUDeXmlBase::kMsgNenhumValor);
    return {};
  }
  return "<protNFe versao=\"" + base::XmlEncode(Versao) + "\">" + "<infProt Id=\"ID" +
         base::XmlEncode(base::XmlDecode(numero)) + "\">" +
         CopiarElemento("tpAmb", resposta) + CopiarElemento("verAplic", resposta) +
         CopiarElemento("chNFe", resposta) + CopiarElemento("dhRecbto", parte) + CopiarElemento("nProt", parte) +
         CopiarElemento("digVal", resposta) + CopiarElemento("cStat", resposta) +
         CopiarElemento("xMotivo", resposta) +
         MensagemDoFisco(base::TextBetween(resposta, "<cMsg>", "</cMsg>"),
                         base::TextBetween(resposta, "<xMsg>", "</xMsg>")) +
         "</infProt></protNFe>";
}

void TProcNFe::ReunirTextos() {
  std::string texto_nfe;
  if (ArquivoExiste(PathNFe)) {
    texto_nfe = LerTexto(PathNFe);
    chNFe = base::TextBetween(texto_nfe, "Id=\"NFe", "\"");
  } else {
    FGerador.wAlerta("XR04", "NFE", "NFE", DUDeXmlBase::kMsgArquivoNaoEncontrado);
  }
  if (chNFe.empty()) FGerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", DUDeXmlBase::kMsgNenhumValor);

  const bool recibo = !PathRetConsReciNFe.empty();
  const bool situacao = !PathRetConsSitNFe.empty();
  std::string protocolo;
  if (!recibo && !situacao) {
    if (!chNFe.empty() || !nProt.empty())
      protocolo = ProtocoloDosCampos();
    else
      FGerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", DUDeXmlBase::kMsgArquivoNaoEncontrado);
  } else if (recibo && !situacao) {
    protocolo = ProtocoloDoRecibo();
  } else if (situacao && !recibo) {
    protocolo = ProtocoloDaSituacao();
  }
  if ((recibo || situacao) && !protocolo.empty() &&
      !pcnProcNFe::ProtocoloSoDoDocumento(protocolo, "chNFe", chNFe)) {
    FGerador.wAlerta("XR04", "PROTOCOLO", "PROTOCOLO", DUDeXmlBase::kMsgConteudoInvalido);
    protocolo.clear();
  }
  XML_NFe = texto_nfe;
  XML_prot = protocolo;
}

bool TProcNFe::GerarXML() {
  using namespace DUDeXmlBase;
  std::vector<std::string>& alertas = FGerador.ListaDeAlertas;
  alertas.clear();
  FGerador.ArquivoFormatoXML.clear();

  if (XML_NFe.empty() && XML_prot.empty()) ReunirTextos();

  // Half a document is no document: both parts must be there, and the note must be
  // an NFe element carrying its namespace, or nfeProc would come out malformed.
  std::string nfe;
  if (alertas.empty()) {
    if (XML_NFe.empty()) FGerador.wAlerta("XR01", "NFE", "NFE", kMsgNenhumValor);
    if (XML_prot.empty()) FGerador.wAlerta("XR01", "PROTOCOLO", "PROTOCOLO", kMsgNenhumValor);
  }
  std::string protocolo;
  if (alertas.empty()) {
    nfe = ElementoNFe(XML_NFe);
    if (nfe.empty()) FGerador.wAlerta("XR04", "NFE", "NFE", kMsgConteudoInvalido);
    // A text that is not a protocol would be wrapped all the same and reported built.
    protocolo = ElementoProtocolo(XML_prot);
    if (protocolo.empty()) FGerador.wAlerta("XR04", "PROTOCOLO", "PROTOCOLO", kMsgConteudoInvalido);
  }
  if (!alertas.empty()) return false;

  FGerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  FGerador.wGrupo("nfeProc versao=\"" + base::XmlEncode(Versao) + "\" xmlns=\"" + std::string(kNamespaceNFe) + "\"");
  FGerador.wTexto(nfe);
  FGerador.wTexto(protocolo);
  if (FGerador.Opcoes().IdentarXML) FGerador.wTexto("\r\n");
  FGerador.wGrupo("/nfeProc");
  return true;
}
