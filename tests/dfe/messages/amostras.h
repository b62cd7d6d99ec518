#pragma once
// Answer fixtures in the published layouts, and the same answers written with an
// "ns2:" prefix the way some SEFAZ states send them.
#include <cctype>
#include <string>

#include "base/text.h"
#include "nfe/xmlbase/xml_base.h"

namespace amostras {

inline const std::string kNS = "http://www.portalfiscal.inf.br/nfe";
inline const std::string kChave = "35240512345678000195650010000000101000000107";
inline const std::string kOutraChave = "35240512345678000195650010000000111000000112";
inline const std::string kChaveAM = "13240512345678000195650010000000101000000109";

// Every element of the NF-e namespace written with the prefix ns2 (the Signature,
// in its own default namespace, keeps its form).
inline std::string Prefixar(const std::string& xml) {
  std::string saida;
  bool assinatura = false;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (xml.compare(i, 10, "<Signature") == 0) assinatura = true;
    if (xml.compare(i, 12, "</Signature>") == 0) {
      saida += "</Signature>";
      i += 11;
      assinatura = false;
      continue;
    }
    if (!assinatura && xml[i] == '<' && i + 1 < xml.size() && (std::isalpha(static_cast<unsigned char>(xml[i + 1])))) {
      saida += "<ns2:";
      continue;
    }
    if (!assinatura && xml.compare(i, 2, "</") == 0) {
      saida += "</ns2:";
      ++i;
      continue;
    }
    saida += xml[i];
  }
  return base::ReplaceAll(saida, "xmlns=\"" + kNS + "\"", "xmlns:ns2=\"" + kNS + "\"");
}

inline std::string AssinaturaFalsa(const std::string& id) {
  TSignature s;
  s.URI = "#" + id;
  s.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  s.SignatureValue = "U2lnbmF0dXJlVmFsdWU=";
  s.X509Certificate = "Q2VydGlmaWNhZG8=";
  return s.GerarXML();
}

inline std::string InfProt(const std::string& chave, const std::string& nprot, const std::string& cstat,
                           const std::string& motivo) {
  return "<infProt Id=\"ID" + nprot + "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2024-05-10T14:29:58-03:00</dhRecbto><nProt>" + nprot +
         "</nProt><digVal>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</digVal><cStat>" + cstat + "</cStat><xMotivo>" + motivo +
         "</xMotivo></infProt>";
}

inline std::string ProtNFe(const std::string& chave, const std::string& nprot, const std::string& cstat = "100",
                           const std::string& motivo = "Autorizado o uso da NF-e") {
  return "<protNFe versao=\"4.00\">" + InfProt(chave, nprot, cstat, motivo) + "</protNFe>";
}

// A cancellation event with its registration; xmlns is the declaration text to put on
// procEventoNFe ("" inside an answer that already declares it).
inline std::string ProcEventoCancelamento(const std::string& xmlns, const std::string& nprot_evento,
                                          int seq = 1) {
  const std::string id = "ID110111" + kChave + (seq < 10 ? "0" : "") + std::to_string(seq);
  return "<procEventoNFe" + xmlns + " versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"" + id +
         "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + kChave +
         "</chNFe><dhEvento>2024-05-10T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>" +
         std::to_string(seq) +
         "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
         "<nProt>135240000012345</nProt><xJust>Cancelamento por erro de digitação</xJust></detEvento></infEvento>" +
         AssinaturaFalsa(id) +
         "</evento><retEvento versao=\"1.00\"><infEvento Id=\"ID" + nprot_evento +
         "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
         "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + kChave +
         "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>" +
         std::to_string(seq) + "</nSeqEvento><dhRegEvento>2024-05-10T15:00:05-03:00</dhRegEvento><nProt>" +
         nprot_evento + "</nProt></infEvento></retEvento></procEventoNFe>";
}

// A consultation answer of that key, up to its chNFe, of a cancelled note (cStat 101)
// or of an authorised one; its root carries naRaiz beside the NF-e namespace.
inline std::string InicioDaConsulta(const std::string& chave, const std::string& naRaiz, bool cancelada) {
  const std::string situacao = cancelada ? "101</cStat><xMotivo>Cancelamento de NF-e homologado"
                                         : "100</cStat><xMotivo>Autorizado o uso da NF-e";
  return "<retConsSitNFe xmlns=\"" + kNS + "\"" + naRaiz +
         " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + situacao +
         "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-11T09:00:00-03:00</dhRecbto><chNFe>" + chave + "</chNFe>";
}

