/*
 * Reads SEFAZ answers into the fields of their classes. Each LerXml passes the text and a callback
 * to LerResposta, which parses the text and hands the root to the callback. LerCabecalho fills the
 * fields common to all answers and reads the environment either strictly or leniently. The
 * consultation answer is read part by part within node and event limits, and each of its events is
 * then read again from the text kept of it. GerarProcInutNFe joins a request and its answer into
 * one wrapper.
 */
#include "dfe/messages/respostas.h"

#include <exception>
#include <utility>
#include <vector>

#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"

using namespace DFeLeitura;

namespace {

std::string PreencherEsquerda(const std::string& texto, int largura) {
  // An empty text stays empty and a longer one is left as it is; a shorter one gains leading
  // zeros, so CPF "1234567890" becomes "01234567890".
  return !texto.empty() && static_cast<int>(texto.size()) < largura ? base::PadLeft(texto, largura, '0') : texto;
}

bool StatusComProtocolo(int cstat) {
  // The answer statuses under which a protNFe is taken from the consultation answer; the three
  // statuses of StatusDeCancelamento are among them.
  return cstat == 100 || cstat == 101 || cstat == 104 || cstat == 150 || cstat == 151 || cstat == 155;
}

bool StatusDeCancelamento(int cstat) { return cstat == 101 || cstat == 151 || cstat == 155; }

// A receipt answer's date-time: written day/month/year when it holds a "/", else as
// every answer writes it.
base::TDateTime DataHoraDoRecibo(const TDUDeXmlNode* pai, std::string_view nome) {
  const std::string texto = Texto(pai, nome);
  if (texto.find('/') == std::string::npos) return DataHora(pai, nome);
  return DUDeXmlBase::ObterConteudoTexto(texto, TDUDeTipoCampo::tcDatVcto, false, nome).AsDateTime();
}

}  // namespace

bool TretEnvDFe::LerXml() {
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    // The environment is read strictly here; infRec is optional, and when it is absent its fields
    // keep their earlier values.
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Estrito);
    if (const TDUDeXmlNode* rec = Filho(raiz, "infRec")) {
      infRec.nRec = Texto(rec, "nRec");
      infRec.dhRecbto = DataHora(rec, "dhRecbto");
      infRec.tMed = Inteiro(rec, "tMed");
    }
    return true;
  });
}

TRetConsReciDFe::TRetConsReciDFe(std::string_view tagGrupoMsg) : FtagGrupoMsg(tagGrupoMsg) {}

bool TRetConsReciDFe::LerXML() {
  // Parsed as every other answer is: a protocol inside a comment, a CDATA section or
  // an entity declaration is no protocol, and an answer that declares a document type
  // is refused.
  return LerResposta(*this, Leitor.Arquivo.Texto(), [this](const TDUDeXmlNode* raiz, TPartesGuardadas& partes) {
    // When the root is not retConsReci plus this group tag, the callback returns false before any
    // field is touched.
    if (raiz->LocalNameView() != "retConsReci" + FtagGrupoMsg) return false;
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
    nRec = Texto(raiz, "nRec");
    cMsg = Inteiro(raiz, "cMsg");
    xMsg = Texto(raiz, "xMsg");

    // The header fields, nRec, cMsg and xMsg are read for every status; protocols are listed only
    // under this one.
    if (cStat == 104) {
      // A second read lists the new answer's protocols only.
      ProtDFe.Clear();
      for (const TDUDeXmlNode* prot : Filhos(raiz, "prot" + FtagGrupoMsg)) {
        TProtDFeCollectionItem* item = ProtDFe.New();
        // The item is added and its text kept before infProt is looked for, so a protocol without
        // infProt still leaves an item that holds only XMLprotDFe.
        item->XMLprotDFe = TextoElemento(prot, partes);
        const TDUDeXmlNode* inf = Filho(prot, "infProt");
        if (!inf) continue;
        item->Id = Atributo(inf, "Id");
        const std::string ambiente = Texto(inf, "tpAmb");
        item->tpAmb = AmbienteLeniente(ambiente);
        // tpAmb keeps its lenient value, while tpAmbInformado records on its own whether the
        // answer itself named the environment.
        item->tpAmbInformado = AmbienteInformado(ambiente);
        item->verAplic = Texto(inf, "verAplic");
        item->chDFe = Texto(inf, "ch" + FtagGrupoMsg);
        item->dhRecbto = DataHoraDoRecibo(inf, "dhRecbto");
        item->nProt = Texto(inf, "nProt");
        item->digVal = Texto(inf, "digVal");
        item->cStat = Inteiro(inf, "cStat");
        item->xMotivo = Texto(inf, "xMotivo");
        item->cMSg = Inteiro(inf, "cMsg");
        item->xMsg = Texto(inf, "xMsg");
      }
    }
    return true;
  });
}

