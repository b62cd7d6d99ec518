#include "dfe/messages/respostas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/datetime.h"
#include "base/text.h"
#include "dfe/messages/distribuicao.h"
#include "dfe/messages/leitura.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xml/xml_document.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/messages/apoio.h"

namespace {

using namespace amostras;
using base::EncodeDateTime;

// The canonical form of the part (infProt, infEvento) of every element assinado
// (protNFe, retEvento, evento) in the document, in document order, where it stands.
std::vector<std::string> Canonicas(const std::string& xml, const char* assinado, const char* parte) {
  const DUDeLibXml2::DocPtr doc = DUDeLibXml2::Interpretar(xml, "XML que não pôde ser lido");
  std::vector<std::string> canonicas;
  DUDeLibXml2::PercorrerElementos(xmlDocGetRootElement(doc.get()), [&](xmlNodePtr elemento) {
    if (!DUDeLibXml2::EhElemento(elemento, assinado)) return DUDeLibXml2::Passo::Entrar;
    xmlNodePtr inf = DUDeLibXml2::FilhoElemento(elemento, parte, nullptr);
    canonicas.push_back(inf ? DUDeLibXml2::Canonicalizar(doc.get(), inf, nullptr, XML_C14N_1_0)
                            : std::string("(sem ") + parte + ")");
    return DUDeLibXml2::Passo::Pular;
  });
  return canonicas;
}

const std::string kProtEsperado = "<protNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" +
                                  InfProt(kChaveAM, "113240000012345", "100", "Autorizado o uso da NF-e") +
                                  "</protNFe>";

TEST(RetConsSitNFe, ReadsAnAuthorisedNoteWithOrWithoutPrefix) {
  ASSERT_EQ(apoio::ErrosDeSchema(RetConsSitAutorizada(), "retConsSitNFe_v4.00.xsd"), "");
  for (const std::string& texto : {RetConsSitAutorizada(), Prefixar(RetConsSitAutorizada())}) {
    SCOPED_TRACE(texto.substr(0, 20));
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = texto;
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.versao, "4.00");
    EXPECT_EQ(ret.tpAmb, TDUDeTipoAmbiente::taHomologacao);
    EXPECT_EQ(ret.cStat, 100);
    EXPECT_EQ(ret.cUF, 13);
    EXPECT_EQ(ret.chNfe, kChaveAM);
    // Clock time as written, the -04:00 offset dropped.
    EXPECT_EQ(ret.dhRecbto, EncodeDateTime(2024, 5, 10, 14, 30, 0));
    EXPECT_EQ(ret.protNFe.nProt, "113240000012345");
    EXPECT_EQ(ret.protNFe.chDFe, kChaveAM);
    EXPECT_EQ(ret.protNFe.cStat, 100);
    EXPECT_EQ(ret.protNFe.digVal, "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
    EXPECT_EQ(ret.protNFe.dhRecbto, EncodeDateTime(2024, 5, 10, 14, 29, 58));
    EXPECT_EQ(ret.protNFe.Id, "");  // not read from here
    // The protocol text stands on its own, the same whatever prefix SEFAZ used.
    EXPECT_EQ(ret.XMLprotNFe, kProtEsperado);
    ASSERT_NE(ret.procEventoNFe, nullptr);
    EXPECT_EQ(ret.procEventoNFe->Count(), 0);
  }
}

// What is kept of a protocol is what the readers read: another note's protocol in a
// comment or a processing instruction is read by nothing, and is not kept. A CDATA
// section is read as text and kept as that text, escaped, where no reader of the
// stored text can take it for elements; beside the protocol's elements it is named
// (TextoForaDosCampos), for the checks to refuse it. Blanks that lay the elements out
// stay: a protocol SEFAZ signed keeps its signature.
TEST(RetConsSitNFe, TheKeptProtocolHoldsNoCommentNorCdataSection) {
  const std::string outro = InfProt(kOutraChave, "135240000099999", "100", "Autorizado o uso da NF-e");
  const std::string nosso = InfProt(kChaveAM, "113240000012345", "100", "Autorizado o uso da NF-e");
  const std::string protNFe = "<protNFe versao=\"4.00\">";
  const auto lido = [&](const std::string& de, const std::string& para) {
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = base::ReplaceAll(RetConsSitAutorizada(), de, para);
    EXPECT_NE(ret.XmlRetorno, RetConsSitAutorizada());
    EXPECT_TRUE(ret.LerXml());
    return ret.XMLprotNFe;
  };
  const auto foraDosCampos = [](const std::string& xml) {
    TDUDeXmlDocument documento;
    DFeLeitura::Carregar(documento, xml);
    return DFeLeitura::TextoForaDosCampos(documento.Root());
  };
  struct Caso {
    const char* nome;
    std::string antes, depois;  // around our infProt, inside protNFe
  };
  const Caso casos[] = {
      {"num comentário", "<!--" + outro + "-->", ""},
      {"numa instrução de processamento", "", "<?registro " + outro + "?>"},
      {"nos dois, em volta", "<!--x-->\n  <?y z?>", "<!--" + outro + "-->"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string xml = lido(protNFe + nosso, protNFe + c.antes + nosso + c.depois);
    EXPECT_EQ(base::ReplaceAll(xml, "\n  ", ""), kProtEsperado);
    EXPECT_EQ(foraDosCampos(xml), "");
  }

  const std::string cdata = lido(protNFe + nosso, protNFe + nosso + "\n  <![CDATA[" + outro + "]]>");
  const std::string escapado = base::ReplaceAll(base::ReplaceAll(outro, "<", "&lt;"), ">", "&gt;");
  EXPECT_EQ(cdata, base::ReplaceAll(kProtEsperado, "</protNFe>", "\n  " + escapado + "</protNFe>"));
  EXPECT_EQ(foraDosCampos(cdata), outro.substr(0, 60) + "…");
  EXPECT_EQ(foraDosCampos(lido(protNFe + nosso, protNFe + "texto" + nosso)), "texto");

  const std::string campo = lido("<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>",
                                 "<xMotivo><![CDATA[Autorizado <uso> da NF-e]]></xMotivo></infProt>");
  EXPECT_EQ(campo, base::ReplaceAll(kProtEsperado, "Autorizado o uso da NF-e", "Autorizado &lt;uso&gt; da NF-e"));
  EXPECT_EQ(foraDosCampos(campo), "");
}

// A protocol SEFAZ signed is kept as it came, so that its signature still verifies
// where it is put: under its prefix, with the namespaces it uses declared on it and
// the default one undeclared (the nfeProc it goes into declares the NF-e namespace as
// its default); an xml:lang inside it stays as it is. The same protocol unsigned is
// written under the default namespace.
TEST(RetConsSitNFe, ASignedProtocolKeepsItsPrefix) {
  const std::string assinado = base::ReplaceAll(
      base::ReplaceAll(RetConsSitAutorizada(), "</infProt></protNFe>",
                       "</infProt>" + AssinaturaFalsa("ID113240000012345") + "</protNFe>"),
      "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>",
      "<xMotivo xml:lang=\"pt-BR\">Autorizado o uso da NF-e</xMotivo></infProt>");
  ASSERT_NE(assinado, RetConsSitAutorizada());
  TRetConsSitNFe ret("4.00");
  ret.XmlRetorno = Prefixar(assinado);
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.protNFe.nProt, "113240000012345");
  EXPECT_EQ(ret.XMLprotNFe.rfind("<ns2:protNFe xmlns:ns2=\"" + kNS + "\" xmlns=\"\" versao=\"4.00\">"
                                  "<ns2:infProt Id=\"ID113240000012345\"><ns2:tpAmb>2</ns2:tpAmb>", 0),
            0u) << ret.XMLprotNFe;
  EXPECT_NE(ret.XMLprotNFe.find("<ns2:xMotivo xml:lang=\"pt-BR\">Autorizado o uso da NF-e</ns2:xMotivo>"),
            std::string::npos);
  EXPECT_NE(ret.XMLprotNFe.find("</ns2:infProt><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
            std::string::npos);

  // Unprefixed, it declares the NF-e namespace as its default, as any kept protocol.
  ret.XmlRetorno = assinado;
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.XMLprotNFe.rfind("<protNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><infProt Id=", 0), 0u) << ret.XMLprotNFe;
}

// A signature of SEFAZ over a part of its answer (infProt, a retEvento's infEvento) is
// over the part's canonical form, which renders every namespace in scope where it
// stands in the answer, used or not: the answer root's xmlns:xsi and xmlns:xsd, a
// prefix its part redeclares. So what is kept, and the document it is put in, gives
// the part the canonical form it had in the answer. The shop's event beside it was
// signed apart, before any answer held it: it keeps the form it was signed in.
TEST(RetConsSitNFe, ASignedPartKeepsTheCanonicalFormItWasSignedIn) {
  const std::string xsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  const std::string xsd = " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
  const std::string raiz = "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\">";
  const std::string raizComXsi = "<retConsSitNFe xmlns=\"" + kNS + "\"" + xsi + xsd + " versao=\"4.00\">";
  const std::string protocoloAssinado =
      base::ReplaceAll(RetConsSitAutorizada(), "</infProt></protNFe>",
                       "</infProt>" + AssinaturaFalsa("ID113240000012345") + "</protNFe>");
  const std::string comXsi = base::ReplaceAll(protocoloAssinado, raiz, raizComXsi);
  // A cancelled note: its protocol, and the shop's event beside SEFAZ's registration.
  const std::string idEvento = "ID110111" + kChave + "01";
  const std::string evento = base::ReplaceAll(
      ProcEventoCancelamento("", "135240000099999"),
      "</infEvento></retEvento>", "</infEvento>" + AssinaturaFalsa("ID135240000099999") + "</retEvento>");
  const std::string cancelada =
      raizComXsi + "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat>"
      "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>2024-05-11T09:00:00-03:00</dhRecbto>"
      "<chNFe>" + kChave + "</chNFe>" + ProtNFe(kChave, "135240000012345") + evento + "</retConsSitNFe>";
  const std::string doEvento = evento.substr(evento.find("<evento"), evento.find("<retEvento") - evento.find("<evento"));
  const std::string eventoDaLoja = base::ReplaceAll(doEvento, "<evento versao", "<evento xmlns=\"" + kNS + "\" versao");
  ASSERT_NE(cancelada.find(AssinaturaFalsa(idEvento)), std::string::npos);
  // The answer root, or the procEventoNFe, with more on it.
  const auto naRaiz = [&](std::string resposta, const std::string& mais) {
    const std::size_t fimDaRaiz = resposta.find(" versao=\"4.00\">");
    EXPECT_NE(fimDaRaiz, std::string::npos);
    return resposta.insert(fimDaRaiz, mais);
  };
  const auto noProcEvento = [&](const std::string& mais) {
    return base::ReplaceAll(base::ReplaceAll(cancelada, raizComXsi, raiz), "<procEventoNFe versao",
                            "<procEventoNFe" + mais + " versao");
  };
  const std::string lang = " xml:lang=\"pt-BR\"";
  const std::string space = " xml:space=\"preserve\"";

  struct Caso {
    const char* nome;
    std::string resposta;
    const char* assinado;  // the element that carries the signature, and its signed part
    const char* parte;
    std::string assinadoAntes;  // where the part was signed, when not in the answer
  };
  const Caso casos[] = {
      {"raiz com xmlns:xsi e xmlns:xsd", comXsi, "protNFe", "infProt", ""},
      // No default namespace in scope: none for the part where it is put either.
      {"raiz prefixada com xmlns:xsi e xmlns:xsd", Prefixar(comXsi), "protNFe", "infProt", ""},
      {"prefixo da raiz redeclarado dentro do protocolo",
       base::ReplaceAll(base::ReplaceAll(protocoloAssinado, raiz,
                                         "<retConsSitNFe xmlns=\"" + kNS + "\" xmlns:a=\"urn:fora\" versao=\"4.00\">"),
                        "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>",
                        "<xMotivo xmlns:a=\"urn:dentro\" a:x=\"1\">Autorizado o uso da NF-e</xMotivo></infProt>"),
       "protNFe", "infProt", ""},
      {"xml:lang dentro do protocolo",
       base::ReplaceAll(comXsi, "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>",
                        "<xMotivo xml:lang=\"pt-BR\">Autorizado o uso da NF-e</xMotivo></infProt>"),
       "protNFe", "infProt", ""},
      {"registro do evento", cancelada, "retEvento", "infEvento", ""},
      {"evento da loja", cancelada, "evento", "infEvento", eventoDaLoja},
      // The apex of a signed part renders the xml: attributes of its ancestors.
      {"xml:lang na raiz", naRaiz(protocoloAssinado, lang), "protNFe", "infProt", ""},
      {"xml:space na raiz prefixada", naRaiz(Prefixar(protocoloAssinado), space), "protNFe", "infProt", ""},
      {"xml:lang e xml:space na raiz, registro do evento", naRaiz(cancelada, lang + space), "retEvento",
       "infEvento", ""},
      {"xml:lang na raiz, evento da loja", naRaiz(cancelada, lang), "evento", "infEvento", eventoDaLoja},
      // As a serialiser writes a procEventoNFe: the shop's event was signed without.
      {"procEventoNFe com xmlns:xsi e xmlns:xsd, registro do evento", noProcEvento(xsi + xsd), "retEvento",
       "infEvento", ""},
      {"procEventoNFe com xmlns:xsi e xmlns:xsd, evento da loja", noProcEvento(xsi + xsd), "evento", "infEvento",
       eventoDaLoja},
      {"procEventoNFe com xml:lang, registro do evento", noProcEvento(lang), "retEvento", "infEvento", ""},
      {"procEventoNFe com xml:lang, evento da loja", noProcEvento(lang), "evento", "infEvento", eventoDaLoja},
  };
  const auto canonica = [](const std::string& xml, const char* assinado, const char* parte) {
    const std::vector<std::string> canonicas = Canonicas(xml, assinado, parte);
    return canonicas.empty() ? std::string("(sem ") + assinado + ")" : canonicas.front();
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = c.resposta;
    ASSERT_TRUE(ret.LerXml());
    std::string guardado;
    if (std::string_view(c.assinado) == "protNFe") {
      // Put in the nfeProc the note gets.
      TProcNFe proc;
      proc.XML_NFe = "<NFe xmlns=\"" + kNS + "\"><infNFe Id=\"NFe" + kChaveAM + "\" versao=\"4.00\"/></NFe>";
      proc.XML_prot = ret.XMLprotNFe;
      proc.Versao = "4.00";
      ASSERT_TRUE(proc.GerarXML());
      guardado = proc.Gerador().ArquivoFormatoXML;
    } else {
      ASSERT_EQ(ret.procEventoNFe->Count(), 1);
      guardado = ret.procEventoNFe->Items(0)->RetEventoNFe.XML;
    }
    const std::string assinada =
        canonica(c.assinadoAntes.empty() ? c.resposta : c.assinadoAntes, c.assinado, c.parte);
    EXPECT_EQ(canonica(guardado, c.assinado, c.parte), assinada) << guardado;
  }
}

// What a part SEFAZ signed inherits where it stands in the answer (the namespaces in
// scope, the xml: attributes of its ancestors) is declared again on each part kept, and
// what an element kept takes from around it (the namespaces its names use) on its
// copy. An answer with more than 64 of them, or more than 2,048 bytes of their names
// and values, around one part is refused, however small: each of its parts would carry
// them all, and one prefix of 1 MB around 300 events made 300 MB. So is one past what
// the parser may be given (more than 256 attributes on an element), before it is
// parsed. The reader tells why (Recusa). Up to that, or declared on the part itself
// (kept once), it is read, and each part kept has the canonical form it had in the
// answer.
TEST(RetConsSitNFe, AnswersDeclaringTooMuchAroundTheirSignedPartsAreRefused) {
  const auto declaracoes = [](int quantas, const char* prefixo) {
    std::string texto;
    for (int i = 0; i < quantas; ++i)
      texto += " xmlns:" + std::string(prefixo) + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    return texto;
  };
  struct Caso {
    const char* nome;
    std::string naRaiz, noProcEvento, noRegistro;  // beside the root's xmlns
    int eventos;
    std::string recusa;  // the start of why it is refused; empty when it is read
  };
  const std::string lang = " xml:lang=\"pt-BR\"";
  // Around each registration: the root's xmlns (the 34 bytes of the NF-e namespace)
  // and what the case adds.
  // A value of that many bytes, an absolute URI (the canonical form takes no other).
  const auto valor = [](std::size_t bytes) { return "urn:" + std::string(bytes - 4, 'u'); };
  const std::string mega(1 << 20, 'u');
  const std::string muitas =
      "XML com mais de 64 declarações de namespace e atributos xml: em volta da parte assinada retEvento";
  const std::string bytes = "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta da "
                            "parte assinada retEvento";
  const Caso casos[] = {
      {"10.000 prefixos na raiz, um evento", declaracoes(10000, "p"), "", "", 1,
       "XML com mais de 256 atributos no elemento retConsSitNFe"},
      {"10.000 prefixos na raiz, 200 eventos", declaracoes(10000, "p"), "", "", 200,
       "XML com mais de 256 atributos no elemento retConsSitNFe"},
      {"64 em volta: o xmlns e 63 prefixos na raiz", declaracoes(63, "p"), "", "", 3, ""},
      {"64 em volta: o xmlns, 40 prefixos e xml:lang na raiz, 22 no procEventoNFe", declaracoes(40, "p") + lang,
       declaracoes(22, "q"), "", 3, ""},
      {"65 em volta: o xmlns, 40 prefixos na raiz, 24 no procEventoNFe", declaracoes(40, "p"),
       declaracoes(24, "q"), "", 3, muitas},
      {"65 em volta: o xmlns, 63 prefixos e xml:lang na raiz", declaracoes(63, "p") + lang, "", "", 3, muitas},
      {"200 prefixos no próprio registro", "", "", declaracoes(200, "p"), 3, ""},
      {"2.048 bytes em volta: um prefixo", " xmlns:p=\"" + valor(2048 - 34 - 1) + "\"", "", "", 3, ""},
      {"2.049 bytes em volta: um prefixo", " xmlns:p=\"" + valor(2048 - 34) + "\"", "", "", 3, bytes},
      {"2.048 bytes em volta: xml:lang", " xml:lang=\"" + valor(2048 - 34 - 4) + "\"", "", "", 3, ""},
      {"2.049 bytes em volta: xml:lang no procEventoNFe", "", " xml:lang=\"" + valor(2048 - 34 - 3) + "\"", "", 3,
       bytes},
      {"um prefixo de 1 MB na raiz, que nada usa, 300 eventos", " xmlns:p=\"" + mega + "\"", "", "", 300, bytes},
      {"xml:lang de 1 MB na raiz, 300 eventos", " xml:lang=\"" + mega + "\"", "", "", 300, bytes},
      // Taken by the element kept, whether or not a part inside it is signed.
      {"um prefixo de 1 MB na raiz, usado em cada procEventoNFe", " xmlns:p=\"" + mega + "\"", " p:a=\"1\"", "",
       300,
       "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta do elemento procEventoNFe"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string resposta = "<retConsSitNFe xmlns=\"" + kNS + "\"" + c.naRaiz +
                           " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat>"
                           "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
                           "<dhRecbto>2024-05-11T09:00:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>";
    for (int i = 1; i <= c.eventos; ++i) {
      const std::string nprot = std::to_string(135240000100000 + i);
      resposta += base::ReplaceAll(
          base::ReplaceAll(ProcEventoCancelamento(c.noProcEvento, nprot, i), "</infEvento></retEvento>",
                           "</infEvento>" + AssinaturaFalsa("ID" + nprot) + "</retEvento>"),
          "<retEvento versao", "<retEvento" + c.noRegistro + " versao");
    }
    resposta += "</retConsSitNFe>";
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = resposta;
    ASSERT_EQ(ret.LerXml(), c.recusa.empty()) << ret.Recusa;
    EXPECT_THAT(ret.Recusa, ::testing::StartsWith(c.recusa));
    if (!c.recusa.empty()) continue;
    EXPECT_EQ(ret.Recusa, "");
    const std::vector<std::string> assinadas = Canonicas(resposta, "retEvento", "infEvento");
    ASSERT_EQ(ret.procEventoNFe->Count(), c.eventos);
    ASSERT_EQ(assinadas.size(), static_cast<std::size_t>(c.eventos));
    for (int i = 0; i < c.eventos; ++i) {
      const std::string& guardado = ret.procEventoNFe->Items(i)->RetEventoNFe.XML;
      EXPECT_EQ(Canonicas(guardado, "retEvento", "infEvento"), std::vector<std::string>{assinadas[i]}) << guardado;
    }
  }
}

// Each part kept carries its own copy of what it takes from around it, under each part's
// bound: one unused prefix of 1,990 bytes on the root, carried into each of 100 event
// registrations, 50 batch protocols or 50 registrations of an events answer, kept ten
// to twenty times the answer. What they take together may be no more than the
// answer's own text and what 32 parts take at their bound (64 KiB); the same answers
// with SEFAZ's own declarations are read.
TEST(Answers, WhatThePartsKeptTakeTogetherIsBoundedByTheWholeAnswer) {
  const std::string assinatura = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>";
  const auto situacao = [](const std::string& naRaiz) { return EventosMinimos(kChave, naRaiz, 100); };
  const auto recibo = [&](const std::string& naRaiz) {
    std::string texto = "<retConsReciNFe xmlns=\"" + kNS + "\"" + naRaiz +
                        " versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000000001</nRec><cStat>104</cStat>"
                        "<xMotivo>Lote processado</xMotivo><cUF>35</cUF>";
    for (int i = 1; i <= 50; ++i)
      texto += "<protNFe><infProt><nProt>" + std::to_string(135240000000000 + i) + "</nProt></infProt>" + assinatura +
               "</protNFe>";
    return texto + "</retConsReciNFe>";
  };
  const auto eventos = [](const std::string& naRaiz) {
    std::string texto = "<p:retEnvEvento xmlns:p=\"" + kNS + "\"" + naRaiz +
                        " versao=\"1.00\"><p:idLote>1</p:idLote><p:tpAmb>2</p:tpAmb><p:cStat>128</p:cStat>";
    for (int i = 1; i <= 50; ++i)
      texto += "<p:retEvento><p:infEvento q:n=\"" + std::to_string(i) + "\"><p:cStat>135</p:cStat></p:infEvento>"
               "</p:retEvento>";
    return texto + "</p:retEnvEvento>";
  };
  const std::string sefaz = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
  const std::string prefixo = PrefixoSemUso(1990);
  // The events answer's registrations use the prefix of 1,990 bytes.
  const std::string usado = " xmlns:q=\"urn:" + std::string(1990 - 5, 'u') + "\"";
  TRetConsSitNFe leitorSituacao("4.00");
  TRetConsReciDFe leitorRecibo("NFe");
  TRetEventoNFe leitorEventos;
  const auto lerSituacao = [&](const std::string& t) {
    leitorSituacao.XmlRetorno = t;
    return leitorSituacao.LerXml() ? leitorSituacao.procEventoNFe->Count() : -1;
  };
  const auto lerRecibo = [&](const std::string& t) {
    leitorRecibo.Leitor.Arquivo = t;
    return leitorRecibo.LerXML() ? leitorRecibo.ProtDFe.Count() : -1;
  };
  const auto lerEventos = [&](const std::string& t) {
    leitorEventos.XmlRetorno = t;
    return leitorEventos.LerXml() ? leitorEventos.retEvento.Count() : -1;
  };
  const struct Caso {
    const char* nome;
    std::string resposta;
    std::function<int(const std::string&)> ler;  // the parts read; -1 when refused
    const TCabecalhoResposta& leitor;
    int partes;  // -1: refused
  } casos[] = {
      {"100 eventos e as declarações da SEFAZ", situacao(sefaz), lerSituacao, leitorSituacao, 100},
      {"100 eventos e um prefixo de 1.990 bytes", situacao(prefixo), lerSituacao, leitorSituacao, -1},
      {"50 protocolos e as declarações da SEFAZ", recibo(sefaz), lerRecibo, leitorRecibo, 50},
      {"50 protocolos e um prefixo de 1.990 bytes", recibo(prefixo), lerRecibo, leitorRecibo, -1},
      {"50 registros que usam um prefixo de 30 bytes", eventos(" xmlns:q=\"urn:" + std::string(25, 'u') + "\""),
       lerEventos, leitorEventos, 50},
      {"50 registros que usam um prefixo de 1.990 bytes", eventos(usado), lerEventos, leitorEventos, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.ler(c.resposta), c.partes) << c.leitor.Recusa;
    EXPECT_EQ(c.leitor.Recusa, c.partes >= 0 ? std::string()
                                             : "XML com mais de " + std::to_string(c.resposta.size() + 65536) +
                                                   " bytes de declarações de namespace e atributos xml: em volta das "
                                                   "partes guardadas, somadas");
  }
}

// A name with colons in its local part ("ns2:a:b:1c") is no qualified name: an answer
// holding one is refused when it is read, so nothing is kept of it that could not be
// read again.
TEST(TextoElemento, AnAnswerWithANameThatIsNoQualifiedNameIsRefusedWhenRead) {
  TDUDeXmlDocument documento;
  try {
    DFeLeitura::Carregar(documento, "<ns2:retInutNFe xmlns:ns2=\"" + kNS +
                                        "\" versao=\"4.00\"><ns2:a:b:1c/><ns2:cStat>102</ns2:cStat></ns2:retInutNFe>");
    DFeLeitura::TPartesGuardadas partes(1000);
    ADD_FAILURE() << "read: " << DFeLeitura::TextoElemento(documento.Root(), partes);
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("QName"), std::string::npos) << e.what();
  }
}

TEST(RetConsSitNFe, ReadsACancelledNoteWithItsEventsInOrder) {
  const std::string texto =
      "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
      "<cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
      "<dhRecbto>2024-05-11T09:00:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>" +
      ProtNFe(kChave, "135240000012345") +
      "<retCancNFe versao=\"4.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat>"
      "<xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><chNFe>" + kChave +
      "</chNFe><dhRecbto>2024-05-10T15:00:05-03:00</dhRecbto><nProt>135240000099999</nProt></infCanc></retCancNFe>" +
      ProcEventoCancelamento("", "135240000099999", 1) + ProcEventoCancelamento("", "135240000099998", 2) +
      "</retConsSitNFe>";
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retConsSitNFe_v4.00.xsd"), "");
  TRetConsSitNFe ret("4.00");
  ret.XmlRetorno = texto;
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.protNFe.nProt, "135240000012345");
  EXPECT_EQ(ret.retCancNFe.cStat, 101);
  EXPECT_EQ(ret.retCancNFe.nProt, "135240000099999");
  EXPECT_EQ(ret.retCancNFe.chNFE, kChave);
  ASSERT_EQ(ret.procEventoNFe->Count(), 2);
  const TRetEventoNFe& primeiro = ret.procEventoNFe->Items(0)->RetEventoNFe;
  const TRetEventoNFe& segundo = ret.procEventoNFe->Items(1)->RetEventoNFe;
  EXPECT_EQ(primeiro.InfEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
  EXPECT_EQ(primeiro.InfEvento.detEvento.xJust, "Cancelamento por erro de digitação");
  ASSERT_EQ(primeiro.retEvento.Count(), 1);
  EXPECT_EQ(primeiro.retEvento.Items(0)->RetInfEvento.nProt, "135240000099999");
  EXPECT_EQ(segundo.retEvento.Items(0)->RetInfEvento.nProt, "135240000099998");
  // Each event's text can be parsed and stored on its own.
  EXPECT_EQ(primeiro.XML.rfind("<procEventoNFe xmlns=\"" + kNS + "\" versao=\"1.00\">", 0), 0u);
  EXPECT_EQ(apoio::ErrosDeSchema(primeiro.XML, "procEventoNFe_v1.00.xsd"), "");
}

// What stands before a field, named like it or holding it, that is no element.
struct AntesDoCampo {
  const char* nome;
  std::string (*antes)(const std::string& campo);
};
const AntesDoCampo kAntesDoCampo[] = {
    {"instrução de processamento com o nome do campo", [](const std::string& c) { return "<?" + c + " 1?>"; }},
    {"comentário que traz o campo", [](const std::string& c) { return "<!--<" + c + ">1</" + c + ">-->"; }},
    {"CDATA que traz o campo", [](const std::string& c) { return "<![CDATA[<" + c + ">1</" + c + ">]]>"; }},
};

// The text with antes(campo) put before the first element of each of those names (with
// or without the ns2 prefix).
std::string ComAntes(std::string texto, std::string (*antes)(const std::string&),
                     std::initializer_list<std::string> campos) {
  for (const std::string& campo : campos) {
    std::size_t p = std::string::npos;
    for (const std::string& abre : {"<" + campo + ">", "<" + campo + " ", "<ns2:" + campo + ">", "<ns2:" + campo + " "})
      p = std::min(p, texto.find(abre));
    if (p != std::string::npos) texto.insert(p, antes(campo));
  }
  return texto;
}

// A processing instruction carries its target as its name: one named like a field (or
// like a part of the consultation) is no field, nor is a field written in a comment or a
// CDATA section. Each reader reads the element that follows, as libxml2 reads the
// answer, with or without a prefix, and the consultation keeps what it keeps without
// them: `<?cStat 1?><cStat>101</cStat>` is a cancelled note.
TEST(Answers, OnlyElementsAreReadAsFields) {
  const std::string consulta = RetConsSitCancelada(kChave, "", 2);
  const std::string status = "<retConsStatServ xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>1</tpAmb>"
                             "<verAplic>AM4.00</verAplic><cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo>"
                             "<cUF>13</cUF><dhRecbto>2024-05-10T14:30:00-04:00</dhRecbto><tMed>1</tMed>"
                             "</retConsStatServ>";
  for (const AntesDoCampo& c : kAntesDoCampo) {
    for (const bool prefixado : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (prefixado ? ", com prefixo" : ""));
      TRetConsSitNFe ret("4.00");
      ret.XmlRetorno = ComAntes(prefixado ? Prefixar(consulta) : consulta, c.antes,
                                {"tpAmb", "cStat", "xMotivo", "cUF", "chNFe", "protNFe", "procEventoNFe",
                                 "retCancNFe", "nProt", "infProt", "evento", "retEvento", "infEvento", "tpEvento"});
      ASSERT_TRUE(ret.LerXml()) << ret.Recusa << ret.Ilegivel;
      EXPECT_EQ(ret.cStat, 101);
      EXPECT_EQ(ret.tpAmb, TDUDeTipoAmbiente::taHomologacao);
      EXPECT_EQ(ret.cUF, 35);
      EXPECT_EQ(ret.xMotivo, "Cancelamento de NF-e homologado");
      EXPECT_EQ(ret.chNfe, kChave);
      EXPECT_EQ(ret.protNFe.nProt, "135240000012345");
      EXPECT_EQ(ret.protNFe.cStat, 100);
      EXPECT_EQ(ret.retCancNFe.cStat, 0);
      ASSERT_EQ(ret.procEventoNFe->Count(), 2);
      for (int i = 0; i < 2; ++i) {
        const TRetEventoNFe& evento = ret.procEventoNFe->Items(i)->RetEventoNFe;
        EXPECT_EQ(evento.InfEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
        ASSERT_EQ(evento.retEvento.Count(), 1);
        EXPECT_EQ(evento.retEvento.Items(0)->RetInfEvento.nProt, std::to_string(135240000100001 + i));
      }

      TRetConsStatServ servico("");
      servico.XmlRetorno =
          ComAntes(prefixado ? Prefixar(status) : status, c.antes, {"tpAmb", "cStat", "xMotivo", "cUF", "tMed"});
      ASSERT_TRUE(servico.LerXml());
      EXPECT_EQ(servico.cStat, 107);
      EXPECT_EQ(servico.tpAmb, TDUDeTipoAmbiente::taProducao);
      EXPECT_EQ(servico.cUF, 13);
      EXPECT_EQ(servico.tMed, 1);
    }
  }
}

// An event of the key as SEFAZ registers it, of that kind and detail, its registration
// carrying `noRegistro` after its fields.
std::string EventoDaChave(const std::string& tipo, const std::string& detalhe, const std::string& noRegistro = "") {
  return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID" + tipo + kChave +
         "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + kChave +
         "</chNFe><dhEvento>2024-05-10T15:00:00-03:00</dhEvento><tpEvento>" + tipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" + detalhe +
         "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP"
         "</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
         "<chNFe>" + kChave + "</chNFe>" + noRegistro + "</infEvento></retEvento></procEventoNFe>";
}

int Ocorrencias(const std::string& texto, const std::string& trecho) {
  int n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

std::string Repetido(const std::string& elemento, int vezes) {
  std::string texto;
  for (int i = 0; i < vezes; ++i) texto += elemento;
  return texto;
}

// Every event the layouts allow is read, whatever its items take in memory beside the
// bytes that write them: 100 payments of a conciliation (110750), each as short as its
// layout writes a cash payment (69 bytes, a record of some 300), 990 credit groups, 50
// pending keys. A list longer than its layout allows is refused, naming it, and so are
// items written in fewer bytes than any layout writes them (990 empty groups in a few
// kilobytes), whose records would take many times the answer.
TEST(RetConsSitNFe, EveryEventTheLayoutsAllowIsReadAndNoMore) {
  const std::string pagamento = "<detPag><tPag>01</tPag><vPag>1</vPag><dPag>2024-05-10</dPag></detPag>";
  ASSERT_EQ(pagamento.size(), 69u);
  const std::string credito = "<gCredito nItem=\"1\"><vCredIBS>0</vCredIBS><vCredCBS>0</vCredCBS></gCredito>";
  const std::string pendente = "<chNFePend>" + kOutraChave + "</chNFePend>";
  const auto conciliacao = [&](int pagamentos) {
    return EventoDaChave("110750", "<descEvento>ECONF</descEvento><verAplic>V-1</verAplic>" +
                                       Repetido(pagamento, pagamentos));
  };
  const auto creditos = [&](const std::string& grupo, int grupos) {
    return EventoDaChave("211150", "<descEvento>Solicitação de Apropriação de crédito</descEvento><cOrgaoAutor>92"
                                   "</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>V-1</verAplic>" +
                                       Repetido(grupo, grupos));
  };
  const auto pendentes = [&](int chaves) {
    return EventoDaChave("110140", "<descEvento>EPEC</descEvento>", Repetido(pendente, chaves));
  };
  const std::string bytes = "XML com eventos cujos itens, escritos como os leiautes os escrevem, tomariam mais que os ";
  const struct Caso {
    const char* nome;
    std::string eventos;
    std::string recusa;  // empty: read
  } casos[] = {
      {"conciliação de 100 pagamentos em dinheiro", conciliacao(100), ""},
      {"duas conciliações de 100 pagamentos", conciliacao(100) + conciliacao(100), ""},
      {"conciliação de 101 pagamentos", conciliacao(101),
       "XML com um evento de 101 detPag, mais que os 100 que o leiaute admite"},
      {"990 grupos de crédito", creditos(credito, 990), ""},
      {"991 grupos de crédito", creditos(credito, 991),
       "XML com um evento de 991 gCredito, mais que os 990 que o leiaute admite"},
      {"990 grupos de crédito vazios", creditos("<gCredito/>", 990), bytes},
      {"100 pagamentos vazios",
       EventoDaChave("110750", "<descEvento>ECONF</descEvento><verAplic>V-1</verAplic>" + Repetido("<detPag/>", 100)),
       bytes},
      {"50 chaves pendentes", pendentes(50), ""},
      {"51 chaves pendentes", pendentes(51), "XML com um evento de 51 chNFePend, mais que os 50 que o leiaute admite"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = InicioDaConsulta(kChave, "", false) + ProtNFe(kChave, "135240000012345") + c.eventos +
                     "</retConsSitNFe>";
    EXPECT_EQ(ret.LerXml(), c.recusa.empty()) << ret.Recusa;
    EXPECT_THAT(ret.Recusa, ::testing::StartsWith(c.recusa));
    if (!c.recusa.empty()) continue;
    for (const auto& item : *ret.procEventoNFe) {
      const TRetEventoNFe& evento = item->RetEventoNFe;
      EXPECT_EQ(evento.InfEvento.detEvento.detPag.Count() + evento.InfEvento.detEvento.gCredito.Count() +
                    evento.retEvento.Items(0)->RetInfEvento.chNFePend.Count(),
                Ocorrencias(evento.XML, "<detPag>") + Ocorrencias(evento.XML, "<gCredito ") +
                    Ocorrencias(evento.XML, "<chNFePend>"));
    }
    const TRetEventoNFe& primeiro = ret.procEventoNFe->Items(0)->RetEventoNFe;
    if (primeiro.InfEvento.tpEvento == TDUDeTipoEvento::teConcFinanceira) {
      ASSERT_EQ(primeiro.InfEvento.detEvento.detPag.Count(), 100);
      const TdetPagCollectionItem& ultimo = *primeiro.InfEvento.detEvento.detPag.Items(99);
      EXPECT_EQ(ultimo.tPag, TpcnFormaPagamento::fpDinheiro);
      EXPECT_EQ(ultimo.vPag, base::Currency::FromInt(1));
      EXPECT_EQ(ultimo.dPag, base::EncodeDate(2024, 5, 10));
    }
  }
}

// A note's events are told apart by kind and sequence number: an answer of more events
// than a note can have is refused, naming the bound, and one of as many is read. A part
// of more nodes than the largest event a layout allows is refused, as are more nodes
// outside the parts than the answer's fields make; at each bound, it is read.
TEST(RetConsSitNFe, TheConsultationsBoundsOfEventsAndNodes) {
  const auto ler = [](const std::string& texto) {
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = texto;
    return ret.LerXml() ? std::string() : ret.Recusa;
  };
  const int eventos = static_cast<int>(TRetConsSitNFe::kMaximoDeEventos);
  EXPECT_EQ(ler(EventosMinimos(kChave, "", eventos)), "");
  EXPECT_EQ(ler(EventosMinimos(kChave, "", eventos + 1)),
            "XML com mais de " + std::to_string(eventos) + " procEventoNFe");

  // A protocol of `nos` nodes, made so with empty elements in it.
  const std::string protocolo = ProtNFe(kChave, "135240000012345");
  const std::size_t doProtocolo = pcnProcNFe::LeituraParaParser(protocolo).Nos;
  const auto comProtocoloDe = [&](std::size_t nos) {
    std::string p = protocolo;
    p.insert(p.rfind("</protNFe>"), Repetido("<x/>", static_cast<int>(nos - doProtocolo)));
    return InicioDaConsulta(kChave, "", false) + p + "</retConsSitNFe>";
  };
  EXPECT_EQ(ler(comProtocoloDe(TRetConsSitNFe::kMaximoDeNosPorParte)), "");
  EXPECT_EQ(ler(comProtocoloDe(TRetConsSitNFe::kMaximoDeNosPorParte + 1)),
            "XML com mais de 65536 elementos, atributos e textos num elemento protNFe");

  // The answer's fields and `nos` nodes in all outside its parts.
  const std::string inicio = InicioDaConsulta(kChave, "", false);
  const std::size_t doInicio = pcnProcNFe::LeituraParaParser(inicio + "</retConsSitNFe>").Nos;
  const auto comFora = [&](std::size_t nos) {
    return inicio + Repetido("<y/>", static_cast<int>(nos - doInicio)) + protocolo + "</retConsSitNFe>";
  };
  EXPECT_EQ(ler(comFora(TRetConsSitNFe::kMaximoDeNosForaDasPartes)), "");
  EXPECT_EQ(ler(comFora(TRetConsSitNFe::kMaximoDeNosForaDasPartes + 1)),
            "XML com mais de 4096 elementos, atributos e textos fora dos elementos protNFe, retCancNFe, "
            "procEventoNFe");
}

TEST(RetConsSitNFe, AnUnknownNoteLeavesTheProtocolAlone) {
  TRetConsSitNFe ret("4.00");
  ret.protNFe.nProt = "anterior";
  ret.retCancNFe.cStat = 101;
  ret.XmlRetorno = "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X</verAplic>"
                   "<cStat>217</cStat><xMotivo>Rejeição: NF-e não consta na base de dados da SEFAZ</xMotivo>"
                   "<cUF>35</cUF><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto><chNFe>" + kChave +
                   "</chNFe></retConsSitNFe>";
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 217);
  EXPECT_EQ(ret.xMotivo, "Rejeição: NF-e não consta na base de dados da SEFAZ");
  EXPECT_EQ(ret.protNFe.nProt, "anterior");
  EXPECT_EQ(ret.retCancNFe.cStat, 0);
  EXPECT_EQ(ret.procEventoNFe->Count(), 0);
}

TEST(Answers, OffsetsAreDroppedNotApplied) {
  for (const char* data : {"2024-05-10T14:30:00-03:00", "2024-05-10T14:30:00+01:00", "2024-05-10T14:30:00-04:00",
                           "2024-05-10T14:30:00Z", "2024-05-10T14:30:00.250-03:00"}) {
    SCOPED_TRACE(data);
    TRetConsStatServ ret("");
    ret.XmlRetorno = "<retConsStatServ versao=\"4.00\"><tpAmb>1</tpAmb><cStat>107</cStat><dhRecbto>" +
                     std::string(data) + "</dhRecbto></retConsStatServ>";
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.dhRecbto, EncodeDateTime(2024, 5, 10, 14, 30, 0));
  }
}

TEST(Answers, StrictAndLenientEnvironments) {
  struct Caso {
    const char* nome;
    std::function<bool(const std::string&)> ler;
    bool estrito;
  };
  auto com = [](auto&& ret, const std::string& texto) {
    ret.XmlRetorno = texto;
    return ret.LerXml();
  };
  const Caso casos[] = {
      {"retEnviNFe", [&](const std::string& t) { return com(TretEnvDFe(), "<retEnviNFe>" + t + "</retEnviNFe>"); },
       true},
      {"retConsStatServ",
       [&](const std::string& t) { return com(TRetConsStatServ(""), "<retConsStatServ>" + t + "</retConsStatServ>"); },
       true},
      {"retInutNFe",
       [&](const std::string& t) {
         return com(TRetInutNFe(), "<retInutNFe><infInut>" + t + "</infInut></retInutNFe>");
       },
       false},
      {"retConsSitNFe",
       [&](const std::string& t) { return com(TRetConsSitNFe("4.00"), "<retConsSitNFe>" + t + "</retConsSitNFe>"); },
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_TRUE(c.ler("<tpAmb>2</tpAmb>"));
    EXPECT_EQ(c.ler(""), !c.estrito);
    EXPECT_EQ(c.ler("<tpAmb>3</tpAmb>"), !c.estrito);
  }
  TRetInutNFe inut;
  inut.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  inut.XmlRetorno = "<retInutNFe><infInut><cStat>102</cStat></infInut></retInutNFe>";
  ASSERT_TRUE(inut.LerXml());
  EXPECT_EQ(inut.tpAmb, TDUDeTipoAmbiente::taProducao);

  // An event answer without tpAmb (an envEvento read back) keeps the one there was;
  // one with it takes it leniently.
  TRetEventoNFe evento;
  evento.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  evento.XmlRetorno = "<retEnvEvento versao=\"1.00\"><idLote>1</idLote><cStat>128</cStat></retEnvEvento>";
  ASSERT_TRUE(evento.LerXml());
  EXPECT_EQ(evento.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(evento.cStat, 128);
  evento.XmlRetorno = "<retEnvEvento versao=\"1.00\"><tpAmb>3</tpAmb><cStat>128</cStat></retEnvEvento>";
  ASSERT_TRUE(evento.LerXml());
  EXPECT_EQ(evento.tpAmb, TDUDeTipoAmbiente::taProducao);
}

TEST(Answers, TheSubstringAndTheDocumentReaderGiveTheSameHeader) {
  const std::string campos =
      "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
      "<cUF>35</cUF>";
  TRetConsReciDFe recibo("NFe");
  recibo.Leitor.Arquivo = "<ns2:retConsReciNFe xmlns:ns2=\"" + kNS + "\" versao=\"4.00\">" +
                          base::ReplaceAll(base::ReplaceAll(campos, "<", "<ns2:"), "<ns2:/", "</ns2:") +
                          "</ns2:retConsReciNFe>";
  ASSERT_TRUE(recibo.LerXML());
  TRetConsSitNFe situacao("4.00");
  situacao.XmlRetorno = "<retConsSitNFe versao=\"4.00\">" + campos + "</retConsSitNFe>";
  ASSERT_TRUE(situacao.LerXml());
  for (const TCabecalhoResposta* c : {&recibo.Cabecalho(), &situacao.Cabecalho()}) {
    EXPECT_EQ(c->versao, "4.00");
    EXPECT_EQ(c->tpAmb, TDUDeTipoAmbiente::taHomologacao);
    EXPECT_EQ(c->verAplic, "SP_NFE_PL009_V4");
    EXPECT_EQ(c->cStat, 104);
    EXPECT_EQ(c->xMotivo, "Lote processado");
    EXPECT_EQ(c->cUF, 35);
  }
}

// Every reader keeps why it refused an answer unread, for its service to tell the user,
// and the next read clears it; a text it merely could not read is no such refusal. An
// element of more than 256 attributes is refused before it is parsed, by every reader;
// what a part kept takes from around it is bounded by the receipt poll's reader (each
// protocol SEFAZ signed) and by the events answer's (each registration kept) as by the
// consultation's.
TEST(Answers, EveryReaderKeepsWhyItRefusedAnAnswerUnread) {
  TretEnvDFe envio;
  TRetConsReciDFe recibo("NFe");
  TRetConsSitNFe situacao("4.00");
  TRetInutNFe inutilizacao;
  TRetConsStatServ status("");
  TRetConsCad cadastro;
  TRetAdmCSCNFCe csc;
  TRetEventoNFe eventos;
  TRetDistDFeInt distribuicao(nullptr, "NFe");
  const auto ler = [](auto& resposta) {
    return [&resposta](const std::string& texto) {
      resposta.XmlRetorno = texto;
      return resposta.LerXml();
    };
  };
  const struct Leitor {
    std::string raiz;
    std::function<bool(const std::string&)> ler;
    const TCabecalhoResposta& resposta;
  } leitores[] = {
      {"retEnviNFe", ler(envio), envio},
      {"retConsReciNFe",
       [&](const std::string& texto) {
         recibo.Leitor.Arquivo = texto;
         return recibo.LerXML();
       },
       recibo},
      {"retConsSitNFe", ler(situacao), situacao},
      {"retInutNFe", ler(inutilizacao), inutilizacao},
      {"retConsStatServ", ler(status), status},
      {"retConsCad",
       [&](const std::string& texto) {
         cadastro.XmlRetorno = texto;
         return cadastro.LerXML();
       },
       cadastro},
      {"retAdmCscNFCe", ler(csc), csc},
      {"retEnvEvento", ler(eventos), eventos},
      {"retDistDFeInt", ler(distribuicao), distribuicao},
  };
  for (const Leitor& l : leitores) {
    SCOPED_TRACE(l.raiz);
    const auto resposta = [&](const std::string& atributos) {
      return "<" + l.raiz + " xmlns=\"" + kNS + "\"" + atributos + "><tpAmb>2</tpAmb><cStat>999</cStat></" + l.raiz +
             ">";
    };
    EXPECT_FALSE(l.ler(resposta(Atributos(256))));
    EXPECT_EQ(l.resposta.Recusa, "XML com mais de 256 atributos no elemento " + l.raiz);
    l.ler(resposta(Atributos(255)));
    EXPECT_EQ(l.resposta.Recusa, "");
    EXPECT_FALSE(l.ler("<" + l.raiz + Atributos(256) + ">"));
    EXPECT_EQ(l.resposta.Recusa, "");
  }

  const std::string mega = " xmlns:p=\"urn:" + std::string(1 << 20, 'u') + "\"";
  std::string protocolos;
  for (int i = 1; i <= 50; ++i) {
    const std::string nprot = std::to_string(135240000000000 + i);
    protocolos += base::ReplaceAll(ProtNFe(kChave, nprot), "</infProt></protNFe>",
                                   "</infProt>" + AssinaturaFalsa("ID" + nprot) + "</protNFe>");
  }
  recibo.Leitor.Arquivo = "<retConsReciNFe xmlns=\"" + kNS + "\"" + mega +
                          " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000000000001"
                          "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>" +
                          protocolos + "</retConsReciNFe>";
  EXPECT_FALSE(recibo.LerXML());
  EXPECT_EQ(recibo.Recusa,
            "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta da parte assinada protNFe");
  // The events answer keeps each registration's infEvento, in the namespace it uses.
  std::string registros;
  for (int i = 1; i <= 20; ++i)
    registros += "<p:retEvento versao=\"1.00\"><p:infEvento Id=\"ID" + std::to_string(135240000000000 + i) +
                 "\"><p:tpAmb>2</p:tpAmb><p:cStat>135</p:cStat><p:chNFe>" + kChave +
                 "</p:chNFe></p:infEvento></p:retEvento>";
  eventos.XmlRetorno = "<p:retEnvEvento" + mega + " versao=\"1.00\"><p:idLote>1</p:idLote><p:tpAmb>2</p:tpAmb>"
                       "<p:cStat>128</p:cStat>" + registros + "</p:retEnvEvento>";
  EXPECT_FALSE(eventos.LerXml());
  EXPECT_EQ(eventos.Recusa,
            "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta do elemento infEvento");
}

TEST(Answers, FailuresKeepWhatWasReadBefore) {
  TRetConsStatServ ret("");
  ret.xObs = "anterior";
  EXPECT_FALSE(ret.LerXml());  // nothing to read
  ret.XmlRetorno = "<retConsStatServ><tpAmb>1</tpAmb><cStat>107";
  EXPECT_FALSE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 0);
  ret.XmlRetorno = "<retConsStatServ><tpAmb>1</tpAmb><cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo>"
                   "<dhRecbto>2024-13-45T99:00:00</dhRecbto><xObs>novo</xObs></retConsStatServ>";
  EXPECT_FALSE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 107);
  EXPECT_EQ(ret.xMotivo, "Serviço em Operação");
  EXPECT_EQ(ret.xObs, "anterior");
}

TEST(RetEnviNFe, ReadsTheReceipt) {
  const std::string texto = "<retEnviNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                            "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat>"
                            "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
                            "<dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto><infRec><nRec>351000000012345</nRec>"
                            "<tMed>1</tMed></infRec></retEnviNFe>";
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retEnviNFe_v4.00.xsd"), "");
  for (const std::string& t : {texto, Prefixar(texto)}) {
    TretEnvDFe ret;
    ret.XmlRetorno = t;
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.cStat, 103);
    EXPECT_EQ(ret.cUF, 35);
    EXPECT_EQ(ret.infRec.nRec, "351000000012345");
    EXPECT_EQ(ret.infRec.tMed, 1);
  }
}

