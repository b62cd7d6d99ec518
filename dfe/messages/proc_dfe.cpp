#include "dfe/messages/proc_dfe.h"

#include <filesystem>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/timezone.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/campo.h"

namespace {

bool ArquivoExiste(const std::string& caminho) {
  std::error_code erro;
  return !caminho.empty() && std::filesystem::is_regular_file(caminho, erro);
}

void ExigirArquivo(const std::string& caminho) {
  if (!ArquivoExiste(caminho)) throw base::Exception(std::string(DUDeXmlBase::kMsgArquivoNaoEncontrado));
}

std::string LerTexto(const std::string& caminho) {
  return base::DecodeUtf8OrCp1252(base::StripUtf8Bom(base::ReadFileBytes(caminho)));
}

std::string Elemento(std::string_view nome, std::string_view conteudo) {
  return "<" + std::string(nome) + ">" + std::string(conteudo) + "</" + std::string(nome) + ">";
}

bool Cancelamento(std::string_view cstat) { return cstat == "101" || cstat == "151" || cstat == "155"; }

// cMsg and xMsg go together and only with a message: the schema refuses an empty
// xMsg, and a processed document that fails its schema is no document.
std::string MensagemDoFisco(std::string_view codigo, std::string_view mensagem) {
  if (base::Trim(mensagem).empty()) return {};
  return Elemento("cMsg", codigo) + Elemento("xMsg", mensagem);
}

}  // namespace

TProcDFe::TProcDFe(std::string_view VersaoGrupo, std::string_view NameSpace, std::string_view tagGrupo,
                   std::string_view tagDFe)
    : FpVersao(VersaoGrupo), FpNameSpace(NameSpace), FptagGrupo(tagGrupo), FptagDFe(tagDFe) {}

std::string TProcDFe::ProtocoloDosCampos() const {
  const std::string uf = base::StartsStr("SV", verAplic)
                             ? std::string("SV")
                             : pcnConversao::cUFToUF(base::StrToIntDef(chDFe.substr(0, 2), 0));
  const std::string recebimento =
      base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dhRecbto) + TimeZoneConfGlobal().OffsetText(dhRecbto, uf);
  // The fields hold plain text, so they are escaped again on the way out.
  auto texto = [](std::string_view nome, std::string_view valor) { return Elemento(nome, base::XmlEncode(valor)); };
  return "<prot" + FptagDFe + " versao=\"" + base::XmlEncode(FpVersao) + "\"><infProt Id=\"ID" +
         base::XmlEncode(nProt) + "\">" + Elemento("tpAmb", pcnConversao::TpAmbToStr(tpAmb)) +
         texto("verAplic", verAplic) + texto("ch" + FptagDFe, chDFe) + Elemento("dhRecbto", recebimento) +
         texto("nProt", nProt) + texto("digVal", digVal) + Elemento("cStat", std::to_string(cStat)) +
         texto("xMotivo", xMotivo) + MensagemDoFisco(std::to_string(cMsg), base::XmlEncode(xMsg)) +
         "</infProt></prot" + FptagDFe + ">";
}

std::string TProcDFe::ProtocoloDoRecibo() {
  try {
    XML_prot = LerTexto(PathRetConsReciDFe);
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, XML_prot);
    // A batch answer holds the protocols of other documents too: only the one whose
    // key is this document's may be joined to it.
    const TDUDeXmlNode* escolhido = nullptr;
    for (const TDUDeXmlNode* candidato : DFeLeitura::Filhos(documento.Root(), "prot" + FptagDFe)) {
      const TDUDeXmlNode* inf = DFeLeitura::Filho(candidato, "infProt");
      if (!chDFe.empty() && DFeLeitura::Texto(inf, "ch" + FptagDFe) == chDFe) {
        escolhido = candidato;
        const std::string numero = DFeLeitura::Texto(inf, "nProt");
        if (!numero.empty()) nProt = numero;
        break;
      }
    }
    if (!escolhido || base::Trim(nProt).empty()) return {};
    DFeLeitura::TPartesGuardadas partes(XML_prot.size());
    std::string texto = DFeLeitura::TextoElemento(escolhido, partes);
    if (texto.find("infProt Id") == std::string::npos)
      texto = base::ReplaceAll(texto, "<infProt>", "<infProt Id=\"ID" + base::XmlEncode(nProt) + "\">");
    return texto;
  } catch (const std::exception&) {
    return {};
  }
}

