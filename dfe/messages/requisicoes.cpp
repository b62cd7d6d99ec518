/*
 * Builds the request texts of the SEFAZ NF-e services by joining strings: each GerarXML writes a
 * root start tag, escaped fields and the closing tag, and ObterNomeArquivo gives the name under
 * which the request is saved. The inutNFe request also computes its own Id from its fields. It can
 * be read back, together with the answer stored beside it, through the same DOM reader that the
 * answer classes use. Only the receipt poll goes through TGerador, and its alert list decides that
 * method's result.
 */
#include "dfe/messages/requisicoes.h"

#include <exception>

#include "base/datetime.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

using namespace DFeLeitura;

namespace {

// One element holding text, escaped: the values come from users and answers.
std::string Campo(std::string_view nome, std::string_view valor) {
  return "<" + std::string(nome) + ">" + base::XmlEncode(valor) + "</" + std::string(nome) + ">";
}

// Integers take this overload, so Campo("cUF", 35) writes <cUF>35</cUF>; an int converts to long
// long and cannot bind to a string_view.
std::string Campo(std::string_view nome, long long valor) { return Campo(nome, std::to_string(valor)); }

std::string AbrirRaiz(std::string_view nome, std::string_view versao) {
  // Every root built with this carries the fixed NF-e namespace; only versao varies, and it is
  // escaped because it is an attribute value.
  return "<" + std::string(nome) + " xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
         base::XmlEncode(versao) + "\">";
}

std::string Ambiente(TDUDeTipoAmbiente tpAmb) { return Campo("tpAmb", pcnConversao::TpAmbToStr(tpAmb)); }

// Decimal, left-padded with zeros to the width, or cut to its first characters.
std::string Largura(long long valor, int largura) { return base::PadLeft(std::to_string(valor), largura, '0'); }

// The name comes from the current time to the second, so two requests of one kind made in the same
// second get the same file name.
std::string AgoraNoNome() { return base::FormatDateTime("yyyymmddhhnnss", base::Now()); }

// The start tag of a root whose namespace text the caller gives whole.
std::string AbrirComNamespace(std::string_view nome, std::string_view ns, std::string_view versao) {
  std::string tag = "<" + std::string(nome);
  // An empty ns writes neither an attribute nor an extra blank, giving <name versao="...">.
  if (!ns.empty()) tag += " " + std::string(ns);
  return tag + " versao=\"" + base::XmlEncode(versao) + "\">";
}

}  // namespace

// ---- consSitNFe ---------------------------------------------------------------

std::string TConsSitNFe::GerarXML() const {
  return AbrirRaiz("consSitNFe", Versao) + Ambiente(tpAmb) + Campo("xServ", "CONSULTAR") + Campo("chNFe", chNFe) +
         "</consSitNFe>";
}

std::string TConsSitNFe::ObterNomeArquivo() const {
  return ParteNomeArquivo(DUDeDFeUtil::RetirarPrefixoChave(chNFe)) + "-ped-sit.xml";
}

// ---- inutNFe ------------------------------------------------------------------