// The consultation answer of a cancelled note of that key (cStat 101): its
// authorisation and `eventos` cancellation events, each registration signed by SEFAZ;
// its root carries naRaiz beside the NF-e namespace.
inline std::string RetConsSitCancelada(const std::string& chave, const std::string& naRaiz, int eventos) {
  std::string texto = InicioDaConsulta(chave, naRaiz, true) + ProtNFe(chave, "135240000012345");
  for (int i = 1; i <= eventos; ++i) {
    const std::string nprot = std::to_string(135240000100000 + i);
    texto += base::ReplaceAll(base::ReplaceAll(ProcEventoCancelamento("", nprot, i), kChave, chave),
                              "</infEvento></retEvento>",
                              "</infEvento>" + AssinaturaFalsa("ID" + nprot) + "</retEvento>");
  }
  return texto + "</retConsSitNFe>";
}

// n attributes, a0="1" a1="1" ..., each after a blank, for a start tag.
inline std::string Atributos(int n) {
  std::string texto;
  for (int i = 0; i < n; ++i) texto += " a" + std::to_string(i) + "=\"1\"";
  return texto;
}

// The answers below stay under the bounds of every element's attributes and of the
// namespaces in scope, and cost far more than their size to a reader that is not
// linear in it.

// The smallest signed part: an element whose one child is an empty Signature.
inline std::string ParteAssinada(const std::string& nome) {
  return "<" + nome + "><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></" + nome + ">";
}

// The consultation answer of an authorised note (cStat 100) whose protocol holds, under
// `aninhados` nested elements of `atributos` plain attributes each, `partes` signed
// parts as small as they go.
inline std::string AncestraisPorPartes(const std::string& chave, int aninhados, int atributos, int partes) {
  std::string texto = InicioDaConsulta(chave, "", false);
  const std::string protocolo = ProtNFe(chave, "135240000012345");
  texto += protocolo.substr(0, protocolo.size() - std::string("</protNFe>").size());
  const std::string atributosDeUm = Atributos(atributos);
  for (int i = 0; i < aninhados; ++i) texto += "<a" + atributosDeUm + ">";
  const std::string parte = ParteAssinada("s");
  for (int i = 0; i < partes; ++i) texto += parte;
  for (int i = 0; i < aninhados; ++i) texto += "</a>";
  return texto + "</protNFe></retConsSitNFe>";
}

// The consultation answer of a cancelled note (cStat 101) with `eventos` events, each a
// procEventoNFe as small as a signed registration goes; its root carries naRaiz beside
// the NF-e namespace.
inline std::string EventosMinimos(const std::string& chave, const std::string& naRaiz, int eventos) {
  std::string texto = InicioDaConsulta(chave, naRaiz, true) + ProtNFe(chave, "135240000012345");
  for (int i = 1; i <= eventos; ++i) {
    texto += "<procEventoNFe><retEvento><infEvento Id=\"ID" + std::to_string(135240000100000 + i) +
             "\"><cStat>135</cStat></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>"
             "</retEvento></procEventoNFe>";
  }
  return texto + "</retConsSitNFe>";
}

// An unused prefix on the root whose declaration's name and value take `bytes`.
inline std::string PrefixoSemUso(std::size_t bytes) {
  return " xmlns:p=\"urn:" + std::string(bytes - 5, 'u') + "\"";
}

// A consultation answer of at least `bytes` bytes whose root holds copies of `elemento`.
inline std::string RaizDe(const std::string& chave, const std::string& naRaiz, const std::string& elemento,
                          std::size_t bytes) {
  std::string texto = InicioDaConsulta(chave, naRaiz, false);
  texto.reserve(bytes + elemento.size() + 64);
  while (texto.size() < bytes) texto += elemento;
  return texto + "</retConsSitNFe>";
}

// retConsSitNFe of an authorised note in Amazonas (UTC-04:00).
inline std::string RetConsSitAutorizada() {
  return "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>AM4.00</verAplic>"
         "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>13</cUF>"
         "<dhRecbto>2024-05-10T14:30:00-04:00</dhRecbto><chNFe>" + kChaveAM + "</chNFe>" +
         ProtNFe(kChaveAM, "113240000012345") + "</retConsSitNFe>";
}

}  // namespace amostras
