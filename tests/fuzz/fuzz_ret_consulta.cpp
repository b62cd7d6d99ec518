// fuzz-seeds: tests/fuzz/seeds/consulta/* tests/data/samples/*.xml
// fuzz-dict: xml.dict
// The consultation answer retConsSitNFe with its protocol, its cancellation and its
// events (each procEventoNFe read by the event reader), and, now and then, the
// processed document built from a note and the answer stored as a file. The reader
// never raises; every text it keeps for later (the protocol, each event) parses on
// its own and holds no comment, processing instruction or CDATA section, and is what
// the same element keeps where the whole answer is parsed at once (the reader parses
// each part apart, under the root as it opens); a processed document built from an
// answer that parses, parses too.
#include <libxml/tree.h>

#include <optional>
#include <string_view>

#include "base/text.h"

#include "dfe/messages/leitura.h"
#include "dfe/messages/proc_dfe.h"
#include "dfe/messages/respostas.h"
#include "dfe/texto_xml.h"
#include "fuzz.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"

namespace {

const std::filesystem::path& ArquivoNota() {
  static const std::filesystem::path arquivo = [] {
    const auto p = fuzz::TempDir() / "nota.xml";
    fuzz::WriteFile(p, "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                       "Id=\"NFe13240512345678000195650010000000101000000109\" versao=\"4.00\"><ide><cUF>13</cUF>"
                       "</ide></infNFe></NFe>");
    return p;
  }();
  return arquivo;
}

// What the element keeps of the answer parsed whole; nullopt when that is refused.
std::optional<std::string> DoTodo(const TDUDeXmlNode* no, std::size_t tamanho) {
  std::string texto;
  DFeLeitura::TPartesGuardadas partes(tamanho);
  if (!fuzz::Quietly([&] { texto = DFeLeitura::TextoElemento(no, partes); })) return std::nullopt;
  return texto;
}

// The root's first child element of that local name, as libxml2 has it; nullptr for none.
// A prefix no declaration binds stays in libxml2's name ("p:cStat", no namespace): the
// readers take such an element by its local part, as one in any namespace.
xmlNodePtr PrimeiroElemento(const TDUDeXmlNode* raiz, std::string_view nome) {
  for (xmlNodePtr c = raiz->XmlNodeInternal()->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !c->name) continue;
    std::string_view local = reinterpret_cast<const char*>(c->name);
    if (!c->ns && local.find(':') != std::string_view::npos) local.remove_prefix(local.find(':') + 1);
    if (local == nome) return c;
  }
  return nullptr;
}

bool Analisa(const std::string& texto) {
  TDUDeXmlDocument documento;
  return fuzz::Quietly([&] { documento.LoadFromXml(texto); });
}

// What is kept is what the readers read: markup no reader reads is left out.
bool SoOQueSeLe(const std::string& texto) {
  const std::string corpo = DUDeTextoXML::SemDeclaracao(texto);
  return corpo.find("<!--") == std::string::npos && corpo.find("<?") == std::string::npos &&
         corpo.find("<![CDATA[") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(fuzz::Text(data, size));

  TRetConsSitNFe consulta("4.00");
  consulta.XmlRetorno = texto;
  if (consulta.LerXml()) {
    if (!consulta.XMLprotNFe.empty()) FUZZ_CHECK(Analisa(consulta.XMLprotNFe) && SoOQueSeLe(consulta.XMLprotNFe));
    FUZZ_CHECK(consulta.procEventoNFe != nullptr);
    for (const auto& item : *consulta.procEventoNFe) {
      FUZZ_CHECK(Analisa(item->RetEventoNFe.XML) && SoOQueSeLe(item->RetEventoNFe.XML));
      for (const auto& ret : item->RetEventoNFe.retEvento)
        if (!ret->RetInfEvento.XML.empty()) FUZZ_CHECK(Analisa(ret->RetInfEvento.XML));
    }
    TDUDeXmlDocument todo;
    if (fuzz::Quietly([&] { DFeLeitura::Carregar(todo, texto); })) {
      const TDUDeXmlNode* raiz = todo.Root();
      if (const xmlNodePtr cStat = PrimeiroElemento(raiz, "cStat")) {
        xmlChar* conteudo = xmlNodeGetContent(cStat);
        const std::string texto_cStat = base::Trim(conteudo ? reinterpret_cast<const char*>(conteudo) : "");
        xmlFree(conteudo);
        int esperado = 0;
        if (fuzz::Quietly([&] {
              esperado = DUDeXmlBase::ObterConteudoTexto(texto_cStat, TDUDeTipoCampo::tcInt, false, "cStat").AsInteger();
            }))
          FUZZ_CHECK(consulta.cStat == esperado);
      } else {
        FUZZ_CHECK(consulta.cStat == 0);
      }
      if (!consulta.XMLprotNFe.empty()) {
        const auto protocolo = DoTodo(DFeLeitura::Filho(raiz, "protNFe"), texto.size());
        FUZZ_CHECK(!protocolo || *protocolo == consulta.XMLprotNFe);
      }
      const auto eventos = DFeLeitura::Filhos(raiz, "procEventoNFe");
      FUZZ_CHECK(static_cast<int>(eventos.size()) == consulta.procEventoNFe->Count());
      for (std::size_t i = 0; i < eventos.size() && i < static_cast<std::size_t>(consulta.procEventoNFe->Count()); ++i) {
        const auto evento = DoTodo(eventos[i], texto.size());
        FUZZ_CHECK(!evento || *evento == consulta.procEventoNFe->Items(static_cast<int>(i))->RetEventoNFe.XML);
      }
    }
    // A second read starts a new list of events.
    const int eventos = consulta.procEventoNFe->Count();
    FUZZ_CHECK(consulta.LerXml());
    FUZZ_CHECK(consulta.procEventoNFe->Count() == eventos);
  }

  // Files are slow: only for some inputs.
  if (fuzz::Semente(texto) % 4 == 0) {
    const auto resposta = fuzz::TempDir() / "situacao.xml";
    fuzz::WriteFile(resposta, texto);
    TProcDFe proc("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "nfeProc", "NFe");
    proc.PathDFe = ArquivoNota().string();
    proc.PathRetConsSitDFe = resposta.string();
    std::string processado;
    fuzz::Quietly([&] { processado = proc.GerarXML(); });
    if (!processado.empty() && Analisa(texto)) FUZZ_CHECK(Analisa(processado));
  }
  return 0;
}