std::string RetConsReci(const std::string& cstat, const std::string& extra, const std::string& protocolos) {
  return "<retConsReciNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
         "<nRec>351000000012345</nRec><cStat>" + cstat + "</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto>" + extra + protocolos + "</retConsReciNFe>";
}

TEST(RetConsReciNFe, ReadsEveryProtocolOfAProcessedBatch) {
  const std::string protocolos =
      ProtNFe(kChave, "135240000012345") +
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" + kOutraChave +
      "</chNFe><dhRecbto>2024-05-10T14:29:59-03:00</dhRecbto><digVal>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</digVal>"
      "<cStat>539</cStat><xMotivo>Rejeição: Duplicidade de NF-e</xMotivo><cMsg>7</cMsg><xMsg>Código Ç</xMsg>"
      "</infProt></protNFe>";
  const std::string texto = RetConsReci("104", "", protocolos);
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retConsReciNFe_v4.00.xsd"), "");
  for (const std::string& t : {texto, Prefixar(texto)}) {
    TRetConsReciDFe ret("NFe");
    ret.Leitor.Arquivo = t;
    ASSERT_TRUE(ret.LerXML());
    EXPECT_EQ(ret.versao, "4.00");
    EXPECT_EQ(ret.cStat, 104);
    EXPECT_EQ(ret.nRec, "351000000012345");
    // The answer has no message of its own: the second protocol's is not its.
    EXPECT_EQ(ret.cMsg, 0);
    EXPECT_EQ(ret.xMsg, "");
    ASSERT_EQ(ret.ProtDFe.Count(), 2);
    const TProtDFeCollectionItem& a = *ret.ProtDFe.Items(0);
    const TProtDFeCollectionItem& b = *ret.ProtDFe.Items(1);
    EXPECT_EQ(a.Id, "ID135240000012345");
    EXPECT_EQ(a.chDFe, kChave);
    EXPECT_EQ(a.nProt, "135240000012345");
    EXPECT_EQ(a.dhRecbto, EncodeDateTime(2024, 5, 10, 14, 29, 58));
    // The element whole, its namespace declared on it, whatever prefix it came with.
    EXPECT_EQ(a.XMLprotDFe.rfind("<protNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><infProt Id=", 0), 0u);
    EXPECT_EQ(b.chDFe, kOutraChave);
    EXPECT_EQ(b.cStat, 539);
    EXPECT_EQ(b.xMotivo, "Rejeição: Duplicidade de NF-e");
    EXPECT_EQ(b.cMSg, 7);
    EXPECT_EQ(b.xMsg, "Código Ç");
    // Reading again gives the same list, not twice as many.
    ASSERT_TRUE(ret.LerXML());
    EXPECT_EQ(ret.ProtDFe.Count(), 2);
  }
}

