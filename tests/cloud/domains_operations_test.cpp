// Every operation of the product, report, MD-e, NFS-e, account, NF-e, PAF and
// EFD-Reinf clients against the fake service: verb, path, query, headers, body and
// the environment flag each request reads.
#include <algorithm>
#include <filesystem>

#include "base/files.h"
#include "base/system.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/mde.h"
#include "cloud/clients/nfe.h"
#include "cloud/clients/nfse.h"
#include "cloud/clients/paf.h"
#include "cloud/clients/produto.h"
#include "cloud/clients/reinf.h"
#include "cloud/clients/report.h"
#include "cloud/support/cloud_fixture.h"
#include "cloud/support/operation_table.h"
#include "support/pasta_temporaria.h"

namespace {

// Access keys whose characters 21-22 name the model.
const std::string kChave55 = "35240112345678000190" "55" "0010000000011000000010";
// The two keys differ only in those two digits, 55 and 65. That difference is what routes
// Produto.ConsultarChave to the NF-e or the NFC-e client.
const std::string kChave65 = "35240112345678000190" "65" "0010000000011000000010";

// Path prefixes per client. Every company-scoped path carries emp-1, the company each request in
// these tables is made for.
constexpr const char* kNFe = "/nfe/v1/empresa/emp-1/nfe";
// NF-e accounts and series hang off the same company prefix as NF-e notes.
constexpr const char* kNFeConta = "/nfe/v1/empresa/emp-1/conta";
constexpr const char* kNFeSerie = "/nfe/v1/empresa/emp-1/serie";
constexpr const char* kNFCe = "/nfce/v1/empresa/emp-1/nfce";
// MD-e keeps distribution queries, received notes and processes under separate prefixes.
constexpr const char* kDistribuicao = "/mde/v1/empresa/emp-1/distribuicaoDFe";
constexpr const char* kMDeNota = "/mde/v1/empresa/emp-1/notaEletronica";
constexpr const char* kProcesso = "/mde/v1/empresa/emp-1/processo";
// NFS-e notes are addressed under rps, while their series sit beside them.
constexpr const char* kRps = "/nfse/v1/empresa/emp-1/rps";
constexpr const char* kNFSeSerie = "/nfse/v1/empresa/emp-1/serie";
// Accounts live under velmora_brasil rather than under any note model. NFe.Conta uses its own
// prefix, kNFeConta.
constexpr const char* kConta = "/velmora_brasil/v1/empresa/emp-1/conta";
// The PAF and EFD-Reinf prefixes end at the company, and each row appends its resource.
constexpr const char* kPAF = "/paf/v1/empresa/emp-1";
constexpr const char* kReinf = "/reinf/v1/empresa/emp-1";
// A canned note reply reused by many rows. It carries no modelo, so any modelo a row asserts from
// it is set by the client, not read from the service.
constexpr const char* kNotaJson = R"({"chaveEletronica":"K1","situacao":"snAutorizada","protocolo":"P1"})";

// Builds a date with no time part. The tables write such dates as yyyy-mm-dd.
base::TDateTime D(int y, int m, int d) { return base::EncodeDate(y, m, d); }

// Each test runs its table against the fake service and client that CloudTest provides, plus a
// temporary folder for calls that save files.
class DomainOperationsTest : public CloudTest {
 protected:
  // A per-test temporary folder named cloud-domain-ops receives the files written by calls given a
  // target path.
  nfce_teste::PastaTemporaria pasta{"cloud-domain-ops"};
  // This member must stay declared after pasta. Members initialize in declaration order, and dir
  // reads pasta's path.
  const std::filesystem::path dir = pasta.Caminho();
};

// Product rows show the key's model digits choosing the client: the same reply yields meNFe for a
// 55 key and meNFCe for a 65 key. The NFC-e DANFE comes from nfce-impressao, with the PDF reply
// held encoded in content. Report rows send unset paths as empty text and cancelado as false. NF-e
// rows call App("erp") once, and later rows still expect that header because the facade is the
// same object. List filters set for NFe.List, by contrast, do not reach NotasComErro.
TEST_F(DomainOperationsTest, ProductReportAndNFeOperations) {
  // NotasComErro asks for a month back from now. With now fixed at 2024-03-31, the start lands on
  // the leap day 2024-02-29 and the end on 2024-03-31. ScopedClock holds the fake clock only for
  // this test.
  base::ScopedClock clock(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 3, 31, 10, 0, 0)));
  // Target of the XmlDestinatario row that takes a path. That row reads the file back to check the
  // XML bytes were written as received.
  const auto saved = dir / "nota.xml";
  // Each row names the operation and runs it on the client, then lists what the fake must see:
  // verb, path, query, the environment flag the request reads, required headers and body. A body
  // with a leading ~ is a fragment, not the whole body. Optional trailing fields give the reply
  // body, its content type, and headers that must be absent. All rows share one client, so state a
  // facade keeps between calls, such as the app header, carries from row to row.
  const std::vector<Operation> operations = {
      // Product facade: each key goes to the client of its model.
      {"Produto.ConsultarChave(55)", [](auto& c) { EXPECT_EQ(c.Produto().NotaFiscal().ConsultarChave(kChave55)->modelo, TDFModeloEmissao::meNFe); },
       "GET", S(kNFe, "/" + kChave55), "", Domain::NFe, {}, "", kNotaJson},
      {"Produto.ConsultarChave(65)", [](auto& c) { EXPECT_EQ(c.Produto().NotaFiscal().ConsultarChave(kChave65)->modelo, TDFModeloEmissao::meNFCe); },
       "GET", S(kNFCe, "/" + kChave65), "", Domain::NFCe, {}, "", kNotaJson},
      {"Produto.Cancelar", [](auto& c) { c.Produto().NotaFiscal().Cancelar(kChave55, "erro"); },
       "DELETE", S(kNFe, "/" + kChave55), "justificativa=erro", Domain::NFe, {}, "", kNotaJson},
      {"Produto.Danfe", [](auto& c) { EXPECT_EQ(c.Produto().NotaFiscal().Danfe(kChave65)->content, "JVBERg=="); },
       "GET", "/nfce-impressao/v1/empresa/emp-1/nfce/" + kChave65, "", Domain::NFCe, {}, "", "%PDF", "application/pdf"},
      {"Produto.XmlDestinatario", [](auto& c) { EXPECT_EQ(c.Produto().NotaFiscal().XmlDestinatario(kChave55)->decode(), "<x/>"); },
       "GET", S(kNFe, "/" + kChave55), "", Domain::NFe, {}, "", "<x/>", "application/xml"},
      {"Produto.XmlDestinatario(saveAs)", [&](auto& c) { c.Produto().NotaFiscal().XmlDestinatario(kChave55, saved); EXPECT_EQ(base::ReadFileBytes(saved), "<x/>"); },
       "GET", S(kNFe, "/" + kChave55), "", Domain::NFe, {}, "", "<x/>", "application/xml"},
      {"Produto.List", [](auto& c) { c.Produto().NotaFiscal().Id("i1").Integrado(true).Devolucao(false).AddSituacao(TDFSituacaoNota::snAutorizada).DataEmissaoInicio(D(2024, 1, 1)).List(false); },
       "GET", kNFe, "dataEmissaoInicio=2024-01-01&_id=i1&integrado=true&devolucao=false&situacao=snAutorizada", Domain::NFe, {}, "", "[]"},
      {"Impressora.ImprimirCupom", [](auto& c) { EXPECT_EQ(c.Produto().Impressora().ImprimirCupom(kChave65), "CUPOM"); },
       "GET", S(kNFCe, "/" + kChave65), "", Domain::NFCe, {}, "", "CUPOM", "text/plain"},
      // Reports: plain requests.
      {"Report.GerarReportNFe", [](auto& c) { c.Report().NFe().PathXml("C:\\xml\\nota.xml").PathReport("nota.pdf").Cancelado(true).GerarReportNFe(); },
       "POST", "/velmora_report/v1/nfe", "", Domain::Plain, {},
       R"({"pathXml":"C:\\xml\\nota.xml","pathReport":"nota.pdf","cancelado":true})"},
      {"Report.GerarReportCCe", [](auto& c) { c.Report().NFe().PathXml("cce.xml").GerarReportCCe(); },
       "POST", "/velmora_report/v1/nfe/cce", "", Domain::Plain, {}, R"({"pathXml":"cce.xml","pathReport":"","cancelado":false})"},
      {"Report.GerarReportNFCe", [](auto& c) { c.Report().NFCe().PathXml("a.xml").GerarReportNFCe(); },
       "POST", "/velmora_report/v1/nfce", "", Domain::Plain, {}, R"({"pathXml":"a.xml","pathReport":"","cancelado":false})"},
      // NF-e notes
      {"NFe.Enviar", [](auto& c) { TVelmoraModeloNotaFiscal n; n.RP = "77"; EXPECT_EQ(c.NFe().NotaFiscal().App("erp").Enviar(n)->modelo, TDFModeloEmissao::meNFe); },
       "POST", kNFe, "", Domain::NFe, {{"app", "erp"}}, "~\"RP\":\"77\"", kNotaJson},
      {"NFe.EnviarCCe", [](auto& c) { EXPECT_EQ(c.NFe().NotaFiscal().EnviarCCe("K1", "troca \"x\"")->chaveEletronica, "K1"); },
       "POST", S(kNFe, "/K1/cce"), "", Domain::NFe, {{"app", "erp"}}, R"({"textoCorrecao": "troca \"x\""})", R"({"sequencial":2})"},
      {"NFe.EnviarDevolucao", [](auto& c) { TVelmoraModeloNotaFiscal n; n.RP = "R9"; c.NFe().NotaFiscal().EnviarDevolucao("K1", "avaria", n); },
       "POST", S(kNFe, "/K1/devolucao"), "", Domain::NFe, {{"app", "erp"}},
       R"(~{"motivo":"avaria","notaFiscal":{"RP":"R9","destinatario":{"indicadorIE":"ieNaoContribuinte"})", kNotaJson},
      {"NFe.Cancelar(sem justificativa)", [](auto& c) { c.NFe().NotaFiscal().Cancelar("K1", ""); },
       "DELETE", S(kNFe, "/K1"), "justificativa=", Domain::NFe, {}, "", kNotaJson},
      {"NFe.ConsultarChaveNFe", [](auto& c) { c.NFe().NotaFiscal().ConsultarChaveNFe("K1"); },
       "GET", S(kNFe, "/K1"), "", Domain::NFe, {}, "", kNotaJson},
      {"NFe.ConsultarPorRP", [](auto& c) { c.NFe().NotaFiscal().ConsultarPorRP("77", "1"); },
       "GET", S(kNFe, "/rp/77/serie/1"), "", Domain::NFe, {}, "", kNotaJson},
      {"NFe.ArquivoEnvLot", [](auto& c) { c.NFe().NotaFiscal().ArquivoEnvLot("77", "1"); },
       "GET", S(kNFe, "/rp/77/serie/1"), "", Domain::NFe, {}, "", "<lote/>", "application/xml"},
      {"NFe.Danfe", [](auto& c) { c.NFe().NotaFiscal().Danfe("K1"); },
       "GET", S(kNFe, "/K1"), "", Domain::NFe, {}, "", "%PDF", "application/pdf"},
      {"NFe.XmlDestinatario", [](auto& c) { c.NFe().NotaFiscal().XmlDestinatario("K1"); },
       "GET", S(kNFe, "/K1"), "", Domain::NFe, {}, "", "<x/>", "application/xml"},
      {"NFe.EnviarEmail", [](auto& c) { c.NFe().NotaFiscal().EnviarEmail("K1"); },
       "POST", S(kNFe, "/email"), "", Domain::NFe, {{"app", "erp"}}, R"(~"numeroNFSe":["K1"],"chaveEletronica":["K1"])"},
      {"NFe.Integrar", [](auto& c) { c.NFe().NotaFiscal().AddChaveEletronica("K1").AddChaveEletronica("K2").Integrar(false); },
       "POST", S(kNFe, "/integracao"), "integrado=false", Domain::NFe, {{"app", "erp"}}, R"(["K1","K2"])"},
      {"NFe.List", [](auto& c) { c.NFe().NotaFiscal().DataCancelamentoFim(D(2024, 2, 2)).Devolucao(true).List(false); },
       "GET", kNFe, "dataCancelamentoFim=2024-02-02&devolucao=true", Domain::NFe, {}, "", "[]"},
      {"NFe.NotasComErro", [](auto& c) { c.NFe().NotaFiscal().NotasComErro(); },
       "GET", kNFe, "situacao=snErro&dataEmissaoInicio=2024-02-29&dataEmissaoFim=2024-03-31", Domain::NFe, {}, "", "[]"},
      // NF-e accounts and series
      {"NFe.Conta.Enviar", [](auto& c) { TVelmoraModeloConta conta; conta.RP = "R1"; c.NFe().Conta().Enviar(conta, true); },
       "POST", kNFeConta, "", Domain::NFe, {{"app", "plugin"}, {"offline", "true"}}, "~\"RP\":\"R1\"", kNotaJson},
      {"NFe.Conta.AtualizarNotaEletronica", [](auto& c) { c.NFe().Conta().AtualizarNotaEletronica(123, "K1"); },
       "POST", S(kNFeConta, "/123/nfe"), "", Domain::NFe, {{"app", "plugin"}}, R"({"numeroEletronico": "K1"})"},
      {"NFe.Serie.Inserir", [](auto& c) { TVelmoraModeloSerie s; s.serie = "2"; c.NFe().Serie().Inserir(s); },
       "POST", kNFeSerie, "", Domain::NFe, {}, R"({"serie":"2","principal":false,"ativo":false})"},
      {"NFe.Serie.Alterar", [](auto& c) { TVelmoraModeloSerie s; s.serie = "2/A"; c.NFe().Serie().Alterar(s); },
       "PUT", S(kNFeSerie, "/2%2FA"), "", Domain::NFe, {}, R"({"serie":"2/A","principal":false,"ativo":false})"},
      {"NFe.Serie.Excluir", [](auto& c) { c.NFe().Serie().Excluir("2"); }, "DELETE", S(kNFeSerie, "/2"), "", Domain::NFe, {}, ""},
      {"NFe.Serie.Buscar", [](auto& c) { c.NFe().Serie().Buscar("2"); }, "GET", S(kNFeSerie, "/2"), "", Domain::NFe, {}, ""},
      {"NFe.Serie.Listar", [](auto& c) { c.NFe().Serie().Listar(); }, "GET", kNFeSerie, "", Domain::NFe, {}, "", "[]"},
      {"NFe.Serie.InutilizarFaixa", [](auto& c) { TVelmoraModeloFaixaInutilizacao f; f.serie = "2"; c.NFe().Serie().InutilizarFaixa(f); },
       "POST", S(kNFeSerie, "/2/inutilizarFaixa"), "", Domain::NFe, {},
       R"({"numeroInicial":0,"numeroFinal":0,"serie":"2","justificativa":""})"},
  };
  // Running the table also checks these details. A serie of 2/A is percent-encoded to 2%2FA in the
  // path, and an empty justificativa still sends justificativa= in the query. EnviarEmail puts the
  // one key in both numeroNFSe and chaveEletronica. NFe.Conta sends app=plugin, plus offline=true
  // when its flag is true. Unset serie fields go out as false and unset range numbers as 0.
  EXPECT_EQ(RunOperationTable(fake, client, operations), 1);
}

