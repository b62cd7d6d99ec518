// The DF-e distribution end to end against the fake SEFAZ over TLS: a page by NSU with
// documents of every schema, named and saved; a query by key; an empty page; a page
// with a document that could not be read, which moves on with the others; a processed
// note that is not only its key's; an answer that is not the query's; a refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using dfeteste::MensagemDe;

constexpr const char* kCNPJ = "33657677000156";

class Distribuicao : public dfeteste::NoFake {
 protected:
  TDistribuicaoDFe& Servico() { return t.nfe.WebServices().DistribuicaoDFe(); }

  // A note the fake authorised, for documents that name it.
  std::string Autorizada(int numero) {
    const std::string chave = Carregar(numero);
    fake.RegistrarNota(NFeAssinada(), 100);
    return chave;
  }
  // The infProt element of a protocol.
  static std::string InfProt(const std::string& prot) {
    const std::size_t inicio = prot.find("<infProt");
    return prot.substr(inicio, prot.find("</infProt>") + 10 - inicio);
  }
};

TEST_F(Distribuicao, PaginaComDocumentosDeCadaEsquema) {
  const std::string chave = Autorizada(600);
  const std::vector<Documento> documentos = {
      {fake.ResNFe(chave)}, {fake.ProcNFe(chave)}, {fake.ResEvento(chave)}, {fake.ProcEventoNFe(chave)}};
  Conf().Arquivos().SetSalvar(true);
  for (bool salvarEvento : {false, true}) {
    SCOPED_TRACE(salvarEvento);
    Conf().Arquivos().SetSalvarEvento(salvarEvento);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Distribuicao,
                   "7",
                   {{"ultNSU", "000000000000007"}, {"CNPJ", kCNPJ}, {"cUFAutor", "29"}},
                   {.documentos = documentos, .maxNSU = "000000000000090"}}});
    ASSERT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "7")) << base::Join(log, "\n");
    const TRetDistDFeInt& r = Servico().retDistDFeInt();
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.ultNSU, "000000000000011");
    EXPECT_EQ(r.maxNSU, "000000000000090");
    ASSERT_EQ(r.docZip.Count(), 4);
    // The page the reader read in place goes back to the service: it is not held twice.
    EXPECT_EQ(r.XmlRetorno, "");
    EXPECT_THAT(Servico().RetWS(), HasSubstr("<loteDistDFeInt>"));
    EXPECT_EQ(r.XML.find("<loteDistDFeInt>"), std::string::npos);
    EXPECT_EQ(r.docZip.Items(0)->resDFe.chDFe, chave);
    EXPECT_EQ(r.docZip.Items(1)->schema, TSchemaDFe::schprocNFe);

    // Every document named by what it is, the event ones too; only the notes saved
    // unless events are.
    const std::string evento = r.docZip.Items(3)->procEvento.Id.substr(2);
    ASSERT_EQ(Servico().ListaArqs().size(), 4u);
    EXPECT_THAT(Servico().ListaArqs()[0], EndsWith(chave + "-resNFe.xml"));
    EXPECT_THAT(Servico().ListaArqs()[1], EndsWith(chave + "-nfe.xml"));
    EXPECT_THAT(Servico().ListaArqs()[2], EndsWith("110111" + chave + "01-resEventoNFe.xml"));
    EXPECT_THAT(Servico().ListaArqs()[3], EndsWith(evento + "-procEventoNFe.xml"));
    EXPECT_EQ(Servico().NomeArq(), evento + "-procEventoNFe.xml");
    if (salvarEvento) {
      EXPECT_THAT(Arquivos(), UnorderedElementsAre(chave + "-resNFe.xml", chave + "-nfe.xml",
                                                   "110111" + chave + "01-resEventoNFe.xml",
                                                   evento + "-procEventoNFe.xml"));
      EXPECT_EQ(base::ReadFileBytes(Servico().ListaArqs()[1]), r.docZip.Items(1)->XML);
    } else {
      EXPECT_THAT(Arquivos(), UnorderedElementsAre(chave + "-resNFe.xml", chave + "-nfe.xml"));
    }
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Distribuicao, PorChaveEPaginaVazia) {
  const std::string chave = Autorizada(610);
  fake.Roteiro({{Servico::Distribuicao, chave, {{"chNFe", chave}}, {.documentos = {{fake.ProcNFe(chave)}}}}});
  ASSERT_TRUE(t.nfe.DistribuicaoDFePorChaveNFe(29, kCNPJ, chave));
  ASSERT_EQ(Servico().retDistDFeInt().docZip.Count(), 1);
  EXPECT_EQ(Servico().retDistDFeInt().docZip.Items(0)->resDFe.chDFe, chave);
  EXPECT_EQ(fake.Pedidos(Servico::Distribuicao).back().chave, chave);
  EXPECT_THAT(fake.Pedidos(Servico::Distribuicao).back().envelope,
              HasSubstr("<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
                        "<nfeDadosMsg><distDFeInt"));

  // Nothing after the last NSU: 137, a success with no document.
  ASSERT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "000000000000099"));
  EXPECT_EQ(Servico().retDistDFeInt().cStat, 137);
  EXPECT_THAT(Servico().ListaArqs(), IsEmpty());
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// SEFAZ would send the same page to the same query for ever: a document it cannot
// read does not hold the page back. Its item says which, by NSU, and why.
TEST_F(Distribuicao, PaginaComDocumentoIlegivelSegueComOsLidos) {
  const std::string chave = Autorizada(620);
  fake.Roteiro({{Servico::Distribuicao,
                 "",
                 {},
                 {.documentos = {{fake.ResNFe(chave)}, {"isto não é XML", "resNFe_v1.01.xsd"}, {fake.ProcNFe(chave)}}}}});
  ASSERT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "40")) << base::Join(log, "\n");
  const TRetDistDFeInt& r = Servico().retDistDFeInt();
  ASSERT_EQ(r.docZip.Count(), 3);
  EXPECT_FALSE(r.docZip.Items(0)->Ilegivel());
  EXPECT_TRUE(r.docZip.Items(1)->Ilegivel());
  EXPECT_EQ(r.docZip.Items(1)->NSU, "000000000000042");
  EXPECT_FALSE(r.docZip.Items(1)->Erro.empty());
  EXPECT_FALSE(r.docZip.Items(2)->Ilegivel());
  EXPECT_EQ(r.ultNSU, "000000000000043");
  // The documents that were read are named.
  EXPECT_EQ(Servico().ListaArqs().size(), 2u);
}

