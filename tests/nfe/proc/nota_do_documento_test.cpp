// The one rule of whose note a document is, which the contingency, both imports, the
// export and nfe_xml verify follow: its cases, the shapes it shares with the note list's
// table, and the element shapes whose reading must not grow faster than their text.
#include "nfe/proc/nota_do_documento.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "nfe/xml/xml_parse.h"
#include "support/formas_de_nota.h"
#include "support/utf16_bytes.h"

namespace {

using pcnProcNFe::NotaDoDocumento;
using TLeitura = pcnProcNFe::TNotaDoDocumento::TLeitura;
using ::testing::HasSubstr;

const std::filesystem::path kAmostras = std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples";
constexpr const char* kA = "29181033657677000156650010001654399001654399";
constexpr const char* kB = "29181033657677000156650010001654409001654404";

std::string Amostra(const char* nome) { return base::ReadFileBytes(kAmostras / nome); }

std::string Protocolo(const std::string& miolo) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SVRS</verAplic>" + miolo +
         "<dhRecbto>2018-10-01T10:00:02-03:00</dhRecbto><nProt>129180000000001</nProt><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}
std::string Chave(const std::string& chave) { return "<chNFe>" + chave + "</chNFe>"; }

TEST(NotaDoDocumento, TellsWhoseNoteATextIs) {
  // The signed NFC-e of key A, its body, and the same note under key B.
  const std::string nfe = Amostra("nfce_com_qrcode.xml");
  const std::string corpo = nfe.substr(nfe.find("<NFe"));
  const std::string corpo_b = base::ReplaceAll(corpo, kA, kB);
  const auto proc = [&](const std::string& nota, const std::string& protocolo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\">" +
           nota + protocolo + "</nfeProc>";
  };
  const std::string proc_a = proc(corpo, Protocolo(Chave(kA)));
  const std::string qr_cdata =
      base::ReplaceAll(base::ReplaceAll(corpo, "<qrCode>http", "<qrCode><![CDATA[http"), "</qrCode>", "]]></qrCode>");
  const std::string nfe_55 = Amostra("42220575277525000178550030000292481295366801-procNFe.xml");
  const std::string chave_55 = "42220575277525000178550030000292481295366801";
  // A note of model 55 whose product names the key of an export note (detExport).
  const std::string exportacao = base::ReplaceAll(
      nfe_55, "</prod>",
      "<detExport><exportInd><nRE>123456789012</nRE><chNFe>" + std::string(kB) +
          "</chNFe><qExport>1.0000</qExport></exportInd></detExport></prod>");
  ASSERT_NE(exportacao, nfe_55);
  const std::string latin1 = base::ReplaceAll(base::Utf8ToCp1252(base::ReplaceAll(proc_a, "PMZ CENTRO NORTE", "PMZ SÃO JOÃO")),
                                              "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
  std::u16string utf16 = base::Utf8ToUtf16(proc_a.substr(proc_a.find("?>") + 2));
  std::string bytes_utf16 = "\xFF\xFE";
  for (const char16_t c : utf16) {
    bytes_utf16 += static_cast<char>(c & 0xFF);
    bytes_utf16 += static_cast<char>(c >> 8);
  }

  const struct Caso {
    const char* nome;
    std::string xml;
    TLeitura leitura;
    std::string chave;         // the key the rule reads in the note
    bool da_nota;              // the note of the row of key A (contingency key B, where set)
    std::string descricao{};   // a part of what it tells of the text
    bool contingencia_b = false;
  } casos[] = {
      {"NFe assinada", nfe, TLeitura::Nota, kA, true},
      {"nfeProc", proc_a, TLeitura::Nota, kA, true},
      {"nfeProc de modelo 55", nfe_55, TLeitura::Nota, chave_55, false, "chave do XML " + chave_55},
      {"nfeProc da reforma tributária", Amostra("nfe_reforma_tributaria.xml"), TLeitura::Nota,
       "15231207933914000154550010006643501427015088", false},
      {"chave de exportação dentro da nota", exportacao, TLeitura::Nota, chave_55, false},
      {"QR code em CDATA, com a chave", qr_cdata, TLeitura::Nota, kA, true},
      {"em Windows-1252 sob declaração ISO-8859-1", latin1, TLeitura::Nota, kA, true},
      {"em UTF-16 com a marca", bytes_utf16, TLeitura::Nota, kA, true},
      {"nota da chave de contingência", corpo_b, TLeitura::Nota, kB, true, "", true},
      {"nota da chave de contingência, sem ela na linha", corpo_b, TLeitura::Nota, kB, false, "chave do XML " + std::string(kB)},
      // The protocol's shapes the SEFAZ paths refuse.
      {"protocolo de outra chave", proc(corpo, Protocolo(Chave(kB))), TLeitura::Recusada, kA, false,
       "chave do XML " + std::string(kA) + ", protocolo da chave " + kB},
      {"infProt que nomeia A e depois B", proc(corpo, Protocolo(Chave(kA) + Chave(kB))), TLeitura::Recusada, kA, false,
       "protocolo com mais de uma chave (chNFe), uma delas " + std::string(kB)},
      {"infProt de B dentro do de A",
       proc(corpo, Protocolo(Chave(kA) + "<infProt>" + Chave(kB) + "</infProt>")), TLeitura::Recusada, kA, false,
       "mais de um protocolo (infProt), um deles da chave " + std::string(kB)},
      {"chNFe de B ao lado do infProt",
       proc(corpo, base::ReplaceAll(Protocolo(Chave(kA)), "</infProt>", "</infProt>" + Chave(kB))),
       TLeitura::Recusada, kA, false, kB},
      {"dois infProt", proc(corpo, Protocolo(Chave(kA)) + Protocolo(Chave(kB))), TLeitura::Recusada, kA, false,
       "mais de um protocolo (infProt), um deles da chave " + std::string(kB)},
      {"protocolo sem chave", proc(corpo, Protocolo("")), TLeitura::Recusada, kA, false, "protocolo sem chave"},
      {"duas NFe", "<lote>" + corpo + corpo_b + "</lote>", TLeitura::Recusada, kA, false,
       "mais de uma NF-e (outra da chave " + std::string(kB) + ")"},
      // What a sender cutting the text by its characters would take, and the rule
      // must therefore have read.
      {"NFe de B num comentário", "<lote><!--" + corpo_b + "-->" + corpo + "</lote>", TLeitura::Recusada, kA, false,
       "chave do XML " + std::string(kA) + ", elemento NFe da chave " + kB + " dentro de um comentário"},
      {"protocolo de B numa instrução de processamento",
       proc(corpo, Protocolo(Chave(kA)) + "<?nota " + Protocolo(Chave(kB)) + "?>"), TLeitura::Recusada, kA, false,
       "elemento protNFe da chave " + std::string(kB) + " dentro de uma instrução de processamento"},
      {"infProt de B numa seção CDATA",
       proc(corpo, base::ReplaceAll(Protocolo(Chave(kA)), "<xMotivo>",
                                    "<xMotivo><![CDATA[<infProt>" + Chave(kB) + "</infProt>]]>")),
       TLeitura::Recusada, kA, false, "elemento infProt da chave " + std::string(kB) + " dentro de uma seção CDATA"},
      {"Id sem o prefixo", base::ReplaceAll(nfe, std::string("Id=\"NFe") + kA, std::string("Id=\"") + kA),
       TLeitura::Recusada, "", false, "chave do XML não identificada, NF-e sem a chave no Id do infNFe"},
      // Texts that name no note, or that cannot be read.
      {"sem nota", "<nfeProc/>", TLeitura::SemNota, "", false, "chave do XML não identificada"},
      {"cortada", nfe.substr(0, nfe.size() / 2), TLeitura::Ilegivel, "", false, "XML ilegível (XML incompleto"},
      {"com DOCTYPE", "<!DOCTYPE NFe []>" + corpo, TLeitura::Ilegivel, "", false, "DOCTYPE"},
      {"vazia", "", TLeitura::Ilegivel, "", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(caso.xml);
    EXPECT_EQ(lida.Leitura, caso.leitura) << lida.Descricao();
    EXPECT_EQ(lida.Chave, caso.chave);
    EXPECT_EQ(lida.DaNota(kA, caso.contingencia_b ? kB : ""), caso.da_nota) << lida.Descricao();
    EXPECT_THAT(lida.Descricao(), HasSubstr(caso.descricao));
  }
  // The contingency key counts only when the row has one.
  EXPECT_FALSE(NotaDoDocumento(corpo_b).DaNota(kA, "  "));
}

// The shapes where the rule and the note list could read one text apart, the list's
// table reading the same texts: a name ends where XML ends it, a prefix must be
// declared, the Id's blanks are part of it, a note written with prefixes is not one
// the list reads, and no declared encoding makes a parser read other markup.
TEST(NotaDoDocumento, ReadsEachShapeAsTheNoteListAndAParserDo) {
  for (const formas_de_nota::Forma& forma : formas_de_nota::Formas()) {
    SCOPED_TRACE(forma.nome);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(forma.xml);
    EXPECT_EQ(lida.Leitura, forma.leitura) << lida.Descricao();
    EXPECT_EQ(lida.Chave, forma.chave) << lida.Descricao();
    EXPECT_EQ(lida.DaNota(formas_de_nota::kK), forma.leitura == TLeitura::Nota);
  }
}

// A note whose one element `<a` has n attributes a0 .. a(n-1) and then `resto`.
std::string ComAtributos(int n, const std::string& resto) {
  std::string a = "<a";
  for (int i = 0; i < n; ++i) a += " a" + std::to_string(i) + "=\"1\"";
  return formas_de_nota::NFe(formas_de_nota::kK, a + resto + "/>");
}

// An attribute named twice on one element is malformed wherever it stands among the
// element's attributes, however many of them the rule takes, and the text is unreadable at the
// repeated one; names are compared as written, so one name under two prefixes of the
// same namespace, or two names apart in case, are two attributes. The note list's cut
// reads them alike.
TEST(NotaDoDocumento, RefusesAnAttributeNamedTwiceAmongAsManyAsItTakes) {
  const std::string p = " xmlns:p=\"urn:x\"", q = " xmlns:q=\"urn:x\"";
  const struct Caso {
    const char* nome;
    int n;              // attributes before the last one
    std::string resto;  // the last one(s), the repeated one at their end
    bool repetido;
  } casos[] = {
      {"dois atributos", 1, " a0=\"r\"", true},
      {"o primeiro repetido no fim de 7", 7, " a0=\"r\"", true},
      {"o último repetido no fim de 8", 8, " a7=\"r\"", true},
      {"um do meio repetido no fim de 9", 9, " a4=\"r\"", true},
      {"o primeiro repetido no fim de 250", 250, " a0=\"r\"", true},
      {"o último repetido no fim de 250", 250, " a249=\"r\"", true},
      {"repetido logo depois de 250", 250, " b5=\"1\" b5=\"r\"", true},
      {"256 nomes diferentes", 255, " a255=\"r\"", false},
      {"nomes que só a caixa separa", 250, " A0=\"r\"", false},
      {"um nome começo de outro", 250, " b1000=\"x\" b100=\"r\"", false},
      {"prefixado repetido", 2, p + " p:x=\"1\" p:x=\"r\"", true},
      {"prefixado repetido entre 250", 250, p + " p:x=\"1\" b9=\"1\" p:x=\"r\"", true},
      {"declaração do prefixo repetida", 250, p + " xmlns:p=\"r\"", true},
      {"o mesmo nome com dois prefixos do mesmo namespace", 250, p + q + " p:x=\"1\" q:x=\"r\"", false},
      {"o mesmo nome com e sem prefixo", 250, p + " x=\"1\" p:x=\"r\"", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string xml = ComAtributos(caso.n, caso.resto);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(xml);
    const pcnProcNFe::TNotasDoTexto notas = pcnProcNFe::NotasDoTexto(xml);
    if (caso.repetido) {
      // Where the repeated attribute ends, counting from one.
      const std::string onde = "XML malformado perto do byte " + std::to_string(xml.find(caso.resto) + caso.resto.size() + 1);
      EXPECT_EQ(lida.Leitura, TLeitura::Ilegivel) << lida.Descricao();
      EXPECT_EQ(lida.Motivo, onde);
      EXPECT_EQ(notas.Erro, onde);
      EXPECT_TRUE(notas.Trechos.empty());
    } else {
      EXPECT_EQ(lida.Leitura, TLeitura::Nota) << lida.Descricao();
      EXPECT_EQ(lida.Chave, formas_de_nota::kK);
      EXPECT_EQ(notas.Erro, "");
      EXPECT_EQ(notas.Trechos.size(), 1u);
    }
  }
}

// No document the program reads has an element of more than a handful of attributes,
// namespace declarations included; a parser compares each attribute of an element
// with every one before it. An element of more than 256 is refused, by the rule and
// by the note list's cut alike, with the element named.
TEST(NotaDoDocumento, RefusesAnElementOfMoreAttributesThanAnyDocumentCarries) {
  const auto declaracoes = [](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += " xmlns:p" + std::to_string(i) + "=\"urn:p\"";
    return d;
  };
  using formas_de_nota::kK;
  const struct Caso {
    const char* nome;
    std::string xml;
    std::string recusado;  // the element refused, or empty when the text is read
  } casos[] = {
      {"256 atributos", ComAtributos(256, ""), ""},
      {"257 atributos", ComAtributos(257, ""), "a"},
      {"100000 atributos", ComAtributos(100000, ""), "a"},
      {"257 declarações de prefixo", formas_de_nota::NFe(kK, "<a" + declaracoes(257) + "/>"), "a"},
      {"a NFe com 256 declarações além do seu namespace",
       "<NFe xmlns=\"" + formas_de_nota::kNs + "\"" + declaracoes(256) + "><infNFe Id=\"NFe" + kK + "\"/></NFe>", "NFe"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(caso.xml);
    const pcnProcNFe::TNotasDoTexto notas = pcnProcNFe::NotasDoTexto(caso.xml);
    if (caso.recusado.empty()) {
      EXPECT_EQ(lida.Leitura, TLeitura::Nota) << lida.Descricao();
      EXPECT_EQ(notas.Erro, "");
      EXPECT_EQ(notas.Trechos.size(), 1u);
    } else {
      EXPECT_EQ(lida.Leitura, TLeitura::Ilegivel) << lida.Descricao();
      EXPECT_EQ(lida.Motivo, "XML com mais de 256 atributos no elemento " + caso.recusado);
      EXPECT_EQ(notas.Erro, lida.Motivo);
      EXPECT_TRUE(notas.Trechos.empty());
    }
  }
}

std::string Declaracoes(const char* prefixo, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += " xmlns:" + std::string(prefixo) + std::to_string(i) + "=\"urn:" + prefixo + "\"";
  return d;
}

// A parser looks each prefixed name up through every namespace declaration in scope.
// No document the program reads has more in scope than one element may carry (256),
// counted as written on the element and on the elements around it: past that, the rule
// and the note list's cut refuse the text, naming the element where the count went
// past. Declarations of elements already closed no longer count.
TEST(NotaDoDocumento, RefusesMoreNamespaceDeclarationsInScopeThanOneElementCarries) {
  using formas_de_nota::kK;
  const struct Caso {
    const char* nome;
    std::string miolo;     // inside the note, whose NFe declares the default namespace
    std::string recusado;  // the element refused, or empty when the text is read
  } casos[] = {
      {"256 em escopo", "<a" + Declaracoes("p", 127) + "><b" + Declaracoes("q", 128) + "/></a>", ""},
      {"257 em escopo", "<a" + Declaracoes("p", 128) + "><b" + Declaracoes("q", 128) + "/></a>", "b"},
      {"257 em escopo, um deles sem prefixo",
       "<a" + Declaracoes("p", 127) + " xmlns=\"urn:x\"><b" + Declaracoes("q", 128) + "/></a>", "b"},
      {"257 em escopo, um prefixo declarado de novo",
       "<a" + Declaracoes("p", 128) + "><b" + Declaracoes("p", 128) + "/></a>", "b"},
      {"200 em cada irmão", "<a" + Declaracoes("p", 200) + "/><b" + Declaracoes("q", 200) + "/>", ""},
      {"200 num filho já fechado", "<a><b" + Declaracoes("p", 200) + "/><c" + Declaracoes("q", 200) + "/></a>", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string xml = formas_de_nota::NFe(kK, caso.miolo);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(xml);
    const pcnProcNFe::TNotasDoTexto notas = pcnProcNFe::NotasDoTexto(xml);
    const pcnProcNFe::TLeituraParaParser parser = pcnProcNFe::LeituraParaParser(xml);
    if (caso.recusado.empty()) {
      EXPECT_EQ(lida.Leitura, TLeitura::Nota) << lida.Descricao();
      EXPECT_EQ(notas.Erro, "");
      EXPECT_EQ(parser.Veredito, pcnProcNFe::TLeituraParaParser::TVeredito::Legivel) << parser.Motivo;
    } else {
      EXPECT_EQ(lida.Leitura, TLeitura::Ilegivel) << lida.Descricao();
      EXPECT_EQ(lida.Motivo, "XML com mais de 256 declarações de namespace em escopo no elemento " + caso.recusado);
      EXPECT_EQ(notas.Erro, lida.Motivo);
      EXPECT_EQ(parser.Veredito, pcnProcNFe::TLeituraParaParser::TVeredito::Excede);
      EXPECT_EQ(parser.Motivo, lida.Motivo);
    }
  }
}

// What an XML parser may be given: a text the rule's pass read whole within its
// bounds, without the rule's questions of namespaces (a part cut out of a SOAP answer
// takes its prefixes from the envelope), read by its encoding as a stored text is.
// Past a bound it Excede, saying which; a text the pass cannot read is Ilegivel, also
// when an element the parser would take the square of its attributes to read comes
// after the fault, as the parser reads on past one.
TEST(LeituraParaParser, GivesTheParserOnlyTextsThePassReadWithinTheBounds) {
  using TVeredito = pcnProcNFe::TLeituraParaParser::TVeredito;
  const auto utf16 = [](const std::string& ascii) {
    return testutf16::Bytes(std::u16string(ascii.begin(), ascii.end()), false);
  };
  std::string cem_mil = "<a";
  for (int i = 0; i < 100000; ++i) cem_mil += " a" + std::to_string(i) + "=\"1\"";
  cem_mil += "/>";
  const struct Caso {
    const char* nome;
    std::string xml;
    TVeredito veredito;
    std::string motivo;  // the start of it
  } casos[] = {
      {"resposta cortada do envelope, prefixo declarado nele",
       "<ns2:retConsSitNFe versao=\"4.00\"><ns2:cStat>100</ns2:cStat></ns2:retConsSitNFe>", TVeredito::Legivel, ""},
      {"nome que não é nome qualificado, o parser o diz", "<r><a:b:c/></r>", TVeredito::Legivel, ""},
      {"100.000 atributos", "<r>" + cem_mil + "</r>", TVeredito::Excede,
       "XML com mais de 256 atributos no elemento a"},
      {"100.000 atributos em UTF-16", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>" + cem_mil + "</r>"),
       TVeredito::Excede, "XML com mais de 256 atributos no elemento a"},
      {"257 declarações em escopo", "<r" + Declaracoes("p", 128) + "><b" + Declaracoes("q", 129) + "/></r>",
       TVeredito::Excede, "XML com mais de 256 declarações de namespace em escopo no elemento b"},
      {"referência desconhecida antes de 100.000 atributos", "<r>&x;" + cem_mil + "</r>", TVeredito::Ilegivel,
       "XML malformado"},
      {"marca trocada antes de 100.000 atributos", "<r><b></c>" + cem_mil + "</r>", TVeredito::Ilegivel,
       "XML malformado"},
      {"DOCTYPE", "<!DOCTYPE r><r/>", TVeredito::Ilegivel, nfe_xml::kDocTypeRefused},
      // Past the prolog it declares nothing: the parser stops at it as at any markup.
      {"DOCTYPE dentro da raiz", "<r><!DOCTYPE r></r>", TVeredito::Ilegivel, "XML malformado perto do byte 4"},
      {"DOCTYPE depois da raiz", "<r/><!DOCTYPE r>", TVeredito::Ilegivel, "XML malformado perto do byte 5"},
      // A namespace name as the parser hands it over must be one a kept element can be
      // written back with: no "<" nor "&" (written as they stand, they are no XML), no
      // blank nor line end (read again, they are blanks of another name).
      {"URI com &lt;", "<r><a xmlns:p=\"urn:a&lt;b\"/></r>", TVeredito::Recusado,
       "XML com \"<\" no URI de namespace de xmlns:p"},
      {"URI com &amp;", "<r xmlns=\"urn:a&amp;b\"/>", TVeredito::Recusado, "XML com \"&\" no URI de namespace de xmlns"},
      {"URI com &#9;", "<r xmlns:p=\"urn:a&#9;b\"/>", TVeredito::Recusado,
       "XML com uma tabulação no URI de namespace de xmlns:p"},
      {"URI com &#13;", "<r xmlns:p=\"urn:a&#13;b\"/>", TVeredito::Recusado,
       "XML com um retorno de carro no URI de namespace de xmlns:p"},
      {"URI com &#xA;", "<r xmlns:p=\"urn:a&#xA;b\"/>", TVeredito::Recusado,
       "XML com uma quebra de linha no URI de namespace de xmlns:p"},
      {"URI com uma tabulação como está, um espaço para o parser", "<r xmlns:p=\"urn:a\tb\"/>", TVeredito::Recusado,
       "XML com um espaço no URI de namespace de xmlns:p"},
      {"URI de consulta com &, não como declaração", "<r p=\"urn:a&amp;b\"/>", TVeredito::Legivel, ""},
      {"URI da SEFAZ", "<r xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>",
       TVeredito::Legivel, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(caso.xml);
    EXPECT_EQ(leitura.Veredito, caso.veredito) << leitura.Motivo;
    EXPECT_THAT(leitura.Motivo, ::testing::StartsWith(caso.motivo));
    if (caso.veredito == TVeredito::Legivel) {
      EXPECT_EQ(leitura.Motivo, "");
    }
  }
}

// The parts of an answer where a parser reads them: each element of the names asked for
// directly under the root, with its bytes and the nodes it makes, and what the root
// hands down to it (its declarations and xml: attributes, as written); in a text read
// by its encoding, where they stand in the text read; past the most asked for, one more
// and no other.
TEST(PartesDoTexto, FindsEachPartWhereTheParserReadsIt) {
  using ::testing::ElementsAre;
  const std::string raiz = "<r xmlns=\"urn:n\" versao=\"1\" xml:lang=\"pt\" xmlns:p='urn:p'>";
  const std::string corpo = "<a>1</a><parte x=\"1\"><b/>t<!--c--></parte><c><parte/></c><p:parte/></r>";
  const auto conferir = [&](const pcnProcNFe::TPartesDoTexto& p, std::string_view lido, std::size_t declaracao) {
    ASSERT_EQ(p.Leitura.Veredito, pcnProcNFe::TLeituraParaParser::TVeredito::Legivel) << p.Leitura.Motivo;
    EXPECT_EQ(p.FimDaDeclaracao, declaracao);
    EXPECT_EQ(p.Raiz.Em(lido), "r");
    std::vector<std::string_view> herdado;
    for (const auto& h : p.HerdadoDaRaiz) herdado.push_back(h.Em(lido));
    EXPECT_THAT(herdado, ElementsAre("xmlns=\"urn:n\"", "xml:lang=\"pt\"", "xmlns:p='urn:p'"));
    ASSERT_EQ(p.Partes.size(), 2u);
    EXPECT_EQ(lido.substr(p.Partes[0].Inicio, p.Partes[0].Fim - p.Partes[0].Inicio),
              "<parte x=\"1\"><b/>t<!--c--></parte>");
    EXPECT_EQ(p.Partes[0].Nos, 5u);  // the element, its attribute, b, the text, the comment
    EXPECT_EQ(lido.substr(p.Partes[1].Inicio, p.Partes[1].Fim - p.Partes[1].Inicio), "<p:parte/>");
    EXPECT_EQ(p.Partes[1].Nos, 1u);
    EXPECT_EQ(p.Partes[1].Local.Em(lido), "parte");
  };
  const std::string xml = "<?xml version=\"1.0\"?>" + raiz + corpo;
  const pcnProcNFe::TPartesDoTexto lidas = pcnProcNFe::PartesDoTexto(xml, {"parte"}, 10);
  conferir(lidas, lidas.Lido(xml), 21);
  EXPECT_EQ(lidas.Convertido, "");
  EXPECT_EQ(lidas.Leitura.Nos, 15u);

  const std::string utf16 = testutf16::Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                                                 std::u16string(raiz.begin(), raiz.end()) +
                                                 std::u16string(corpo.begin(), corpo.end()),
                                             false);
  const pcnProcNFe::TPartesDoTexto convertidas = pcnProcNFe::PartesDoTexto(utf16, {"parte"}, 10);
  ASSERT_NE(convertidas.Convertido, "");
  conferir(convertidas, convertidas.Lido(utf16), convertidas.Convertido.find("?>") + 2);

  EXPECT_EQ(pcnProcNFe::PartesDoTexto(xml, {"parte"}, 1).Partes.size(), 2u);
  EXPECT_EQ(pcnProcNFe::PartesDoTexto(xml, {"parte"}, 0).Partes.size(), 1u);
  EXPECT_EQ(pcnProcNFe::PartesDoTexto(xml, {"a", "c"}, 10).Partes.size(), 2u);
  EXPECT_EQ(pcnProcNFe::PartesDoTexto("<r><a xmlns:p=\"urn:&lt;\"/></r>", {"a"}, 10).Leitura.Veredito,
            pcnProcNFe::TLeituraParaParser::TVeredito::Recusado);
}

// A prefix holds on the element that declares it and inside it, and nowhere after it
// closes, whatever number of prefixes the elements declare: one declared again inside
// still holds when the inner declaration closes, one declared empty declares nothing.
TEST(NotaDoDocumento, ReadsAPrefixWhereItIsDeclaredAmongAnyNumber) {
  const struct Caso {
    const char* nome;
    std::string miolo;  // inside the note; <OUTROS> stands for the other declarations
    bool declarado;
  } casos[] = {
      {"no próprio elemento", "<a<OUTROS> xmlns:p=\"urn:p\" p:x=\"1\"/>", true},
      {"no pai", "<a xmlns:p=\"urn:p\"<OUTROS>><b p:x=\"1\"/></a>", true},
      {"num irmão já fechado", "<a xmlns:p=\"urn:p\"<OUTROS>/><b p:x=\"1\"/>", false},
      {"num filho já fechado", "<a<OUTROS>><b xmlns:p=\"urn:p\"/><c p:x=\"1\"/></a>", false},
      {"de novo num filho já fechado", "<a xmlns:p=\"urn:p\"><b<OUTROS> xmlns:p=\"urn:q\"/><c p:x=\"1\"/></a>",
       true},
      {"de novo em dois filhos já fechados",
       "<a xmlns:p=\"urn:p\"><b<OUTROS> xmlns:p=\"urn:q\"/><b xmlns:p=\"urn:r\"/></a><c p:x=\"1\"/>", false},
      {"vazio", "<a<OUTROS> xmlns:p=\"\" p:x=\"1\"/>", false},
      {"no nome do elemento", "<a<OUTROS> xmlns:p=\"urn:p\"><p:b/></a>", true},
  };
  for (const int outros : {0, 1, 250}) {
    std::string declaracoes;
    for (int i = 0; i < outros; ++i) declaracoes += " xmlns:o" + std::to_string(i) + "=\"urn:o\"";
    for (const Caso& caso : casos) {
      SCOPED_TRACE(std::string(caso.nome) + ", com mais " + std::to_string(outros));
      const pcnProcNFe::TNotaDoDocumento lida =
          NotaDoDocumento(formas_de_nota::NFe(formas_de_nota::kK, base::ReplaceAll(caso.miolo, "<OUTROS>", declaracoes)));
      if (caso.declarado) {
        EXPECT_EQ(lida.Leitura, TLeitura::Nota) << lida.Descricao();
      } else {
        EXPECT_EQ(lida.Leitura, TLeitura::Ilegivel);
        EXPECT_THAT(lida.Motivo, HasSubstr("XML com prefixo de namespace não declarado: p (em p:")) << lida.Motivo;
      }
    }
  }
}

// Each answer group speaks of one document however deep the groups nest: the group
// counts what stands inside it, its own and its inner groups' alike, and nothing
// outside it.
TEST(NotaDoDocumento, CountsEachAnswerGroupInsideItHoweverDeep) {
  const std::string k = formas_de_nota::kK;
  const std::string evento = "<infEvento><chNFe>" + k + "</chNFe></infEvento>";
  const auto aninhar = [](int n, const std::string& abre, const std::string& fecha, const std::string& dentro,
                          const std::string& depois = "") {
    std::string texto;
    for (int i = 0; i < n; ++i) texto += abre;
    texto += dentro;
    for (int i = 0; i < n; ++i) texto += fecha + (i == n - 1 ? depois : "");
    return texto;
  };
  const std::string recusado = "retEvento que não é um só infEvento com uma só chNFe";
  const struct Caso {
    const char* nome;
    std::string xml;
    TLeitura leitura;
    std::string motivo;
  } casos[] = {
      {"um grupo", "<r><retEvento>" + evento + "</retEvento></r>", TLeitura::SemNota, ""},
      {"dois grupos lado a lado", "<r><retEvento>" + evento + "</retEvento><retEvento>" + evento + "</retEvento></r>",
       TLeitura::SemNota, ""},
      {"40000 grupos um dentro do outro, um infEvento no mais fundo",
       "<r>" + aninhar(40000, "<retEvento>", "</retEvento>", evento) + "</r>", TLeitura::SemNota, ""},
      {"40000 grupos um dentro do outro, outro infEvento depois de todos",
       "<r>" + aninhar(40000, "<retEvento>", "</retEvento>", evento, "<infEvento/>") + "</r>", TLeitura::SemNota, ""},
      {"o de fora com um segundo infEvento depois dos de dentro",
       "<r><retEvento>" + aninhar(1000, "<retEvento>", "</retEvento>", evento) + "<infEvento/></retEvento></r>",
       TLeitura::Recusada, recusado},
      {"chNFe fora do infEvento no mais fundo",
       "<r>" + aninhar(1000, "<retEvento>", "</retEvento>", "<infEvento><x><chNFe>" + k + "</chNFe></x></infEvento>") +
           "</r>",
       TLeitura::Recusada, recusado},
      {"retCancNFe dentro do retEvento",
       "<r><retEvento>" + evento + "<retCancNFe><infCanc><chNFe>" + k + "</chNFe></infCanc></retCancNFe></retEvento></r>",
       TLeitura::Recusada, recusado},
      {"retEvento dentro do retCancNFe",
       "<r><retCancNFe><infCanc><chNFe>" + k + "</chNFe></infCanc><retEvento>" + evento + "</retEvento></retCancNFe></r>",
       TLeitura::Recusada, "retCancNFe que não é um só infCanc com uma só chNFe"},
      {"protNFe sem infProt dentro de um retEvento",
       "<r><retEvento>" + evento + "<protNFe/></retEvento></r>", TLeitura::Recusada,
       "protNFe que não é um só infProt com uma só chNFe"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(caso.xml);
    EXPECT_EQ(lida.Leitura, caso.leitura) << lida.Descricao();
    EXPECT_EQ(lida.Motivo, caso.motivo);
  }
}

}  // namespace