// HistoricoDistribuicao keeps the leading blank of " 41" as %20 and sends status -1 as given. Its
// three tipos collapse to two: the repeat is dropped, first-seen order is kept, and they are
// joined with %2C. Integrar likewise drops the second K1. A blank NomeEmitente is left out of the
// List query, and the situation filters map onto devolucaoSituacao and manifestoTipo.
TEST_F(DomainOperationsTest, MDeOperations) {
  // Target of the Downalod row, which writes the zip reply to this file. Download returns the same
  // bytes instead of saving them.
  const auto saved = dir / "lote.zip";
  const std::vector<Operation> operations = {
      {"Distribuicao.ConsultaPorUltimoNSU", [](auto& c) { EXPECT_EQ(c.MDe().Distribuicao().ConsultaPorUltimoNSU()->ultimoNSU, 41); },
       "POST", kDistribuicao, "", Domain::MDe, {}, "", R"({"status":138,"ultimoNSU":41})"},
      {"Distribuicao.ConsultaPorNSUEspecifico", [](auto& c) { c.MDe().Distribuicao().ConsultaPorNSUEspecifico("000000000000041"); },
       "POST", S(kDistribuicao, "/nsu/000000000000041"), "", Domain::MDe, {}, "", kNotaJson},
      {"Distribuicao.ConsultaPorChaveEletronica", [](auto& c) { EXPECT_EQ(c.MDe().Distribuicao().ConsultaPorChaveEletronica("K1")->modelo, TDFModeloEmissao::meNFSe); },
       "POST", S(kDistribuicao, "/notaEletronica/K1"), "", Domain::MDe, {}, "", kNotaJson},
      {"Distribuicao.Ciencia", [](auto& c) { EXPECT_EQ(c.MDe().Distribuicao().Ciencia("K1", "")->modelo, TDFModeloEmissao::meNFe); },
       "POST", S(kDistribuicao, "/notaEletronica/K1/manifesto"), "", Domain::MDe, {},
       R"({"tipo": "smCiencia", "justificativa": ""})", kNotaJson},
      {"Distribuicao.Confirmacao", [](auto& c) { c.MDe().Distribuicao().Confirmacao("K1", "ok"); },
       "POST", S(kDistribuicao, "/notaEletronica/K1/manifesto"), "", Domain::MDe, {},
       R"({"tipo": "smConfirmacao", "justificativa": "ok"})", kNotaJson},
      {"Distribuicao.Desconhecimento", [](auto& c) { c.MDe().Distribuicao().Desconhecimento("K1", "nota \"alheia\"\n"); },
       "POST", S(kDistribuicao, "/notaEletronica/K1/manifesto"), "", Domain::MDe, {},
       R"({"tipo": "smDesconhecimento", "justificativa": "nota \"alheia\"\n"})", kNotaJson},
      {"Distribuicao.OperacaoNaoRealizada", [](auto& c) { c.MDe().Distribuicao().OperacaoNaoRealizada("K1", "x"); },
       "POST", S(kDistribuicao, "/notaEletronica/K1/manifesto"), "", Domain::MDe, {},
       R"({"tipo": "smOperacaoNaoRealizada", "justificativa": "x"})", kNotaJson},
      {"HistoricoConsulta.ControleConsultaDistribuicao", [](auto& c) { c.MDe().HistoricoConsulta().ControleConsultaDistribuicao(); },
       "GET", "/mde/v1/empresa/emp-1/controleConsultaDistribuicao", "", Domain::MDe, {}, ""},
      {"HistoricoConsulta.HistoricoDistribuicao", [](auto& c) { c.MDe().HistoricoConsulta().DataInicio(D(2024, 1, 1)).DataFim(D(2024, 1, 31)).Valor(" 41").Status(-1).AddTipo(TDFTipoConsultaDistribuicao::tcdNSUEspecifico).AddTipo(TDFTipoConsultaDistribuicao::tcdUltimoNSU).AddTipo(TDFTipoConsultaDistribuicao::tcdNSUEspecifico).HistoricoDistribuicao(); },
       "GET", "/mde/v1/empresa/emp-1/historicoDistribuicao",
       "dataInicio=2024-01-01&dataFim=2024-01-31&valorConsultado=%2041&status=-1&tipo=tcdNSUEspecifico%2CtcdUltimoNSU", Domain::MDe, {}, "", "[]"},
      {"Anexo.Inserir", [](auto& c) { TVelmoraModeloAnexo a; a.descricao = "foto"; c.MDe().NotaEletronicaAnexo().Inserir("K1", 2, a); EXPECT_EQ(a._id, "A1"); },
       "POST", S(kMDeNota, "/K1/itemNotaFiscal/2/anexo"), "", Domain::MDe, {}, R"({"descricao":"foto"})", R"({"_id":"A1"})"},
      {"Anexo.Alterar", [](auto& c) { TVelmoraModeloAnexo a; a._id = "A1"; a.formato = "png"; c.MDe().NotaEletronicaAnexo().Alterar("K1", 2, a); },
       "PUT", S(kMDeNota, "/K1/itemNotaFiscal/2/anexo/A1"), "", Domain::MDe, {}, R"({"_id":"A1","formato":"png"})"},
      {"Anexo.Excluir", [](auto& c) { c.MDe().NotaEletronicaAnexo().Excluir("K1", 2, "A1"); },
       "DELETE", S(kMDeNota, "/K1/itemNotaFiscal/2/anexo/A1"), "", Domain::MDe, {}, ""},
      {"Anexo.Consultar", [](auto& c) { EXPECT_EQ(c.MDe().NotaEletronicaAnexo().Consultar("K1", 2, "A1")->content64, "UE5H"); },
       "GET", S(kMDeNota, "/K1/itemNotaFiscal/2/anexo/A1"), "", Domain::MDe, {}, "", R"({"content64":"UE5H"})"},
      {"Processo.Listar", [](auto& c) { c.MDe().Processo().Listar(D(2024, 1, 1), 0); },
       "GET", kProcesso, "dataInicio=2024-01-01", Domain::MDe, {}, "", "[]"},
      {"Processo.Consultar", [](auto& c) { c.MDe().Processo().Consultar("P1"); }, "GET", S(kProcesso, "/P1"), "", Domain::MDe, {}, ""},
      {"Processo.Download", [](auto& c) { EXPECT_EQ(c.MDe().Processo().Download("P1"), "PK\x03\x04"); },
       "GET", S(kProcesso, "/P1"), "", Domain::MDe, {}, "", "PK\x03\x04", "application/zip"},
      {"Processo.Downalod", [&](auto& c) { c.MDe().Processo().Downalod("P1", saved); EXPECT_EQ(base::ReadFileBytes(saved), "PK\x03\x04"); },
       "GET", S(kProcesso, "/P1"), "", Domain::MDe, {}, "", "PK\x03\x04", "application/zip"},
      {"Processo.GerarProcesso", [](auto& c) { TVelmoraModeloProcesso p; p.tipo = TDFProcessoTipo::ptEnvioEmail; p.emailNotificacao = "a@b"; c.MDe().Processo().GerarProcesso(p, true); },
       "POST", kProcesso, "", Domain::NFSe, {{"reprocessar", "true"}},
       R"({"tipo":"ptEnvioEmail","situacao":"psEmAberto","emailNotificacao":"a@b"})"},
      {"Processo.GerarLoteXML", [](auto& c) { c.MDe().Processo().GerarLoteXML(D(2024, 1, 1), D(2024, 1, 31), false); },
       "POST", kProcesso, "", Domain::NFSe, {},
       R"({"tipo":"ptDownloadXML","situacao":"psEmAberto","dataInicio":"2024-01-01","dataFim":"2024-01-31"})", "{}",
       "application/json", {"reprocessar"}},
      // Received notes
      {"NotaEletronica.List", [](auto& c) { c.MDe().NotaEletronica().DataEmissaoInicio(D(2024, 1, 1)).DataDevolucaoFim(D(2024, 2, 1)).NomeEmitente("  ").NumeroDocumentoEmitente("123").Integrado(false).AddSituacao(TDFSituacaoNota::snAutorizada).AddSituacaoDevolucao(TDFSituacaoDevolucao::sdRegistrado).AddSituacaoManifesto(TDFSituacaoManifesto::smCiencia).List(); },
       "GET", kMDeNota,
       "dataEmissaoInicio=2024-01-01&dataDevolucaoFim=2024-02-01&numeroDocumentoEmitente=123&integrado=false&"
       "situacao=snAutorizada&devolucaoSituacao=sdRegistrado&manifestoTipo=smCiencia", Domain::MDe, {}, "", "[]"},
      {"NotaEletronica.Consultar", [](auto& c) { c.MDe().NotaEletronica().Consultar("K1"); },
       "GET", S(kMDeNota, "/K1"), "", Domain::MDe, {}, "", kNotaJson},
      {"NotaEletronica.NotaFiscal", [](auto& c) { EXPECT_EQ(c.MDe().NotaEletronica().NotaFiscal("K1")->chaveEletronica, "K1"); },
       "GET", S(kMDeNota, "/K1/notaFiscal"), "", Domain::MDe, {}, "", R"({"RP":"9"})"},
      {"NotaEletronica.PDF", [](auto& c) { c.MDe().NotaEletronica().PDF("K1"); },
       "GET", S(kMDeNota, "/K1"), "", Domain::MDe, {}, "", "%PDF", "application/pdf"},
      {"NotaEletronica.XmlDestinatario", [](auto& c) { c.MDe().NotaEletronica().XmlDestinatario("K1"); },
       "GET", S(kMDeNota, "/K1"), "", Domain::MDe, {}, "", "<x/>", "application/xml"},
      {"NotaEletronica.XMLContent", [](auto& c) { EXPECT_EQ(c.MDe().NotaEletronica().XMLContent("K1"), "<a><b/></a>"); },
       "GET", S(kMDeNota, "/K1"), "", Domain::MDe, {}, "", "<a>\r\n<b/></a>", "application/xml"},
      {"NotaEletronica.Conferencia", [](auto& c) { TVelmoraModeloNotaEletronicaConferencia conf; conf.chaveEletronica = "K1"; conf.observacao = "avaria na caixa ç"; conf.AddItem(1, base::Currency::Parse("2.5"), "UN", D(2024, 12, 31), ""); c.MDe().NotaEletronica().Conferencia(conf); },
       "POST", S(kMDeNota, "/K1/conferencia"), "", Domain::MDe, {},
       R"({"conferido":false,"chaveEletronica":"K1","observacao":"avaria na caixa \u00e7","status":"scEmAberto",)"
       R"("itens":[{"conferido":false,"numeroItem":1,"quantidadeConferida":2.5,"unidadeConferida":"UN","dataValidade":"2024-12-31"}]})"},
      {"NotaEletronica.AtualizarStatusConferencia", [](auto& c) { c.MDe().NotaEletronica().AtualizarStatusConferencia("K1", TDFStatusConferencia::scAprovado, "conferência ok"); },
       "PATCH", S(kMDeNota, "/K1/conferencia/status"), "", Domain::MDe, {},
       R"({"observacao":"confer\u00eancia ok","status":"scAprovado"})"},
      {"NotaEletronica.PedidoDevolucao", [](auto& c) { c.MDe().NotaEletronica().PedidoDevolucao("K1"); },
       "POST", S(kMDeNota, "/K1/devolucaoPedido"), "", Domain::MDe, {}, "", kNotaJson},
      {"NotaEletronica.Integrar", [](auto& c) { c.MDe().NotaEletronica().App("erp").AddChaveEletronica("K1").AddChaveEletronica("K2").AddChaveEletronica("K1").Integrar(true); },
       "PATCH", S(kMDeNota, "/integrado"), "", Domain::MDe, {{"app", "erp"}},
       R"({"integrado":true,"chavesEletronicas":["K1","K2"]})"},
  };
  // The four manifest rows share one path and differ only in tipo. The Desconhecimento text shows
  // the quote and the newline escaped inside justificativa. Processo.Listar with a zero end date
  // sends dataInicio alone. GerarLoteXML with false sends no reprocessar header, while
  // GerarProcesso with true sends reprocessar=true.
  EXPECT_EQ(RunOperationTable(fake, client, operations), 1);
}

