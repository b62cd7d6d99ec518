// The invalidation of a numbering range end to end against the fake SEFAZ over TLS:
// the signed request that the fake verifies, the ProcInutNFe of an accepted range and
// of a range invalidated before (563), its file and where it goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::MensagemDe;

class Inutilizacao : public dfeteste::NoFake {
 protected:
  TNFeInutilizacao& Servico() { return t.nfe.WebServices().Inutilizacao(); }
};

TEST_F(Inutilizacao, FaixaAceitaEDepoisRepetida) {
  Salvar();
  const std::string justificativa = "Numeração pulada por falha no sistema";
  ASSERT_TRUE(t.nfe.Inutilizar("33.657.677/0001-56", justificativa, 24, 1, 10, 12)) << base::Join(log, "\n");
  TNFeInutilizacao& s = Servico();
  EXPECT_EQ(s.cStat(), 102);
  EXPECT_EQ(s.xMotivo(), "Inutilização de número homologado");
  EXPECT_EQ(s.Protocolo().size(), 15u);
  // "ID" + state, year, CNPJ, model, series and range.
  EXPECT_EQ(s.ID(), "ID29243365767700015665001000000010000000012");

  // The request as the fake received it: signed by the shop, its signature verified.
  EXPECT_THAT(fake.Falhas(), IsEmpty());
  const auto pedidos = fake.Pedidos(Servico::Inutilizacao);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].chave, "29243365767700015665001000000010000000012");
  EXPECT_THAT(pedidos[0].mensagem, HasSubstr("<xJust>" + justificativa + "</xJust>"));
  EXPECT_THAT(pedidos[0].envelope, StartsWith("<soap12:Envelope"));

  // The processed document: the signed request and the answer, valid and verifiable,
  // written under the ID's digits.
  const std::string& proc = s.XML_ProcInutNFe();
  EXPECT_THAT(proc, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"4.00\" xmlns="));
  EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procInutNFe_v4.00.xsd"), IsEmpty());
  const auto xmlsec1 = Xmlsec1(proc, "infInut");
  EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  EXPECT_THAT(s.NomeArquivo(), EndsWith("29243365767700015665001000000010000000012-procInutNFe.xml"));
  EXPECT_EQ(base::ReadFileBytes(s.NomeArquivo()), proc);

  // The same range again: refused with the reason, the document kept all the same.
  std::filesystem::remove(s.NomeArquivo());
  EXPECT_EQ(MensagemDe([&] { t.nfe.Inutilizar("33657677000156", justificativa, 24, 1, 10, 12); }),
            "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização");
  EXPECT_EQ(s.cStat(), 563);
  EXPECT_THAT(s.XML_ProcInutNFe(), HasSubstr("<cStat>563</cStat>"));
  EXPECT_EQ(base::ReadFileBytes(s.NomeArquivo()), s.XML_ProcInutNFe());
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Inutilizacao, SemSalvarONomeECalculadoENadaEGravado) {
  ASSERT_TRUE(t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 24, 1, 20, 20));
  EXPECT_THAT(Servico().NomeArquivo(), EndsWith("-procInutNFe.xml"));
  EXPECT_FALSE(std::filesystem::exists(Servico().NomeArquivo()));
  EXPECT_THAT(Arquivos(), IsEmpty());
}

// Another range's infInut in a comment or a processing instruction of SEFAZ's answer
// is read by nothing: the range is homologated by the answer's own infInut, and the
// ProcInutNFe kept, in memory and in its file, holds that alone. In a CDATA section it
// would be kept as text no check read: the answer is refused, naming it, and nothing
// is written.
TEST_F(Inutilizacao, FaixaEscondidaNaRespostaNaoEGuardada) {
  Salvar();
  const auto infInut = [](const std::string& inicio, const std::string& fim, const std::string& protocolo) {
    return "<infInut Id=\"ID" + protocolo +
           "\"><tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><cStat>102</cStat><xMotivo>Inutilização de número "
           "homologado</xMotivo><cUF>29</cUF><ano>24</ano><CNPJ>33657677000156</CNPJ><mod>65</mod><serie>1</serie>"
           "<nNFIni>" + inicio + "</nNFIni><nNFFin>" + fim + "</nNFFin><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>"
           "<nProt>" + protocolo + "</nProt></infInut>";
  };
  const std::string nossa = infInut("30", "31", "129240000000030");
  const std::string outra = infInut("40", "49", "129240000000099");
  const auto inutilizar = [&](const std::string& escondida) {
    fake.LimparRoteiro();
    fake.Roteiro({{Servico::Inutilizacao, "", {}, {.mensagem = "<retInutNFe xmlns=\"" + std::string(kNamespaceNFe) +
                                                               "\" versao=\"4.00\">" + nossa + escondida +
                                                               "</retInutNFe>"}}});
    return t.nfe.Inutilizar("33657677000156", "Numeração pulada por falha no sistema", 24, 1, 30, 31);
  };
  for (const std::string& escondida : {"<!--" + outra + "-->", "<?faixa " + outra + "?>"}) {
    SCOPED_TRACE(escondida.substr(0, 10));
    ASSERT_TRUE(inutilizar(escondida)) << base::Join(log, "\n");
    EXPECT_EQ(Servico().Protocolo(), "129240000000030");
    const std::string& proc = Servico().XML_ProcInutNFe();
    EXPECT_THAT(proc, HasSubstr("<nProt>129240000000030</nProt>"));
    EXPECT_THAT(proc, Not(HasSubstr("129240000000099")));
    EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procInutNFe_v4.00.xsd"), IsEmpty());
    EXPECT_EQ(base::ReadFileBytes(Servico().NomeArquivo()), proc);
    std::filesystem::remove(Servico().NomeArquivo());
  }
  EXPECT_THAT(MensagemDe([&] { inutilizar("<![CDATA[" + outra + "]]>"); }),
              HasSubstr("Resposta da inutilização com texto fora dos seus campos, que nenhuma conferência lê: "
                        "\"<infInut Id=\"ID129240000000099\">"));
  EXPECT_EQ(Servico().XML_ProcInutNFe(), "");
  EXPECT_THAT(Arquivos(), IsEmpty());
}

}  // namespace
