#include "dfe/messages/respostas.h"

#include <exception>
#include <utility>

#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_document.h"

using namespace DFeLeitura;

namespace {

std::string PreencherEsquerda(const std::string& texto, int largura) {
  return !texto.empty() && static_cast<int>(texto.size()) < largura ? base::PadLeft(texto, largura, '0') : texto;
}

bool StatusComProtocolo(int cstat) {
  return cstat == 100 || cstat == 101 || cstat == 104 || cstat == 150 || cstat == 151 || cstat == 155;
}

bool StatusDeCancelamento(int cstat) { return cstat == 101 || cstat == 151 || cstat == 155; }

}  // namespace

bool TretEnvDFe::LerXml() {
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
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
  try {
    // The substring reader finds tags by their written name: prefixes go first.
    Leitor.Arquivo = SemPrefixos(Leitor.Arquivo);
    Leitor.Grupo = Leitor.Arquivo;
    const std::string raiz = Leitor.rExtrai(1, "retConsReci" + FtagGrupoMsg);
    if (raiz.empty()) return false;
    std::string versaoLida = Leitor.rAtributo("versao");
    // The answer's own fields stand before its protocols; a protocol's cMsg must not
    // be taken for the answer's when the answer has none.
    const std::string tag_protocolo = "<prot" + FtagGrupoMsg;
    const std::size_t protocolo = raiz.find(tag_protocolo);
    if (protocolo != std::string::npos) Leitor.Grupo = raiz.substr(0, protocolo);
    bool ok = false;
    using enum TDUDeTipoCampo;
    LerCabecalho(std::move(versaoLida),
                 {[this](std::string_view nome) { return Leitor.rCampo(tcStr, nome).AsString(); },
                  [this](std::string_view nome) { return Leitor.rCampo(tcInt, nome).AsInteger(); }},
                 TLeituraAmbiente::Leniente);
    nRec = Leitor.rCampo(tcStr, "nRec").AsString();
    cMsg = Leitor.rCampo(tcInt, "cMsg").AsInteger();
    xMsg = Leitor.rCampo(tcStr, "xMsg").AsString();

    if (cStat == 104) {
      // A second read lists the new answer's protocols only.
      ProtDFe.Clear();
      for (int n = 1;; ++n) {
        const std::string texto = Leitor.rExtrai(1, "prot" + FtagGrupoMsg, "", n);
        if (texto.empty()) break;
        TProtDFeCollectionItem* item = ProtDFe.New();
        item->XMLprotDFe = texto;
        if (Leitor.rExtrai(2, "infProt").empty()) continue;
        item->Id = Leitor.rAtributo("Id");
        const std::string ambiente = Leitor.rCampo(tcStr, "tpAmb").AsString();
        item->tpAmb = pcnConversao::StrToTpAmb(ambiente, ok);
        item->tpAmbInformado = AmbienteInformado(ambiente);
        item->verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
        item->chDFe = Leitor.rCampo(tcStr, "ch" + FtagGrupoMsg).AsString();
        item->dhRecbto = Leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime();
        item->nProt = Leitor.rCampo(tcStr, "nProt").AsString();
        item->digVal = Leitor.rCampo(tcStr, "digVal").AsString();
        item->cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
        item->xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
        item->cMSg = Leitor.rCampo(tcInt, "cMsg").AsInteger();
        item->xMsg = Leitor.rCampo(tcStr, "xMsg").AsString();
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TRetConsSitNFe::TRetConsSitNFe(std::string_view Versao)
    : protNFe(Versao, "xmlns=\"" + std::string(kNamespaceNFe) + "\"", "nfeProc", "NFe") {}

bool TRetConsSitNFe::LerXml() {
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
    nRec = Texto(raiz, "nRec");
    // A synchronous batch answered with a receipt (retEnviNFe read through this class)
    // carries it inside infRec.
    if (nRec.empty()) nRec = Texto(Filho(raiz, "infRec"), "nRec");
    dhRecbto = DataHora(raiz, "dhRecbto");
    chNfe = Texto(raiz, "chNFe");

    if (const TDUDeXmlNode* prot = Filho(raiz, "protNFe"); prot && StatusComProtocolo(cStat)) {
      XMLprotNFe = TextoElemento(prot);
      if (const TDUDeXmlNode* inf = Filho(prot, "infProt")) {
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
      }
    }

    retCancNFe.cStat = 0;
    if (StatusDeCancelamento(cStat)) {
      if (const TDUDeXmlNode* inf = Filho(Filho(raiz, "retCancNFe"), "infCanc")) {
        retCancNFe.tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
        retCancNFe.verAplic = Texto(inf, "verAplic");
        retCancNFe.cStat = Inteiro(inf, "cStat");
        retCancNFe.xMotivo = Texto(inf, "xMotivo");
        retCancNFe.cUF = Inteiro(inf, "cUF");
        retCancNFe.chNFE = Texto(inf, "chNFe");
        retCancNFe.dhRecbto = DataHora(inf, "dhRecbto");
        retCancNFe.nProt = Texto(inf, "nProt");
      }
    }

    procEventoNFe = std::make_unique<TRetEventoNFeCollection>();
    for (const TDUDeXmlNode* proc : Filhos(raiz, "procEventoNFe")) {
      TRetEventoNFe& evento = procEventoNFe->New()->RetEventoNFe;
      evento.XmlRetorno = TextoElemento(proc);
      evento.XML = evento.XmlRetorno;
      evento.LerXml();
    }
    return true;
  });
}

bool TRetInutNFe::LerXml() {
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    versao = Atributo(raiz, "versao");
    // A child retInutNFe is the answer only inside a wrapper: an answer holding an
    // element of its own name is read from its own infInut, as it is inside its
    // ProcInutNFe.
    const TDUDeXmlNode* ret = raiz->LocalName() == "retInutNFe" ? nullptr : Filho(raiz, "retInutNFe");
    const TDUDeXmlNode* inf = Filho(ret ? ret : raiz, "infInut");
    if (!inf) return true;
    Id = Atributo(inf, "Id");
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
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Estrito);
    dhRecbto = DataHora(raiz, "dhRecbto");
    tMed = Inteiro(raiz, "tMed");
    dhRetorno = DataHora(raiz, "dhRetorno");
    xObs = Texto(raiz, "xObs");
    return true;
  });
}

bool TRetConsCad::LerXML() {
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    versao = Atributo(raiz, "versao");
    const TDUDeXmlNode* cons = Filho(raiz, "infCons");
    if (!cons) return true;
    LerCabecalho(raiz, cons, TLeituraAmbiente::Leniente);
    CNPJ = PreencherEsquerda(Texto(cons, "CNPJ"), 14);
    CPF = PreencherEsquerda(Texto(cons, "CPF"), 11);
    UF = Texto(cons, "UF");
    IE = Texto(cons, "IE");
    dhCons = DataHora(cons, "dhCons");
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
  return LerResposta(XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    bool ok = false;
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
    indOP = pcnConversaoNFe::StrToIndOperacao(Texto(raiz, "indOp"), ok);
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
  return std::string(kDeclaracaoXML) + "<ProcInutNFe versao=\"" + base::XmlEncode(versao) + "\" xmlns=\"" +
         std::string(kNamespaceNFe) + "\">" + DUDeTextoXML::SemDeclaracao(inutNFe) +
         DUDeTextoXML::SemDeclaracao(retInutNFe) + "</ProcInutNFe>";
}

}  // namespace DFeRespostas