TEST_F(DomainOperationsTest, NFSeAndAccountOperations) {
  // The AddConta list is emptied by each call that sends it: EmitirNFCe after Emitir sends only
  // 11, and adding 10 twice sends it once. EmitirNFe appends its own argument after the added 1.
  // Find with text sends tipoId=_id, while Find with a number sends no tipoId. Integrar by ids
  // sends bare numbers, whereas Integrar by series and RP sends objects with tipoId=RPSerie.
  // Bloquear moves action into the query beside motivo instead of a header.
  const std::vector<Operation> operations = {
      {"NFSe.AlterarSituacao", [](auto& c) { TVelmoraModeloNFSeNotaEletronicaPatchSituacao p; p.numeroNFSe = "N1"; p.situacao = TDFSituacaoNota::snCancelada; p.justificativaCancelamento = TDFMotivoCancelamento::mcOutros; c.NFSe().NotaEletronica().AlterarSituacao(p); },
       "PATCH", S(kRps, "/N1/situacao"), "", Domain::NFSe, {},
       R"({"numeroNFSe":"N1","situacao":"snCancelada","justificativaCancelamento":"mcOutros"})"},
      {"NFSe.Bloquear(serie, rp)", [](auto& c) { c.NFSe().NotaEletronica().Bloquear("S 1", "R1"); },
       "DELETE", S(kRps, "/serie/S%201/rp/R1"), "", Domain::NFSe, {}, "", "{}", "application/json", {"action"}},
      {"NFSe.Bloquear(numero)", [](auto& c) { c.NFSe().NotaEletronica().Bloquear("N1"); },
       "DELETE", S(kRps, "/N1"), "", Domain::NFSe, {{"action", "bloquear"}}, ""},
      {"NFSe.Cancelar", [](auto& c) { EXPECT_EQ(c.NFSe().NotaEletronica().Cancelar("N1", TDFMotivoCancelamento::mcOutros)->situacao, TDFSituacaoNota::snEmCancelamento); },
       "DELETE", S(kRps, "/N1"), "", Domain::NFSe,
       {{"assincrono", "true"}, {"justificativa", "mcOutros"}, {"action", "cancelar"}}, "", R"({"situacao":"snEmCancelamento"})"},
      {"NFSe.DownloadPDF", [](auto& c) { EXPECT_EQ(c.NFSe().NotaEletronica().DownloadPDF("N1")->content, "JVBERg=="); },
       "GET", S(kRps, "/N1"), "", Domain::NFSe, {}, "", "%PDF", "application/pdf"},
      {"NFSe.DownloadXML", [](auto& c) { auto x = c.NFSe().NotaEletronica().DownloadXML("N1"); EXPECT_EQ(x->fileName, "n1.xml"); EXPECT_EQ(x->decode(), "<x/>"); },
       "GET", S(kRps, "/N1"), "", Domain::NFSe, {}, "", R"({"fileName":"n1.xml","content":"PHgvPg=="})", "application/xml"},
      {"NFSe.EnviarEmail", [](auto& c) { c.NFSe().NotaEletronica().EnviarEmail("N1"); },
       "POST", S(kRps, "/email"), "", Domain::NFSe, {}, R"({"enviarPeriodoCompleto":false,"numeroNFSe":["N1"],"chaveEletronica":["N1"]})"},
      {"NFSe.Parametros.Buscar", [](auto& c) { EXPECT_EQ(c.NFSe().Parametros().Buscar()->extras.Count(), 1); },
       "GET", "/velmora_brasil/v1/empresa/emp-1/nfseParametros", "", Domain::NFSe, {}, "", R"({"extras":[{"chave":"a","valor":"1"}]})"},
      {"NFSe.Parametros.Salvar", [](auto& c) { TVelmoraModeloNFSeParametros p; p.codMunicipio = "3550308"; p.emailDestPadrao = "fiscal@loja.com.br ç"; c.NFSe().Parametros().Salvar(p); },
       "POST", "/velmora_brasil/v1/empresa/emp-1/nfseParametros", "", Domain::NFSe, {},
       "{\"codMunicipio\":\"3550308\",\"emailDestPadrao\":\"fiscal@loja.com.br \xC3\xA7\",\"usaDataAtual\":false,"
       "\"notaSequencial\":false,\"deducao\":false,\"possuiRetencao\":false,\"destacaImpFed\":false}"},
      {"NFSe.Serie.Inserir", [](auto& c) { TVelmoraModeloSerie s; s.serie = "1"; c.NFSe().Serie().Inserir(s); },
       "POST", kNFSeSerie, "", Domain::NFSe, {}, R"({"serie":"1","principal":false,"ativo":false})"},
      {"NFSe.Serie.Alterar", [](auto& c) { TVelmoraModeloSerie s; s.serie = "1"; c.NFSe().Serie().Alterar(s); },
       "PUT", S(kNFSeSerie, "/1"), "", Domain::NFSe, {}, R"({"serie":"1","principal":false,"ativo":false})"},
      {"NFSe.Serie.Excluir", [](auto& c) { c.NFSe().Serie().Excluir("1"); }, "DELETE", S(kNFSeSerie, "/1"), "", Domain::NFSe, {}, ""},
      {"NFSe.Serie.Buscar", [](auto& c) { c.NFSe().Serie().Buscar("1"); }, "GET", S(kNFSeSerie, "/1"), "", Domain::NFSe, {}, ""},
      {"NFSe.Serie.Listar", [](auto& c) { c.NFSe().Serie().Listar(); }, "GET", kNFSeSerie, "", Domain::NFSe, {}, "", "[]"},
      {"NFSe.SerieNumeracao.Inserir", [](auto& c) { TVelmoraModeloSerieNumeracao n; n.serieRPS = "1"; n.numeroRPSVelmora = 42; c.NFSe().SerieNumeracao().Inserir(n); },
       "POST", S(kNFSeSerie, "/1/numeracao"), "", Domain::NFSe, {}, R"({"serieRPS":"1","numeroRPSVelmora":42,"bloqueado":false})"},
      {"NFSe.SerieNumeracao.Alterar", [](auto& c) { TVelmoraModeloSerieNumeracao n; n.serieRPS = "1"; n.numeroRPSVelmora = 42; n.bloqueado = true; c.NFSe().SerieNumeracao().Alterar(n); },
       "PUT", S(kNFSeSerie, "/1/numeracao/42"), "", Domain::NFSe, {}, R"({"serieRPS":"1","numeroRPSVelmora":42,"bloqueado":true})"},
      {"NFSe.SerieNumeracao.Excluir", [](auto& c) { c.NFSe().SerieNumeracao().Excluir("1", 42); },
       "DELETE", S(kNFSeSerie, "/1/numeracao/42"), "", Domain::NFSe, {}, ""},
      {"NFSe.SerieNumeracao.Buscar", [](auto& c) { c.NFSe().SerieNumeracao().Buscar("1", 42); },
       "GET", S(kNFSeSerie, "/1/numeracao/42"), "", Domain::NFSe, {}, ""},
      {"NFSe.SerieNumeracao.Listar", [](auto& c) { c.NFSe().SerieNumeracao().Listar("1"); },
       "GET", S(kNFSeSerie, "/1/numeracao"), "", Domain::NFSe, {}, "", "[]"},
      // Accounts
      {"Conta.Incluir", [](auto& c) { TVelmoraModeloConta conta; conta.RP = "R1"; conta.motivoCancelamento = "x"; c.Brasil().Conta().Incluir(conta); },
       "POST", kConta, "", Domain::NFSe, {}, R"(~"ambiente":"taProducao","serie":"","serieFiscal":"","situacaoRP":"srNormal")"},
      {"Conta.Enviar", [](auto& c) { TVelmoraModeloConta conta; c.Brasil().Conta().Enviar(conta); },
       "POST", kConta, "", Domain::NFSe, {}, R"(~"motivoCancelamento":"")"},
      {"Conta.Alterar", [](auto& c) { TVelmoraModeloConta conta; conta.idConta = 12; c.Brasil().Conta().Alterar(conta); },
       "PUT", S(kConta, "/12"), "", Domain::NFSe, {}, R"(~{"idConta":12,)"},
      {"Conta.Find(_id)", [](auto& c) { EXPECT_EQ(c.Brasil().Conta().Find("64ab")->RP, "R1"); },
       "GET", S(kConta, "/64ab"), "", Domain::NFSe, {{"tipoId", "_id"}}, "", R"({"RP":"R1"})"},
      {"Conta.Find(id)", [](auto& c) { c.Brasil().Conta().Find(12.0); },
       "GET", S(kConta, "/12"), "", Domain::NFSe, {}, "", "{}", "application/json", {"tipoId"}},
      {"Conta.Excluir", [](auto& c) { c.Brasil().Conta().Excluir(3); }, "DELETE", S(kConta, "/3"), "", Domain::NFSe, {{"action", "excluir"}}, ""},
      {"Conta.Cancelar", [](auto& c) { c.Brasil().Conta().Cancelar(3); }, "DELETE", S(kConta, "/3"), "", Domain::NFSe, {{"action", "cancelar"}}, ""},
      {"Conta.Bloquear", [](auto& c) { c.Brasil().Conta().Bloquear(3, "sem pagamento"); },
       "DELETE", S(kConta, "/3"), "action=bloquear&motivo=sem%20pagamento", Domain::NFSe, {}, "", "{}", "application/json", {"action"}},
      {"Conta.Emitir", [](auto& c) { c.Brasil().Conta().AddConta(10).AddConta(10).Emitir(10); },
       "POST", S(kConta, "/emissao"), "", Domain::NFSe, {{"modelo", "meNFSe"}}, R"([{"idConta":10}])"},
      {"Conta.EmitirNFCe", [](auto& c) { c.Brasil().Conta().EmitirNFCe(11); },
       "POST", S(kConta, "/emissao"), "", Domain::NFSe, {{"modelo", "meNFCe"}}, R"([{"idConta":11}])"},
      {"Conta.EmitirNFe", [](auto& c) { c.Brasil().Conta().AddConta(1).EmitirNFe(2); },
       "POST", S(kConta, "/emissao"), "", Domain::NFSe, {{"modelo", "meNFe"}}, R"([{"idConta":1},{"idConta":2}])"},
      {"Conta.Integrar(ids)", [](auto& c) { c.Brasil().Conta().AddConta(5).AddConta(7).Integrar(true); },
       "POST", S(kConta, "/integracao"), "integrado=true", Domain::NFSe, {}, "[5,7]", "{}", "application/json", {"tipoId"}},
      {"Conta.Integrar(referencias)", [](auto& c) { c.Brasil().Conta().AddConta("S", "R").Integrar(false); },
       "POST", S(kConta, "/integracao"), "integrado=false", Domain::NFSe, {{"tipoId", "RPSerie"}}, R"([{"serie":"S","RP":"R"}])"},
      {"Conta.List", [](auto& c) { c.Brasil().Conta().DataBloqueioInicio(D(2024, 1, 1)).DataAutorizacaoFim(D(2024, 1, 2)).AddNFSeSituacao(TDFSituacaoNota::snAutorizada).AddNFSeSituacao(TDFSituacaoNota::snCancelada).AddSituacaoRP(TDFSituacaoRP::srBloqueado).Integrado(false)._Id("64ab").List(); },
       "GET", kConta,
       "contaBloqueio_dataBloqueioInicio=2024-01-01&contaNFSe_dataAutorizacaoFinal=2024-01-02&"
       "contaNFSe_situacao=snAutorizada%2CsnCancelada&situacaoRP=srBloqueado&integrado=false&_id=64ab", Domain::NFSe, {}, "", "[]"},
      {"Conta.ListarContasBloqueadas", [](auto& c) { c.Brasil().Conta().ListarContasBloqueadas(D(2024, 1, 1), D(2024, 1, 31)); },
       "GET", kConta, "contaBloqueio_dataBloqueioInicio=2024-01-01&contaBloqueio_dataBloqueioFim=2024-01-31&situacaoRP=srBloqueado",
       Domain::NFSe, {}, "", "[]"},
      {"Conta.ListarContasNFSe", [](auto& c) { c.Brasil().Conta().ListarContasNFSe(D(2024, 1, 1), D(2024, 1, 31)); },
       "GET", kConta, "contaNFSe_dataAutorizacaoInicial=2024-01-01&contaNFSe_dataAutorizacaoFinal=2024-01-31&contaNFSe_situacao=snAutorizada",
       Domain::NFSe, {}, "", "[]"},
      {"Conta.ListarContasNFSeCanceladas", [](auto& c) { c.Brasil().Conta().ListarContasNFSeCanceladas(D(2024, 1, 1), D(2024, 1, 31)); },
       "GET", kConta, "contaNFSe_dataCancelamentoInicial=2024-01-01&contaNFSe_dataCancelamentoFinal=2024-01-31&contaNFSe_situacao=snCancelada",
       Domain::NFSe, {}, "", "[]"},
      {"Conta.List(periodo)", [](auto& c) { c.Brasil().Conta().List(D(2024, 1, 1), D(2024, 1, 31)); },
       "GET", kConta, "dataEmissaoInicio=2024-01-01&dataEmissaoFim=2024-01-31", Domain::NFSe, {}, "", "[]"},
  };
  // Every account row reads the NFS-e flag. Incluir shows the defaults ambiente taProducao and
  // situacaoRP srNormal. List filters use contaBloqueio_ and contaNFSe_ prefixes and join
  // situations with %2C. The fixed-filter listings add their situation to the dates, so
  // ListarContasNFSeCanceladas adds contaNFSe_situacao=snCancelada.
  EXPECT_EQ(RunOperationTable(fake, client, operations), 1);
}