std::string TinutNFe::GerarXML() {
  const std::string numero = DUDeDFeUtil::CNPJCPFNormalizado(CNPJ);
  // With code 51 and an 11-digit number, three zeros go ahead of the number in the Id so the Id
  // keeps the width it has with a 14-digit CNPJ, and the number is written as CPF instead of CNPJ.
  const bool cpf_mt = cUF == 51 && numero.size() == 11;
  // For example, cUF 35, ano 2024, a 14-digit CNPJ, modelo 55, serie 1 and numbers 10 to 20 give
  // "ID" + "35" + "24" + the 14 digits + "55" + "001" + "000000010" + "000000020", 43 characters
  // in all.
  FIDInutilizacao = "ID" + Largura(cUF, 2) + Largura(ano, 4).substr(2) + (cpf_mt ? "000" : "") + numero +
                    Largura(modelo, 2) + Largura(serie, 3) + Largura(nNFIni, 9) + Largura(nNFFin, 9);
  // This runs after the Id is built, so the Id reads the year as given; a second call still gets
  // "24", because 24 pads to "0024" and the last two digits are kept.
  if (ano > 2000) ano -= 2000;

  std::string xml = AbrirRaiz("inutNFe", Versao) + "<infInut Id=\"" + base::XmlEncode(FIDInutilizacao) + "\">" +
                    Ambiente(tpAmb) + Campo("xServ", "INUTILIZAR") + Campo("cUF", cUF) + Campo("ano", ano) +
                    Campo(cpf_mt ? "CPF" : "CNPJ", numero) + Campo("mod", modelo) + Campo("serie", serie) +
                    Campo("nNFIni", nNFIni) + Campo("nNFFin", nNFFin) + Campo("xJust", xJust) + "</infInut>";
  // A signature is written only when it has a non-empty URI, as one read back by LerXMLFromString
  // does.
  if (!signature.URI.empty()) {
    // Values read back from a file are plain text again; written back they are escaped.
    TSignature escrita;
    escrita.URI = base::XmlEncode(signature.URI);
    escrita.DigestValue = base::XmlEncode(signature.DigestValue);
    escrita.SignatureValue = base::XmlEncode(signature.SignatureValue);
    escrita.X509Certificate = base::XmlEncode(signature.X509Certificate);
    xml += escrita.GerarXML();
  }
  return xml + "</inutNFe>";
}

std::string TinutNFe::ObterNomeArquivo() const {
  return ParteNomeArquivo(DUDeDFeUtil::RetirarPrefixoChave(FIDInutilizacao)) + "-ped-inu.xml";
}