// A processed note whose protocol is not one infProt naming that note alone would be
// summarised from the first protocol, another note's or not: the document is not
// read. Its item says which, by NSU, and why; the page goes on with the others, and
// the note's genuine nfeProc is read.
TEST_F(Distribuicao, DocumentoComProtocoloDeOutraNotaNaoELido) {
  const std::string outra = Autorizada(641);
  const std::string chave = Autorizada(640);
  const std::string proc = fake.ProcNFe(chave);
  const std::string prot = fake.ProtNFe(outra);
  const std::string infOutra = InfProt(prot);
  const std::vector<std::string> adulterados = {
      base::ReplaceAll(proc, "</infProt>", "</infProt>" + infOutra),
      base::ReplaceAll(proc, "</infProt>", "<adicional>" + infOutra + "</adicional></infProt>"),
      base::ReplaceAll(proc, "<chNFe>" + chave + "</chNFe>", "<chNFe>" + chave + "</chNFe><chNFe>" + outra + "</chNFe>"),
      base::ReplaceAll(proc, "</protNFe>", "</protNFe>" + prot),
  };
  std::vector<Documento> documentos;
  for (const std::string& xml : adulterados) {
    ASSERT_NE(xml, proc);
    documentos.push_back({xml});
  }
  documentos.push_back({proc});
  Conf().Arquivos().SetSalvar(true);
  fake.Roteiro({{Servico::Distribuicao, "", {}, {.documentos = documentos}}});
  ASSERT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "60")) << base::Join(log, "\n");
  const TRetDistDFeInt& r = Servico().retDistDFeInt();
  ASSERT_EQ(r.docZip.Count(), 5);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TdocZipCollectionItem& item = *r.docZip.Items(i);
    EXPECT_TRUE(item.Ilegivel());
    EXPECT_EQ(item.NSU, "0000000000000" + std::to_string(61 + i));
    EXPECT_THAT(item.Erro, HasSubstr("nfeProc da chave " + chave + " com protocolo que não é um só infProt"));
    EXPECT_EQ(item.resDFe.nProt, "");
  }
  EXPECT_FALSE(r.docZip.Items(4)->Ilegivel());
  EXPECT_EQ(r.docZip.Items(4)->resDFe.chDFe, chave);
  EXPECT_EQ(r.docZip.Items(4)->resDFe.cSitDFe, TSituacaoDFe::snAutorizado);
  EXPECT_THAT(Arquivos(), ElementsAre(chave + "-nfe.xml"));
  EXPECT_EQ(base::ReadFileBytes(Servico().ListaArqs().at(0)), r.docZip.Items(4)->XML);
}