// A zero date is handled differently per call. DAVD2.Listar with end 0 repeats the start,
// 2024-01-05, as both bounds. EstoqueE2.Buscar with 0 and TotalizacaoArquivoZ9.Buscar with no
// dates write the zero day as 1899-12-30. NumeroNota(0) and MeioPagamento(fpNull) drop their
// parameter. DAVD2.Salvar writes an unset dataDAV as empty text, and Arquivo.Listar sends only the
// date part of 2024-01-01 15:00.
TEST_F(DomainOperationsTest, PAFOperations) {
  // Query order follows the client, not the setter calls: NFCeEmitidaJ1 sets ChaveEletronica
  // before Serie yet sends serie first. Arquivo.Gerar with false still sends reprocessar=false,
  // and Download builds its path from tipo, start and end. Rows from PagamentoA2 on read the NFS-e
  // flag, and the earlier rows read the NFC-e flag. Empresa reads the bare company prefix, while
  // EmpresaDesenvolvedora sits outside any company.
  const std::vector<Operation> operations = {
      {"Empresa.Buscar", [](auto& c) { c.PAF().Empresa().Buscar(); }, "GET", kPAF, "", Domain::NFCe, {}, ""},
      {"EmpresaDesenvolvedora.Buscar", [](auto& c) { c.PAF().EmpresaDesenvolvedora().Buscar(); },
       "GET", "/paf/v1/empresaDesenvolvedora", "", Domain::NFCe, {}, ""},
      {"DAVD2.Salvar", [](auto& c) { TVelmoraModeloPAFDAVD2 d; d.numeroDAV = "D1"; c.PAF().DAVD2().Salvar(d); },
       "POST", S(kPAF, "/davD2"), "", Domain::NFCe, {},
       R"({"numeroDAV":"D1","dataDAV":"","titulo":"","valorTotal":0,"nomeDoAdquirente":"","numDocumentoAdquirente":""})"},
      {"DAVD2.Buscar", [](auto& c) { c.PAF().DAVD2().Buscar("D1"); }, "GET", S(kPAF, "/davD2/D1"), "", Domain::NFCe, {}, ""},
      {"DAVD2.Listar", [](auto& c) { c.PAF().DAVD2().Listar(D(2024, 1, 5), 0); },
       "GET", S(kPAF, "/davD2"), "dataDAVInicio=2024-01-05&dataDAVFim=2024-01-05", Domain::NFCe, {}, "", "[]"},
      {"DAVD3.Salvar", [](auto& c) { TVelmoraModeloPAFDAVD3 d; c.PAF().DAVD3().Salvar(d); },
       "POST", S(kPAF, "/davD3"), "", Domain::NFCe, {}, R"(~"indicadorCancelamento":false,"casasDecimaisQuantidade":0)"},
      {"DAVD3.Buscar", [](auto& c) { c.PAF().DAVD3().Buscar("D1", "I1"); }, "GET", S(kPAF, "/davD3/D1/I1"), "", Domain::NFCe, {}, ""},
      {"DAVD3.Listar", [](auto& c) { c.PAF().DAVD3().NumeroDAV("D1")._Id("I1").DataInclusaoItemInicio(D(2024, 1, 1)).DataInclusaoItemFim(D(2024, 1, 2)).Listar(); },
       "GET", S(kPAF, "/davD3"), "numeroDAV=D1&_id=I1&dataInclusaoItemInicio=2024-01-01&dataInclusaoItemFim=2024-01-02", Domain::NFCe, {}, "", "[]"},
      {"DAVD4.Salvar", [](auto& c) { TVelmoraModeloPAFDAVD4 d; c.PAF().DAVD4().Salvar(d); },
       "POST", S(kPAF, "/davD4"), "", Domain::NFCe, {}, R"(~"tipoAlteracao":"taInclusao"})"},
      {"DAVD4.Buscar", [](auto& c) { c.PAF().DAVD4().Buscar("D1", "I1"); }, "GET", S(kPAF, "/davD4/D1/I1"), "", Domain::NFCe, {}, ""},
      {"DAVD4.Listar", [](auto& c) { c.PAF().DAVD4().DataAlteracaoFim(D(2024, 1, 2)).Listar(); },
       "GET", S(kPAF, "/davD4"), "dataAlteracaoFim=2024-01-02", Domain::NFCe, {}, "", "[]"},
      {"Arquivo.Listar", [](auto& c) { c.PAF().Arquivo().DataInicio(base::EncodeDateTime(2024, 1, 1, 15, 0, 0)).Tipo(TDFTipoArquivoPAF::taBlocoZ).Listar(); },
       "GET", S(kPAF, "/arquivo"), "dataInicio=2024-01-01&tipo=taBlocoZ", Domain::NFCe, {}, "", "[]"},
      {"Arquivo.Gerar", [](auto& c) { TVelmoraModeloPAFArquivo a; a.dataInicio = D(2024, 1, 1); a.dataFim = D(2024, 1, 1); a.tipo = TDFTipoArquivoPAF::taNFCe; c.PAF().Arquivo().Gerar(a, false); },
       "POST", S(kPAF, "/arquivo"), "", Domain::NFCe, {{"reprocessar", "false"}},
       R"({"dataInicio":"2024-01-01","dataFim":"2024-01-01","tipo":"taNFCe","status":"saAndamento","erro":"","tipoDescription":"","statusDescription":""})"},
      {"Arquivo.Download", [](auto& c) { TVelmoraModeloPAFArquivo a; a.dataInicio = D(2024, 1, 1); a.dataFim = D(2024, 1, 31); a.tipo = TDFTipoArquivoPAF::taNFCe; EXPECT_EQ(c.PAF().Arquivo().Download(a)->decode(), "Z1"); },
       "GET", S(kPAF, "/arquivo/taNFCe/2024-01-01/2024-01-31"), "", Domain::NFCe, {}, "", "Z1", "text/plain"},
      {"EstoqueE2.Salvar", [](auto& c) { TVelmoraModeloPAFEstoqueE2 e; e.possuiVenda = true; c.PAF().EstoqueE2().Salvar(e); },
       "POST", S(kPAF, "/estoqueE2"), "", Domain::NFCe, {}, R"(~"possuiVenda":true})"},
      {"EstoqueE2.Buscar", [](auto& c) { c.PAF().EstoqueE2().Buscar("E1", 0); },
       "GET", S(kPAF, "/estoqueE2/E1/1899-12-30"), "", Domain::NFCe, {}, ""},
      {"EstoqueE2.Listar", [](auto& c) { c.PAF().EstoqueE2().Listar(D(2024, 1, 31)); },
       "GET", S(kPAF, "/estoqueE2"), "dataEstoque=2024-01-31", Domain::NFCe, {}, "", "[]"},
      {"MercadoriaP2.Salvar", [](auto& c) { TVelmoraModeloPAFMercadoriaP2 m; c.PAF().MercadoriaP2().Salvar(m); },
       "POST", S(kPAF, "/mercadoriaP2"), "", Domain::NFCe, {}, R"(~"iat":"iaArredondamento","ippt":"ipPropria")"},
      {"MercadoriaP2.Buscar", [](auto& c) { c.PAF().MercadoriaP2().Buscar("M1"); }, "GET", S(kPAF, "/mercadoriaP2/M1"), "", Domain::NFCe, {}, ""},
      {"MercadoriaP2.Listar", [](auto& c) { c.PAF().MercadoriaP2().Listar(); }, "GET", S(kPAF, "/mercadoriaP2"), "", Domain::NFCe, {}, "", "[]"},
      {"PagamentoA2.Listar", [](auto& c) { c.PAF().PagamentoA2().DataFim(D(2024, 1, 31)).MeioPagamento(TDFFormaPagamento::fpPIX).Listar(); },
       "GET", S(kPAF, "/pagamentoA2"), "dataFim=2024-01-31&meioPagamento=fpPIX", Domain::NFSe, {}, "", "[]"},
      {"PagamentoA2.Listar(fpNull)", [](auto& c) { c.PAF().PagamentoA2().MeioPagamento(TDFFormaPagamento::fpNull).Listar(); },
       "GET", S(kPAF, "/pagamentoA2"), "", Domain::NFSe, {}, "", "[]"},
      {"NFCeEmitidaJ1.Listar", [](auto& c) { c.PAF().NFCeEmitidaJ1().DataEmissaoInicio(D(2024, 1, 1)).ChaveEletronica(kChave65).Serie("1").NumeroNota(12).Listar(); },
       "GET", S(kPAF, "/nfceEmitidaJ1"), "dataEmissaoInicio=2024-01-01&serie=1&chaveEletronica=" + kChave65 + "&numeroNota=12",
       Domain::NFSe, {}, "", "[]"},
      {"NFCeContingenciaJ2.Listar", [](auto& c) { c.PAF().NFCeContingenciaJ2().NumeroNota(0).Listar(); },
       "GET", S(kPAF, "/nfceContingenciaJ2"), "", Domain::NFSe, {}, "", "[]"},
      {"TotalizacaoVendasZ4.Listar", [](auto& c) { c.PAF().TotalizacaoVendasZ4().DataEmissaoInicio(D(2024, 1, 1)).Listar(); },
       "GET", S(kPAF, "/totalizacaoVendasZ4"), "dataEmissaoInicio=2024-01-01", Domain::NFSe, {}, "", "[]"},
      {"TotalizacaoArquivoZ9.Buscar", [](auto& c) { c.PAF().TotalizacaoArquivoZ9().Buscar(); },
       "GET", S(kPAF, "/totalizacaoArquivoZ9"), "dataEmissaoInicio=1899-12-30&dataEmissaoFim=1899-12-30", Domain::NFSe, {}, ""},
  };
  // The save rows with ~ bodies check only defaults. DAVD3 sends indicadorCancelamento false and
  // zero decimal places, DAVD4 sends taInclusao, and MercadoriaP2 sends iaArredondamento and
  // ipPropria.
  EXPECT_EQ(RunOperationTable(fake, client, operations), 1);
}