// The processed-document builder is set up for NF-e: the NF-e namespace declaration, nfeProc as
// the group element and NFe as the document word.
TRetConsSitNFe::TRetConsSitNFe(std::string_view Versao)
    : protNFe(Versao, "xmlns=\"" + std::string(kNamespaceNFe) + "\"", "nfeProc", "NFe") {}

bool TRetConsSitNFe::LerXml() {
  bool protocolo = false, cancelamento = false;
  // Whether each event is one evento with one retEvento.
  std::vector<bool> unicos;
  const bool lido = LerRespostaPorPartes(
      *this, XmlRetorno, {"protNFe", "retCancNFe", "procEventoNFe"},
      {kMaximoDeEventos + 2, kMaximoDeNosPorParte, kMaximoDeNosForaDasPartes},
      [this](const TDUDeXmlNode* raiz) {
        // The root callback runs first, so each read starts with no cancellation status and a new,
        // empty event collection.
        LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
        nRec = Texto(raiz, "nRec");
        // A synchronous batch answered with a receipt (retEnviNFe read through this
        // class) carries it inside infRec.
        if (nRec.empty()) nRec = Texto(Filho(raiz, "infRec"), "nRec");
        dhRecbto = DataHora(raiz, "dhRecbto");
        chNfe = Texto(raiz, "chNFe");
        retCancNFe.cStat = 0;
        procEventoNFe = std::make_unique<TRetEventoNFeCollection>();
        // AoLer sees the root once with a null part, then once for each part.
        if (AoLer) AoLer(raiz, nullptr);
        return true;
      },
      [&](const TDUDeXmlNode* raiz, const TDUDeXmlNode* parte, TPartesGuardadas& partes) {
        if (AoLer) AoLer(raiz, parte);
        const std::string_view nome = parte->LocalNameView();
        if (nome == "protNFe") {
          // The first protocol, when the answer's status carries one.
          if (std::exchange(protocolo, true) || !StatusComProtocolo(cStat)) return;
          XMLprotNFe = TextoElemento(parte, partes);
          const TDUDeXmlNode* inf = Filho(parte, "infProt");
          if (!inf) return;
          protNFe.tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
          protNFe.tpAmbInformado = AmbienteInformado(Texto(inf, "tpAmb"));
          protNFe.verAplic = Texto(inf, "verAplic");
          protNFe.chDFe = Texto(inf, "chNFe");
          protNFe.dhRecbto = DataHora(inf, "dhRecbto");
          protNFe.nProt = Texto(inf, "nProt");
          protNFe.digVal = Texto(inf, "digVal");
          protNFe.cStat = Inteiro(inf, "cStat");
          protNFe.xMotivo = Texto(inf, "xMotivo");
          protNFe.cMsg = Inteiro(inf, "cMsg");
          protNFe.xMsg = Texto(inf, "xMsg");
        } else if (nome == "retCancNFe") {
          // The same rule holds for the cancellation: only the first retCancNFe counts, and only
          // under a cancellation status.
          if (std::exchange(cancelamento, true) || !StatusDeCancelamento(cStat)) return;
          const TDUDeXmlNode* inf = Filho(parte, "infCanc");
          if (!inf) return;
          retCancNFe.tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
          retCancNFe.verAplic = Texto(inf, "verAplic");
          retCancNFe.cStat = Inteiro(inf, "cStat");
          retCancNFe.xMotivo = Texto(inf, "xMotivo");
          retCancNFe.cUF = Inteiro(inf, "cUF");
          retCancNFe.chNFE = Texto(inf, "chNFe");
          retCancNFe.dhRecbto = DataHora(inf, "dhRecbto");
          retCancNFe.nProt = Texto(inf, "nProt");
        } else {
          // The count is checked before adding, so the collection never holds more than
          // kMaximoDeEventos events; one more throws and the answer is refused.
          if (static_cast<std::size_t>(procEventoNFe->Count()) == kMaximoDeEventos)
            throw EDUDeRespostaRecusada("XML com mais de " + std::to_string(kMaximoDeEventos) + " procEventoNFe");
          procEventoNFe->New()->RetEventoNFe.XML = TextoElemento(parte, partes);
          // Only the event's text is kept here; it is parsed after the walk over the parts ends.
          unicos.push_back(Filhos(parte, "evento").size() == 1 && Filhos(parte, "retEvento").size() == 1);
        }
      });
  if (!lido) return false;
  // Each event is read from the text kept of it, once no part of the answer is held
  // parsed any more; the text is read in place.
  std::size_t itens = 0;
  for (int i = 0; i < procEventoNFe->Count(); ++i) {
    // An event that does not have exactly one evento and one retEvento keeps its text but is not
    // read.
    if (!unicos[static_cast<std::size_t>(i)]) continue;
    TRetEventoNFe& evento = procEventoNFe->Items(i)->RetEventoNFe;
    // The text moves into XmlRetorno for the read and back into XML afterwards, so it is never
    // copied and XmlRetorno ends empty.
    evento.XmlRetorno = std::move(evento.XML);
    evento.LerXml();
    evento.XML = std::move(evento.XmlRetorno);
    evento.XmlRetorno.clear();
    std::string alem;
    // The byte counts add up over all events read so far; a non-empty alem refuses the whole
    // answer, and alem goes into Recusa.
    itens += evento.BytesDosItens(alem);
    if (!alem.empty()) {
      Recusa = "XML com um evento de " + alem;
      return false;
    }
    // For example, a 10000-byte answer whose event items would take 12000 bytes once written out
    // is refused, even though it parsed.
    if (itens > XmlRetorno.size()) {
      Recusa = "XML com eventos cujos itens, escritos como os leiautes os escrevem, tomariam mais que os " +
               std::to_string(XmlRetorno.size()) + " bytes da resposta";
      return false;
    }
  }
  return true;
}