// What only a reader of the document's characters sees is read too: a processed note
// holding another note's protocol in a comment, a processing instruction or a CDATA
// section is not the note of its key. Asked for by key, the document is not read: its
// item says why, nothing is named or saved, and the key's genuine nfeProc is read.
TEST_F(Distribuicao, DocumentoComOutraNotaEscondidaNaoELido) {
  const std::string outra = Autorizada(651);
  const std::string chave = Autorizada(650);
  const std::string proc = fake.ProcNFe(chave);
  const std::string prot = fake.ProtNFe(outra);
  const std::string infOutra = InfProt(prot);
  const struct {
    const char* nome;
    std::string xml;
    std::string motivo;
  } casos[] = {
      {"comentário", base::ReplaceAll(proc, "</infProt>", "</infProt><!--" + infOutra + "-->"),
       "elemento infProt da chave " + outra + " dentro de um comentário"},
      {"instrução de processamento", base::ReplaceAll(proc, "</protNFe>", "</protNFe><?protocolo " + prot + "?>"),
       "elemento protNFe da chave " + outra + " dentro de uma instrução de processamento"},
      {"seção CDATA", base::ReplaceAll(proc, "</xMotivo>", "<![CDATA[<chNFe>" + outra + "</chNFe>]]></xMotivo>"),
       "elemento chNFe da chave " + outra + " dentro de uma seção CDATA"},
  };
  Conf().Arquivos().SetSalvar(true);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_NE(caso.xml, proc);
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Distribuicao, chave, {}, {.documentos = {{.xml = caso.xml, .nsu = "000000000000065"}}}}});
    ASSERT_TRUE(t.nfe.DistribuicaoDFePorChaveNFe(29, kCNPJ, chave)) << base::Join(log, "\n");
    const TRetDistDFeInt& r = Servico().retDistDFeInt();
    ASSERT_EQ(r.docZip.Count(), 1);
    const TdocZipCollectionItem& item = *r.docZip.Items(0);
    EXPECT_TRUE(item.Ilegivel());
    EXPECT_EQ(item.NSU, "000000000000065");
    EXPECT_THAT(item.Erro, HasSubstr("nfeProc da chave " + chave + " que não é só a NF-e dessa chave"));
    EXPECT_THAT(item.Erro, HasSubstr(caso.motivo));
    EXPECT_EQ(item.XML, "");
    EXPECT_EQ(item.resDFe.chDFe, "");
    EXPECT_THAT(Servico().ListaArqs(), IsEmpty());
    EXPECT_THAT(Arquivos(), IsEmpty());
  }
  fake.LimparRoteiro();
  fake.Roteiro({{Servico::Distribuicao, chave, {}, {.documentos = {{.xml = proc}}}}});
  ASSERT_TRUE(t.nfe.DistribuicaoDFePorChaveNFe(29, kCNPJ, chave));
  const TdocZipCollectionItem& genuino = *Servico().retDistDFeInt().docZip.Items(0);
  EXPECT_FALSE(genuino.Ilegivel()) << genuino.Erro;
  EXPECT_EQ(genuino.resDFe.chDFe, chave);
  EXPECT_THAT(Arquivos(), ElementsAre(chave + "-nfe.xml"));
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

// The answer is the query's or none: a page that goes back before the NSU asked for,
// or a query by key answered with another key's document, is refused before anything
// of it is named or saved.
TEST_F(Distribuicao, RespostaQueNaoEDaConsultaERecusada) {
  const std::string outra = Autorizada(631);
  const std::string chave = Autorizada(630);
  Conf().Arquivos().SetSalvar(true);
  fake.Roteiro({{Servico::Distribuicao, "50", {}, {.cStat = 137, .ultNSU = "000000000000030",
                                                   .maxNSU = "000000000000090"}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "50"); }),
            "Resposta da distribuição com ultNSU 000000000000030 anterior ao pedido (50).");

  fake.Roteiro({{Servico::Distribuicao, chave, {},
                 {.documentos = {{.xml = fake.ProcNFe(outra), .nsu = "000000000000077"}}}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorChaveNFe(29, kCNPJ, chave); }),
            "Resposta da distribuição com documento da chave " + outra + " (NSU 000000000000077) para a chave "
            "consultada " + chave + ".");
  EXPECT_THAT(Servico().ListaArqs(), IsEmpty());
  EXPECT_THAT(Arquivos(), IsEmpty());

  // The page from the very NSU asked for, and the key's own document, are taken.
  fake.LimparRoteiro();
  fake.Roteiro({{Servico::Distribuicao, "50", {}, {.cStat = 137, .ultNSU = "000000000000050",
                                                   .maxNSU = "000000000000050"}}});
  EXPECT_TRUE(t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "50"));
  fake.Roteiro({{Servico::Distribuicao, chave, {}, {.documentos = {{.xml = fake.ProcNFe(chave)}}}}});
  EXPECT_TRUE(t.nfe.DistribuicaoDFePorChaveNFe(29, kCNPJ, chave));
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Distribuicao, RecusaFalhaComOMotivo) {
  fake.Roteiro({{Servico::Distribuicao, "", {}, {.cStat = 656}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.DistribuicaoDFePorUltNSU(29, kCNPJ, "0"); }), "Rejeição: Consumo Indevido");
  EXPECT_EQ(Servico().retDistDFeInt().cStat, 656);
}

}  // namespace