// Incluir and Gravar copy the reply's reciboInclusao or id back into the object passed in. R2000
// and R4000 closing and reopening post mes before ano, while R4000.Fechamento sends only the ano
// set on its envio object. Transmissao.Listar(2024, 2) spans 2024-02-01 to 2024-02-29. Listar with
// two zero dates sends no query at all, whereas ResumoLancamentos.Listar(0, 0) writes both dates
// as 1899-12-30.
TEST_F(DomainOperationsTest, ReinfOperations) {
  // A filial of three blanks sends no filialNumeroDocumento header at all. R1000.Consultar by
  // period adds periodoExato, and Importar posts with an empty body. Every row reads the Reinf
  // flag. LancamentoFederal.Gravar with a fresh entry shows its defaults: r4010,
  // ipFundoInvestimento, stEmAberto, not integrated, and tCNPJ.
  const std::vector<Operation> operations = {
      {"EntidadeLigada.Incluir", [](auto& c) { TVelmoraModeloReinfEntidadeLigada e; e.nome = "Fundo"; c.Reinf().EntidadeLigada().Incluir(e); EXPECT_EQ(e.reciboInclusao, "R1"); },
       "POST", S(kReinf, "/entidadeLigada"), "", Domain::Reinf, {},
       R"({"nome":"Fundo","tipoLigacao":"telFundoInvestimento","situacao":"stEmAberto"})", R"({"reciboInclusao":"R1"})"},
      {"EntidadeLigada.Excluir", [](auto& c) { c.Reinf().EntidadeLigada().Excluir("123"); },
       "DELETE", S(kReinf, "/entidadeLigada/123"), "", Domain::Reinf, {}, ""},
      {"EntidadeLigada.Buscar", [](auto& c) { c.Reinf().EntidadeLigada().Buscar("123"); },
       "GET", S(kReinf, "/entidadeLigada/123"), "", Domain::Reinf, {}, ""},
      {"EntidadeLigada.Listar", [](auto& c) { c.Reinf().EntidadeLigada().Listar(); },
       "GET", S(kReinf, "/entidadeLigada"), "", Domain::Reinf, {}, "", "[]"},
      {"R2000.Consulta", [](auto& c) { c.Reinf().FechamentoReaberturaR2000().Consulta(2024, 5); },
       "GET", S(kReinf, "/fechamentoR2000/ano/2024/mes/5"), "", Domain::Reinf, {}, ""},
      {"R2000.Fechamento", [](auto& c) { c.Reinf().FechamentoReaberturaR2000().Fechamento(2024, 5); },
       "POST", S(kReinf, "/fechamentoR2000"), "", Domain::Reinf, {}, R"({"mes":5,"ano":2024})"},
      {"R2000.Reabertura", [](auto& c) { c.Reinf().FechamentoReaberturaR2000().Reabertura(2024, 5); },
       "POST", S(kReinf, "/reaberturaR2000"), "", Domain::Reinf, {}, R"({"mes":5,"ano":2024})"},
      {"R4000.Consulta", [](auto& c) { c.Reinf().FechamentoReaberturaR4000().Consulta(2024, 12); },
       "GET", S(kReinf, "/fechamentoR4000/ano/2024/mes/12"), "", Domain::Reinf, {}, ""},
      {"R4000.Fechamento", [](auto& c) { TVelmoraModeloReinfTransmissaoEnvio e; e.ano = 2024; c.Reinf().FechamentoReaberturaR4000().Fechamento(e); },
       "POST", S(kReinf, "/fechamentoR4000"), "", Domain::Reinf, {}, R"({"ano":2024})"},
      {"R4000.Reabertura", [](auto& c) { c.Reinf().FechamentoReaberturaR4000().Reabertura(2024, 1); },
       "POST", S(kReinf, "/reaberturaR4000"), "", Domain::Reinf, {}, R"({"mes":1,"ano":2024})"},
      {"InformeRendimento.Gravar", [](auto& c) { TVelmoraModeloReinfInformeRendimento i; i.calendario = 2023; c.Reinf().InformeRendimento().Gravar(i); EXPECT_EQ(i.id, "IR1"); },
       "POST", S(kReinf, "/informeRendimento"), "", Domain::Reinf, {}, R"({"calendario":2023})", R"({"id":"IR1"})"},
      {"InformeRendimento.Listar", [](auto& c) { c.Reinf().InformeRendimento().Listar(); },
       "GET", S(kReinf, "/informeRendimento"), "", Domain::Reinf, {}, "", "[]"},
      {"LancamentoFederal.Gravar", [](auto& c) { TVelmoraModeloReinfLancamentoFederal l; c.Reinf().LancamentoFederal().Gravar(l); EXPECT_EQ(l.id, "L1"); },
       "POST", S(kReinf, "/lancamentoFederal"), "", Domain::Reinf, {},
       R"({"registro":"r4010","indicativoParticipacao":"ipFundoInvestimento","situacao":"stEmAberto","integrado":false,"pessoaTipoDocumento":"tCNPJ"})",
       R"({"id":"L1"})"},
      {"LancamentoFederal.Excluir", [](auto& c) { c.Reinf().LancamentoFederal().Excluir("L1"); },
       "DELETE", S(kReinf, "/lancamentoFederal/L1"), "", Domain::Reinf, {}, ""},
      {"LancamentoFederal.Buscar", [](auto& c) { c.Reinf().LancamentoFederal().Buscar("L1"); },
       "GET", S(kReinf, "/lancamentoFederal/L1"), "", Domain::Reinf, {}, ""},
      {"LancamentoFederal.Listar", [](auto& c) { c.Reinf().LancamentoFederal().DataEmissaoInicio(D(2024, 1, 1)).DataEmissaoFim(D(2024, 1, 31)).Listar(); },
       "GET", S(kReinf, "/lancamentoFederal"), "dataEmissaoInicio=2024-01-01&dataEmissaoFim=2024-01-31", Domain::Reinf, {}, "", "[]"},
      {"LancamentoPrevidenciario.Gravar", [](auto& c) { TVelmoraModeloReinfLancamentoPrevidenciario l; l.serie = "1"; c.Reinf().LancamentoPrevidenciario().Gravar(l); },
       "POST", S(kReinf, "/lancamentoPrevidenciario"), "", Domain::Reinf, {}, R"(~{"serie":"1","pessoaTipoDocumento":"tCNPJ")"},
      {"LancamentoPrevidenciario.Excluir", [](auto& c) { c.Reinf().LancamentoPrevidenciario().Excluir("L2"); },
       "DELETE", S(kReinf, "/lancamentoPrevidenciario/L2"), "", Domain::Reinf, {}, ""},
      {"LancamentoPrevidenciario.Buscar", [](auto& c) { c.Reinf().LancamentoPrevidenciario().Buscar("L2"); },
       "GET", S(kReinf, "/lancamentoPrevidenciario/L2"), "", Domain::Reinf, {}, ""},
      {"LancamentoPrevidenciario.Listar", [](auto& c) { c.Reinf().LancamentoPrevidenciario().Listar(); },
       "GET", S(kReinf, "/lancamentoPrevidenciario"), "", Domain::Reinf, {}, "", "[]"},
      {"ResumoLancamentos.Listar", [](auto& c) { c.Reinf().ResumoLancamentos().Listar(0, 0); },
       "GET", S(kReinf, "/resumoLancamentos"), "dataApuracaoInicio=1899-12-30&dataApuracaoFim=1899-12-30", Domain::Reinf, {}, "", "[]"},
      // HTTP drops blanks around a header value on the wire; the client keeps the text as given.
      {"Transmissao.TransmitirPeriodo", [](auto& c) {
         // The facade is fetched once, so the request inspected below is the one this call built.
         auto& transmissao = c.Reinf().Transmissao();
         // A CNPJ with one leading blank. The row's header column expects the value without it.
         transmissao.TransmitirPeriodo(2024, 3, " 12345678000190");
         // The request this facade built keeps its headers as name and value pairs, which are
         // searched below.
         const auto& headers = transmissao.Request()->Headers();
         // The pair must match exactly, blank included, so any trimming inside the client makes
         // this check fail.
         EXPECT_NE(std::find(headers.begin(), headers.end(), std::make_pair(std::string("filialNumeroDocumento"), std::string(" 12345678000190"))), headers.end());
       },
       "POST", S(kReinf, "/transmissao"), "", Domain::Reinf, {{"filialNumeroDocumento", "12345678000190"}}, R"({"mes":3,"ano":2024})"},
      {"Transmissao.TransmitirPeriodo(sem filial)", [](auto& c) { c.Reinf().Transmissao().TransmitirPeriodo(2024, 3, "   "); },
       "POST", S(kReinf, "/transmissao"), "", Domain::Reinf, {}, R"({"mes":3,"ano":2024})", "{}", "application/json",
       {"filialNumeroDocumento"}},
      {"Transmissao.Consultar", [](auto& c) { c.Reinf().Transmissao().Consultar("T1"); },
       "GET", S(kReinf, "/transmissao/T1"), "", Domain::Reinf, {}, ""},
      {"Transmissao.Listar(mes)", [](auto& c) { c.Reinf().Transmissao().Listar(2024, 2); },
       "GET", S(kReinf, "/transmissao"), "dataInicio=2024-02-01&dataFim=2024-02-29", Domain::Reinf, {}, "", "[]"},
      {"Transmissao.Listar(sem datas)", [](auto& c) { c.Reinf().Transmissao().Listar(0.0, 0.0); },
       "GET", S(kReinf, "/transmissao"), "", Domain::Reinf, {}, "", "[]"},
      {"Transmissao.LancamentosFederais", [](auto& c) { c.Reinf().Transmissao().LancamentosFederais("T1", "E1"); },
       "GET", S(kReinf, "/transmissao/T1/transmissaoEvento/E1/lancamentoFederal"), "", Domain::Reinf, {}, "", "[]"},
      {"Transmissao.LancamentosPrevidenciarios", [](auto& c) { c.Reinf().Transmissao().LancamentosPrevidenciarios("T1", "E1"); },
       "GET", S(kReinf, "/transmissao/T1/transmissaoEvento/E1/lancamentoPrevidenciario"), "", Domain::Reinf, {}, "", "[]"},
      {"TransmissaoEvento.Consultar", [](auto& c) { c.Reinf().TransmissaoEvento().Consultar("E1"); },
       "GET", S(kReinf, "/transmissaoEvento/E1"), "", Domain::Reinf, {}, ""},
      {"TransmissaoEvento.Excluir", [](auto& c) { c.Reinf().TransmissaoEvento().Excluir("E1"); },
       "DELETE", S(kReinf, "/transmissaoEvento/E1"), "", Domain::Reinf, {}, ""},
      {"TransmissaoEvento.LancamentosFederais", [](auto& c) { c.Reinf().TransmissaoEvento().LancamentosFederais("E1"); },
       "GET", S(kReinf, "/transmissaoEvento/E1/lancamentoFederal"), "", Domain::Reinf, {}, "", "[]"},
      {"TransmissaoEvento.LancamentosPrevidenciarios", [](auto& c) { c.Reinf().TransmissaoEvento().LancamentosPrevidenciarios("E1"); },
       "GET", S(kReinf, "/transmissaoEvento/E1/lancamentoPrevidenciario"), "", Domain::Reinf, {}, "", "[]"},
      {"R1000.Incluir", [](auto& c) { c.Reinf().TransmissaoR1000().Incluir(2024, 1); },
       "POST", S(kReinf, "/transmissaoR1000"), "", Domain::Reinf, {}, R"({"mes":1,"ano":2024})"},
      {"R1000.Excluir", [](auto& c) { c.Reinf().TransmissaoR1000().Excluir(2024, 1); },
       "DELETE", S(kReinf, "/transmissaoR1000/ano/2024/mes/1"), "", Domain::Reinf, {}, ""},
      {"R1000.Consultar(id)", [](auto& c) { c.Reinf().TransmissaoR1000().Consultar("R1"); },
       "GET", S(kReinf, "/transmissaoR1000/R1"), "", Domain::Reinf, {}, ""},
      {"R1000.Consultar(periodo)", [](auto& c) { c.Reinf().TransmissaoR1000().Consultar(2024, 5, false); },
       "GET", S(kReinf, "/transmissaoR1000/ano/2024/mes/5"), "", Domain::Reinf, {{"periodoExato", "false"}}, ""},
      {"R1000.Importar", [](auto& c) { c.Reinf().TransmissaoR1000().Importar(); },
       "POST", S(kReinf, "/transmissaoR1000/importacao"), "", Domain::Reinf, {}, ""},
  };
  EXPECT_EQ(RunOperationTable(fake, client, operations), 1);
}

}  // namespace