bool TRetInutNFe::LerXml() {
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    versao = Atributo(raiz, "versao");
    // A child retInutNFe is the answer only inside a wrapper: an answer holding an
    // element of its own name is read from its own infInut, as it is inside its
    // ProcInutNFe.
    const TDUDeXmlNode* ret = raiz->LocalName() == "retInutNFe" ? nullptr : Filho(raiz, "retInutNFe");
    const TDUDeXmlNode* inf = Filho(ret ? ret : raiz, "infInut");
    // Without infInut only versao is read, and the read still succeeds.
    if (!inf) return true;
    Id = Atributo(inf, "Id");
    // The header is read from infInut, not from the root.
    LerCabecalho(raiz, inf, TLeituraAmbiente::Leniente);
    ano = Inteiro(inf, "ano");
    CNPJ = CNPJCPF(inf);
    Modelo = Inteiro(inf, "mod");
    Serie = Inteiro(inf, "serie");
    nNFIni = Inteiro(inf, "nNFIni");
    nNFFin = Inteiro(inf, "nNFFin");
    dhRecbto = DataHora(inf, "dhRecbto");
    nProt = Texto(inf, "nProt");
    xJust = Texto(inf, "xJust");
    return true;
  });
}

TRetConsStatServ::TRetConsStatServ(std::string_view tagGrupoMsg) : FtagGrupoMsg(tagGrupoMsg) {}