std::string TProcDFe::ProtocoloDaSituacao(const std::string& resposta) {
  using pcnProcNFe::CopiarElemento;
  const std::string cstat = base::TextBetween(resposta, "<cStat>", "</cStat>");
  const std::string grupo = Cancelamento(cstat) ? base::TextBetween(resposta, "<infCanc", "</infCanc>")
                                                : base::TextBetween(resposta, "<infProt", "</infProt>");
  const std::string numero = base::TextBetween(grupo, "<nProt>", "</nProt>");
  // An answer without protocol (a document SEFAZ does not know, a rejection) must not
  // give a processed document with an empty protocol.
  if (base::Trim(numero).empty()) return {};
  // The number is element text as written; in the attribute it is escaped again.
  return "<prot" + FptagDFe + " versao=\"" + base::XmlEncode(FpVersao) + "\"><infProt Id=\"ID" +
      base::XmlEncode(base::XmlDecode(numero)) + "\">" + CopiarElemento("tpAmb", resposta) +
      CopiarElemento("verAplic", resposta) + CopiarElemento("ch" + FptagDFe, resposta) +
      CopiarElemento("dhRecbto", grupo) + CopiarElemento("nProt", grupo) + CopiarElemento("digVal", resposta) +
      CopiarElemento("cStat", resposta) + CopiarElemento("xMotivo", resposta) +
      MensagemDoFisco(base::TextBetween(resposta, "<cMsg>", "</cMsg>"),
                      base::TextBetween(resposta, "<xMsg>", "</xMsg>")) +
      "</infProt></prot" + FptagDFe + ">";
}

std::string TProcDFe::ElementoDocumento() const {
  const std::string inicio = "<" + FptagDFe + " xmlns";
  const std::string fim = "</" + FptagDFe + ">";
  const std::size_t i = XML_DFe.find(inicio);
  if (i == std::string::npos) return {};
  const std::size_t f = XML_DFe.find(fim, i);
  if (f == std::string::npos) return {};
  return XML_DFe.substr(i, f + fim.size() - i);
}

std::string TProcDFe::GerarXML() {
  if (XML_DFe.empty() && XML_prot.empty()) {
    nProt = base::SomenteNumeros(nProt);
    ExigirArquivo(PathDFe);
    const std::string documento = LerTexto(PathDFe);
    chDFe = base::TextBetween(documento, "Id=\"" + FptagDFe, "\"");
    if (base::Trim(chDFe).empty())
      throw base::Exception("Numero da chave da DFe:" + std::string(DUDeXmlBase::kMsgNenhumValor));

    const bool recibo = !PathRetConsReciDFe.empty();
    const bool situacao = !PathRetConsSitDFe.empty();
    std::string protocolo;
    if (!recibo && !situacao) {
      if (chDFe.empty() && nProt.empty()) throw base::Exception(std::string(DUDeXmlBase::kMsgArquivoNaoEncontrado));
      protocolo = ProtocoloDosCampos();
    } else if (recibo && !situacao) {
      ExigirArquivo(PathRetConsReciDFe);
      protocolo = ProtocoloDoRecibo();
    } else if (situacao && !recibo) {
      ExigirArquivo(PathRetConsSitDFe);
      protocolo = ProtocoloDaSituacao(LerTexto(PathRetConsSitDFe));
    }
    // What an answer gave is checked as parsed: the consultation's elements are copied
    // as text, so markup hidden in a CDATA section or a comment gives a copy that does
    // not parse, and either answer may name another note beside this one or instead.
    if ((recibo || situacao) && !protocolo.empty() &&
        !pcnProcNFe::ProtocoloSoDoDocumento(protocolo, "ch" + FptagDFe, chDFe))
      protocolo.clear();
    XML_DFe = documento;
    XML_prot = protocolo;
  }
  if (XML_DFe.empty() || XML_prot.empty()) return {};
  // Half a wrapper is no document: without its document element there is nothing.
  const std::string elemento = ElementoDocumento();
  if (elemento.empty()) return {};
  return "<" + FptagGrupo + " " + FpNameSpace + " versao=\"" + base::XmlEncode(FpVersao) + "\">" + elemento +
         XML_prot + "</" + FptagGrupo + ">";
}
