// The one rule of whose note a document is, which the contingency, both imports, the
// export and nfe_xml verify follow: its cases, and the shapes it shares with the note
// list's table.
#include "nfe/proc/nota_do_documento.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "support/formas_de_nota.h"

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

}  // namespace