// The answer is parsed: a protocol is an element of the answer, not text that looks
// like one in a comment, a CDATA section or a declaration, nor one below another
// element; text that does not parse, or declares a document type, is no answer.
TEST(RetConsReciNFe, OnlyTheAnswersOwnProtocolElementsAreRead) {
  const std::string nosso = ProtNFe(kChave, "135240000012345");
  struct Caso {
    const char* nome;
    std::string texto;
    bool lido;
  };
  const Caso casos[] = {
      {"comment", RetConsReci("104", "<!--" + nosso + "-->", ""), true},
      {"CDATA section", RetConsReci("104", "<xMsg><![CDATA[" + nosso + "]]></xMsg>", ""), true},
      {"inside another element", RetConsReci("104", "<x>" + nosso + "</x>", ""), true},
      {"entity declaration", "<!DOCTYPE retConsReciNFe [<!ENTITY p '" + nosso + "'>]>" + RetConsReci("104", "", ""),
       false},
      {"ill-formed", RetConsReci("104", "", "<protNFe><infProt><chNFe>" + kChave + "</chNFe></infProt></a:protNFe>"),
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsReciDFe ret("NFe");
    ret.Leitor.Arquivo = c.texto;
    EXPECT_EQ(ret.LerXML(), c.lido);
    EXPECT_EQ(ret.ProtDFe.Count(), 0);
  }
}

TEST(RetConsReciNFe, ProtocolsAreReadOnlyForAProcessedBatch) {
  TRetConsReciDFe ret("NFe");
  ret.Leitor.Arquivo = RetConsReci("105", "<cMsg>3</cMsg><xMsg>Aguarde</xMsg>", ProtNFe(kChave, "135240000012345"));
  ASSERT_TRUE(ret.LerXML());
  EXPECT_EQ(ret.cStat, 105);
  EXPECT_EQ(ret.cMsg, 3);
  EXPECT_EQ(ret.xMsg, "Aguarde");
  EXPECT_EQ(ret.ProtDFe.Count(), 0);

  TRetConsReciDFe outro("NFe");
  outro.Leitor.Arquivo = "<retEnviNFe><cStat>104</cStat></retEnviNFe>";
  EXPECT_FALSE(outro.LerXML());
  // A protocol date that is no date fails the read.
  outro.Leitor.Arquivo =
      RetConsReci("104", "", "<protNFe><infProt><dhRecbto>ab/cd/2024 10:00:00</dhRecbto></infProt></protNFe>");
  EXPECT_FALSE(outro.LerXML());
}

TEST(RetInutNFe, ReadsTheAnswerAloneAndWithAPrefix) {
  const std::string texto =
      "<retInutNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><infInut Id=\"ID135240000012345\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat><xMotivo>Inutilização de número homologado</xMotivo>"
      "<cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
      "<nNFFin>12</nNFFin><dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto><nProt>135240000012345</nProt>"
      "</infInut></retInutNFe>";
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retInutNFe_v4.00.xsd"), "");
  for (const std::string& t : {texto, Prefixar(texto)}) {
    TRetInutNFe ret;
    ret.XmlRetorno = t;
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.Id, "ID135240000012345");
    EXPECT_EQ(ret.cStat, 102);
    EXPECT_EQ(ret.xMotivo, "Inutilização de número homologado");
    EXPECT_EQ(ret.ano, 24);
    EXPECT_EQ(ret.CNPJ, "12345678000195");
    EXPECT_EQ(ret.Modelo, 65);
    EXPECT_EQ(ret.Serie, 1);
    EXPECT_EQ(ret.nNFIni, 10);
    EXPECT_EQ(ret.nNFFin, 12);
    EXPECT_EQ(ret.nProt, "135240000012345");
  }
}