bool TRetConsStatServ::LerXml() {
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Estrito);
    dhRecbto = DataHora(raiz, "dhRecbto");
    tMed = Inteiro(raiz, "tMed");
    dhRetorno = DataHora(raiz, "dhRetorno");
    xObs = Texto(raiz, "xObs");
    return true;
  });
}

bool TRetConsCad::LerXML() {
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    versao = Atributo(raiz, "versao");
    const TDUDeXmlNode* cons = Filho(raiz, "infCons");
    // Without infCons only versao is read, and InfCad keeps the items of an earlier read.
    if (!cons) return true;
    LerCabecalho(raiz, cons, TLeituraAmbiente::Leniente);
    CNPJ = PreencherEsquerda(Texto(cons, "CNPJ"), 14);
    CPF = PreencherEsquerda(Texto(cons, "CPF"), 11);
    UF = Texto(cons, "UF");
    IE = Texto(cons, "IE");
    dhCons = DataHora(cons, "dhCons");
    // The list is cleared here, so each read lists only this answer's taxpayers, in document
    // order.
    InfCad.Clear();
    for (const TDUDeXmlNode* cad : Filhos(cons, "infCad")) {
      TInfCadCollectionItem* item = InfCad.New();
      item->CNPJ = PreencherEsquerda(Texto(cad, "CNPJ"), 14);
      item->CPF = PreencherEsquerda(Texto(cad, "CPF"), 11);
      item->IE = Texto(cad, "IE");
      item->UF = Texto(cad, "UF");
      item->cSit = Inteiro(cad, "cSit");
      item->indCredNFe = Inteiro(cad, "indCredNFe");
      item->indCredCTe = Inteiro(cad, "indCredCTe");
      item->xNome = Texto(cad, "xNome");
      item->xFant = Texto(cad, "xFant");
      item->xRegApur = Texto(cad, "xRegApur");
      item->CNAE = Inteiro(cad, "CNAE");
      item->dIniAtiv = Data(cad, "dIniAtiv");
      item->dUltSit = Data(cad, "dUltSit");
      item->dBaixa = Data(cad, "dBaixa");
      item->IEUnica = Texto(cad, "IEUnica");
      item->IEAtual = Texto(cad, "IEAtual");
      // Without ender the address fields keep their default values.
      if (const TDUDeXmlNode* ender = Filho(cad, "ender")) {
        item->xLgr = Texto(ender, "xLgr");
        item->nro = Texto(ender, "nro");
        item->xCpl = Texto(ender, "xCpl");
        item->xBairro = Texto(ender, "xBairro");
        item->cMun = Inteiro(ender, "cMun");
        item->xMun = Texto(ender, "xMun");
        item->CEP = Texto(ender, "CEP");
      }
    }
    return true;
  });
}

bool TRetAdmCSCNFCe::LerXml() {
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    bool ok = false;
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
    indOP = pcnConversaoNFe::StrToIndOperacao(Texto(raiz, "indOp"), ok);
    // Each read replaces the list with this answer's dadosCsc elements, in document order.
    dadosCsc.Clear();
    for (const TDUDeXmlNode* dados : Filhos(raiz, "dadosCsc")) {
      TRetdadosCscCollectionItem* item = dadosCsc.New();
      item->idCsc = Inteiro(dados, "idCsc");
      item->codigoCsc = Texto(dados, "codigoCsc");
    }
    return true;
  });
}

namespace DFeRespostas {

std::string GerarProcInutNFe(std::string_view versao, std::string_view inutNFe, std::string_view retInutNFe) {
  // Each inner text loses its XML declaration, because a declaration may only open a document; the
  // inner texts are joined as markup without escaping, while versao is escaped.
  return std::string(kDeclaracaoXML) + "<ProcInutNFe versao=\"" + base::XmlEncode(versao) + "\" xmlns=\"" +
         std::string(kNamespaceNFe) + "\">" + DUDeTextoXML::SemDeclaracao(inutNFe) +
         DUDeTextoXML::SemDeclaracao(retInutNFe) + "</ProcInutNFe>";
}

}  // namespace DFeRespostas