bool TinutNFe::LerXMLFromString(std::string_view TextoXML) {
  try {
    TRetInutNFe retorno;
    TDUDeXmlDocument documento;
    // Carregar throws on text it cannot parse, and the catch turns that into false before XML or
    // any field has changed.
    Carregar(documento, TextoXML);
    XML = std::string(TextoXML);
    const TDUDeXmlNode* raiz = documento.Root();
    const TDUDeXmlNode* pedido = raiz;
    // The wrapper name is matched without regard to case; only the wrapper gives versao here, and
    // the request is then taken from its inutNFe child.
    if (base::LowerCase(raiz->LocalName()) == "procinutnfe") {
      Versao = Atributo(raiz, "versao");
      pedido = Filho(raiz, "inutNFe");
    }
    if (const TDUDeXmlNode* inf = Filho(pedido, "infInut")) {
      FIDInutilizacao = Atributo(inf, "Id");
      tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
      cUF = Inteiro(inf, "cUF");
      ano = Inteiro(inf, "ano");
      CNPJ = CNPJCPF(inf);
      modelo = Inteiro(inf, "mod");
      serie = Inteiro(inf, "serie");
      nNFIni = Inteiro(inf, "nNFIni");
      nNFFin = Inteiro(inf, "nNFFin");
      xJust = Texto(inf, "xJust");
      DUDeXmlBase::LerSignature(Filho(pedido, "Signature"), signature);
    }

    retorno.XmlRetorno = std::string(TextoXML);
    // The same text is read a second time, now as an answer; whatever that read gives, the method
    // returns true once the first parse has succeeded.
    if (retorno.LerXml()) {
      // The answer's Id and environment replace the request's only when the request gave no Id.
      if (FIDInutilizacao.empty()) {
        FIDInutilizacao = retorno.Id;
        tpAmb = retorno.tpAmb;
      }
      RetInutNFe.Id = retorno.Id;
      RetInutNFe.tpAmb = retorno.tpAmb;
      RetInutNFe.verAplic = retorno.verAplic;
      RetInutNFe.cStat = retorno.cStat;
      RetInutNFe.xMotivo = retorno.xMotivo;
      RetInutNFe.cUF = retorno.cUF;
      RetInutNFe.xJust = retorno.xJust;
      RetInutNFe.ano = retorno.ano;
      RetInutNFe.CNPJ = retorno.CNPJ;
      RetInutNFe.Modelo = retorno.Modelo;
      RetInutNFe.Serie = retorno.Serie;
      RetInutNFe.nNFIni = retorno.nNFIni;
      RetInutNFe.nNFFin = retorno.nNFFin;
      RetInutNFe.dhRecbto = retorno.dhRecbto;
      RetInutNFe.nProt = retorno.nProt;
      if (RetInutNFe.xJust.empty()) RetInutNFe.xJust = xJust;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TinutNFe::LerXML(const std::filesystem::path& CaminhoArquivo) {
  std::string texto;
  // A file that cannot be read gives false and leaves every field untouched.
  if (!base::TryReadFileBytes(CaminhoArquivo, texto)) return false;
  return LerXMLFromString(texto);
}

// ---- consReciNFe --------------------------------------------------------------

TConsReciDFe::TConsReciDFe(std::string_view Versao, std::string_view tagGrupoMsg, std::string_view NameSpace)
    : FVersao(Versao), FNameSpace(NameSpace), FtagGrupoMsg(tagGrupoMsg) {}

bool TConsReciDFe::GerarXML() {
  // The output is emptied first, so this call's text does not follow text left in the same
  // generator by an earlier call.
  Gerador.ArquivoFormatoXML.clear();
  // Alerts of an earlier call are not this text's.
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo("consReci" + FtagGrupoMsg + " " + FNameSpace + " versao=\"" + base::XmlEncode(FVersao) + "\"");
  Gerador.wCampo(TDUDeTipoCampo::tcStr, "BP03", "tpAmb", 1, 1, 1, pcnConversao::TpAmbToStr(tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(TDUDeTipoCampo::tcEsp, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  Gerador.wGrupo("/consReci" + FtagGrupoMsg);
  return Gerador.ListaDeAlertas.empty();
}

// Only the digits of nRec go into the name, so a receipt written with separators still gives a
// plain name.
std::string TConsReciDFe::ObterNomeArquivo() const { return base::SomenteNumeros(nRec) + "-ped-rec.xml"; }

// ---- consStatServ -------------------------------------------------------------

TConsStatServ::TConsStatServ(std::string_view Versao, std::string_view NameSpace, std::string_view tagGrupoMsg,
                             bool GerarcUF)
    : FVersao(Versao), FNameSpace(NameSpace), FtagGrupoMsg(tagGrupoMsg), FGerarcUF(GerarcUF) {}

std::string TConsStatServ::GerarXML() const {
  const std::string raiz = "consStatServ" + FtagGrupoMsg;
  // cUF goes between tpAmb and xServ, and only when the constructor asked for it.
  return AbrirComNamespace(raiz, FNameSpace, FVersao) + Ambiente(tpAmb) + (FGerarcUF ? Campo("cUF", cUF) : "") +
         Campo("xServ", "STATUS") + "</" + raiz + ">";
}

std::string TConsStatServ::ObterNomeArquivo() const { return AgoraNoNome() + "-ped-sta.xml"; }

// ---- ConsCad ------------------------------------------------------------------

std::string TConsCad::GerarXML() const {
  std::string identificador;
  // Only the first non-empty value of IE and CNPJ is sent; when both are empty, CPF is written
  // even if it is empty too, as <CPF></CPF>.
  if (!IE.empty())
    identificador = Campo("IE", IE);
  else if (!CNPJ.empty())
    identificador = Campo("CNPJ", CNPJ);
  else
    identificador = Campo("CPF", CPF);
  return AbrirRaiz("ConsCad", Versao) + "<infCons>" + Campo("xServ", "CONS-CAD") + Campo("UF", UF) + identificador +
         "</infCons></ConsCad>";
}

// ---- admCscNFCe ---------------------------------------------------------------

std::string TAdmCSCNFCe::GerarXML() const {
  std::string xml = AbrirRaiz("admCscNFCe", Versao) + Ambiente(tpAmb) +
                    Campo("indOp", pcnConversaoNFe::IndOperacaoToStr(indOP)) + Campo("raizCNPJ", raizCNPJ);
  // Only a revocation carries dadosCsc; idCsc is zero-padded to six digits, so 7 becomes "000007".
  if (indOP == TpcnIndOperacao::ioRevogaCSC)
    xml += "<dadosCsc>" + Campo("idCsc", base::IntToStrZero(idCsc, 6)) + Campo("codigoCsc", codigoCsc) + "</dadosCsc>";
  return xml + "</admCscNFCe>";
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const { return AgoraNoNome() + "-ped-csc.xml"; }