TEST(RetConsStatServ, ReadsTheStatus) {
  const std::string texto = "<retConsStatServ xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>1</tpAmb>"
                            "<verAplic>AM4.00</verAplic><cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo>"
                            "<cUF>13</cUF><dhRecbto>2024-05-10T14:30:00-04:00</dhRecbto><tMed>1</tMed>"
                            "<dhRetorno>2024-05-10T16:00:00-04:00</dhRetorno><xObs>Manutenção às 16h</xObs>"
                            "</retConsStatServ>";
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retConsStatServ_v4.00.xsd"), "");
  TRetConsStatServ ret("");
  ret.XmlRetorno = Prefixar(texto);
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 107);
  EXPECT_EQ(ret.xMotivo, "Serviço em Operação");
  EXPECT_EQ(ret.cUF, 13);
  EXPECT_EQ(ret.tMed, 1);
  EXPECT_EQ(ret.dhRetorno, EncodeDateTime(2024, 5, 10, 16, 0, 0));
  EXPECT_EQ(ret.xObs, "Manutenção às 16h");
}

TEST(RetConsCad, PadsDocumentsAndReadsEveryRegistration) {
  const std::string texto =
      "<retConsCad xmlns=\"" + kNS + "\" versao=\"2.00\"><infCons><verAplic>SP-CAD</verAplic><cStat>111</cStat>"
      "<xMotivo>Consulta cadastro com uma ocorrência</xMotivo><UF>SP</UF><CNPJ>00000000000195</CNPJ>"
      "<dhCons>2024-05-10T14:30:00-03:00</dhCons><cUF>35</cUF>"
      "<infCad><IE>110042490114</IE><CNPJ>12345678000195</CNPJ><UF>SP</UF><cSit>1</cSit><indCredNFe>1</indCredNFe>"
      "<indCredCTe>4</indCredCTe><xNome>AÇOUGUE SÃO JOSÉ LTDA</xNome><xRegApur>NORMAL</xRegApur><CNAE>4722901</CNAE>"
      "<dIniAtiv>2001-03-15</dIniAtiv><dUltSit>2010-01-02</dUltSit><ender><xLgr>RUA DAS FLORES</xLgr><nro>10</nro>"
      "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><CEP>01001000</CEP></ender></infCad>"
      "<infCad><IE>ISENTO</IE><CPF>12345678909</CPF><UF>SP</UF><cSit>0</cSit><indCredNFe>0</indCredNFe>"
      "<indCredCTe>0</indCredCTe><xNome>JOSE</xNome></infCad>"
      "</infCons></retConsCad>";
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retConsCad_v2.00.xsd"), "");
  TRetConsCad ret;
  ret.InfCad.New()->xNome = "anterior";
  // A number written without its leading zeros gets them back.
  ret.XmlRetorno = Prefixar(base::ReplaceAll(texto, "<CNPJ>00000000000195</CNPJ>", "<CNPJ>195</CNPJ>"));
  ASSERT_TRUE(ret.LerXML());
  EXPECT_EQ(ret.CNPJ, "00000000000195");
  EXPECT_EQ(ret.CPF, "");
  EXPECT_EQ(ret.cStat, 111);
  EXPECT_EQ(ret.dhCons, EncodeDateTime(2024, 5, 10, 14, 30, 0));
  ASSERT_EQ(ret.InfCad.Count(), 2);
  const TInfCadCollectionItem& a = *ret.InfCad.Items(0);
  EXPECT_EQ(a.xNome, "AÇOUGUE SÃO JOSÉ LTDA");
  EXPECT_EQ(a.CNAE, 4722901);
  EXPECT_EQ(a.dIniAtiv, base::EncodeDate(2001, 3, 15));
  EXPECT_EQ(a.cMun, 3550308);
  EXPECT_EQ(a.CEP, "01001000");
  EXPECT_EQ(ret.InfCad.Items(1)->CPF, "12345678909");
  EXPECT_EQ(ret.InfCad.Items(1)->xLgr, "");

  TRetConsCad sem;
  sem.XmlRetorno = "<retConsCad versao=\"2.00\"/>";
  EXPECT_TRUE(sem.LerXML());
  EXPECT_EQ(sem.versao, "2.00");
}

TEST(RetAdmCscNFCe, ReadsTheCodes) {
  TRetAdmCSCNFCe ret;
  ret.XmlRetorno = Prefixar("<retAdmCscNFCe xmlns=\"" + kNS + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp>"
                            "<cStat>150</cStat><xMotivo>Consulta CSC realizada</xMotivo>"
                            "<dadosCsc><idCsc>000001</idCsc><codigoCsc>ABC</codigoCsc></dadosCsc>"
                            "<dadosCsc><idCsc>000002</idCsc><codigoCsc>DEF</codigoCsc></dadosCsc></retAdmCscNFCe>");
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.indOP, TpcnIndOperacao::ioConsultaCSC);
  EXPECT_EQ(ret.cStat, 150);
  ASSERT_EQ(ret.dadosCsc.Count(), 2);
  EXPECT_EQ(ret.dadosCsc.Items(1)->idCsc, 2);
  EXPECT_EQ(ret.dadosCsc.Items(1)->codigoCsc, "DEF");
}

}  // namespace
