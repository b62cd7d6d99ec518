// Every operation of the NFC-e and master-data clients against the fake service:
// verb, path, query, headers and body as the service expects them.
#include <filesystem>

#include "base/files.h"
#include "base/system.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/nfce.h"
#include "cloud/support/cloud_fixture.h"
#include "cloud/support/operation_table.h"
#include "support/pasta_temporaria.h"

namespace {

// Base path of the NFC-e notes for company emp-1. In the table, Enviar sends the offline flag as a
// header, and App("pdv") adds an app header. Cancelar puts the justification in the query
// percent-encoded as UTF-8, so ç and ã become two escaped bytes each. Integrar sends K1 once
// although it is added twice, so the key list drops repeats and keeps first-seen order.
constexpr const char* kNota = "/nfce/v1/empresa/emp-1/nfce";
// Prints live under a service of their own rather than under kNota. Danfe hands back content in a
// form other than the raw %PDF body, while XmlDestinatario's decode() returns the body <x/>
// itself.
constexpr const char* kImpressao = "/nfce-impressao/v1/empresa/emp-1/nfce";
// Base path of the NFC-e series. In the table, InserirNumeracao with one number uses it as both
// ends of the range (7/7). Serie.Inserir leaves numeroFinal out, while Alterar, with it set to 9,
// sends it. AtualizarStatus repeats numeroNota and the date, named dataEmissao, at the top of the
// body beside the nested status.
constexpr const char* kSerie = "/nfce/v1/empresa/emp-1/serie";
// Company records are addressed by the id passed to each call (E9), not by emp-1. Incluir writes
// the id from the answer back into the caller's model. EnviarCertificado and EnviarLogoTipo send
// file contents rather than paths. ListAll and ListNFSe go to a different prefix altogether.
constexpr const char* kEmpresa = "/velmora_brasil/v1/empresa";
// Master data sits under company emp-1. The fiscal-rule entries show its query form: present
// filters are joined with "/" and blank ones are dropped. So Excluir("22030000", "", "0107") gives
// ncm=22030000/nbs=0107, and Buscar with "  " gives ncm alone. The lists then add
// page=1&pageSize=1000 with "&". ContaLog sends dataEncerramentoFinal only when it is set.
constexpr const char* kCadastro = "/velmora_brasil/v1/empresa/emp-1";
// Answer the fake gives to the note operations that parse a note back, shared by sending,
// cancelling, lookups and imports.
constexpr const char* kNotaJson = R"({"chaveEletronica":"K1","situacao":"snAutorizada","protocolo":"P1"})";

// Fixture that adds a temporary folder holding a certificate file and a logo, read by the upload
// operations.
class OperationsTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // The upload entries expect the encoded form of these exact bytes, so changing a file's
    // content changes the expected body.
    base::WriteFileAtomic(dir / "empresa.pfx", "PFX");
    base::WriteFileAtomic(dir / "logo.png", "PNG");
  }
  // pasta is declared before dir because members are initialized in declaration order and dir is
  // built from pasta's path; swapping them would read a folder not yet constructed.
  nfce_teste::PastaTemporaria pasta{"cloud-ops"};
  const std::filesystem::path dir = pasta.Caminho();
};

// The table also fixes smaller rules. The NFC-e account calls send app=plugin without App being
// called, and AtualizarNotaEletronica escapes the quote inside K\"1. IntegrarIBPT always sends
// limpar=true and adds uf only when one is given. The UsuarioSistema, Imposto and Serie bodies
// spell out their defaults, such as tipoImposto tiIss.
TEST_F(OperationsTest, EachOperationSendsWhatTheServiceExpects) {
  // The fixed clock at 2024-03-31 10:00 makes the date range that NotasComErro adds by itself
  // predictable: it ends on the clock's day and starts on 2024-02-29.
  base::ScopedClock clock(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 3, 31, 10, 0, 0)));
  // The upload entries capture both paths by reference, so the strings must live until the table
  // has run, which they do as locals of this test.
  const std::string pfx = (dir / "empresa.pfx").string(), logo = (dir / "logo.png").string();

  // Each entry names the operation and the call to run on the client, then what the fake must see:
  // verb, path, query, domain, headers and body. Where needed, the answer to give and its content
  // type follow. A body starting with ~ is written as a fragment of the sent JSON, as in
  // Importar(nota), whose text closes an object it never opens. Some calls also check their own
  // result inside the lambda, such as Serie.Buscar reading ultimoNumero 8 from the answer.
  const std::vector<Operation> operations = {
      // NFC-e notes
      {"Enviar(offline)", [](auto& c) { TVelmoraModeloNotaFiscal n; c.NFCe().NotaFiscal().Enviar(n, false); },
       "POST", kNota, "", Domain::NFCe, {{"offline", "false"}}, "~\"RP\":\"\"", kNotaJson},
      {"Enviar", [](auto& c) { TVelmoraModeloNotaFiscal n; n.RP = "77"; c.NFCe().NotaFiscal().App("pdv").Enviar(n, true); },
       "POST", kNota, "", Domain::NFCe, {{"app", "pdv"}, {"offline", "true"}}, "~\"RP\":\"77\"", kNotaJson},
      {"Cancelar", [](auto& c) { c.NFCe().NotaFiscal().Cancelar("K1", "erro de digitação"); },
       "DELETE", S(kNota, "/K1"), "justificativa=erro%20de%20digita%C3%A7%C3%A3o", Domain::NFCe, {}, "", kNotaJson},
      {"Integrar", [](auto& c) { c.NFCe().NotaFiscal().App("pdv").AddChaveEletronica("K1").AddChaveEletronica("K2").AddChaveEletronica("K1").Integrar(true); },
       "POST", S(kNota, "/integracao"), "integrado=true", Domain::NFCe, {{"app", "pdv"}}, R"(["K1","K2"])"},
      {"ConsultarChaveNFCe", [](auto& c) { c.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"); },
       "GET", S(kNota, "/K1"), "", Domain::NFCe, {}, "", kNotaJson},
      {"ConsultarPorRP", [](auto& c) { c.NFCe().NotaFiscal().ConsultarPorRP("77", "1"); },
       "GET", S(kNota, "/rp/77/serie/1"), "", Domain::NFCe, {}, "", kNotaJson},
      {"ArquivoEnvLot", [](auto& c) { c.NFCe().NotaFiscal().ArquivoEnvLot("77", "1"); },
       "GET", S(kNota, "/rp/77/serie/1"), "", Domain::NFCe, {}, "", "<x/>", "application/xml"},
      {"ResolverContingencia", [](auto& c) { c.NFCe().NotaFiscal().ResolverContingencia("K1", true); },
       "POST", S(kNota, "/K1/contingencia"), "", Domain::NFCe, {{"ignoraConta", "true"}}, "", kNotaJson},
      {"Importar", [](auto& c) { c.NFCe().NotaFiscal().App("pdv").Importar("77", "K1", "<a/>"); },
       "POST", S(kNota, "/importacao"), "", Domain::NFCe, {{"app", "pdv"}},
       R"({"RP":"77","chaveEletronica":"K1","xmlAutorizado":"PGEvPg=="})", kNotaJson},
      {"Importar(nota)", [](auto& c) { TVelmoraModeloNotaEletronica n; n.RP = "77"; c.NFCe().NotaFiscal().Importar(n, "<a/>"); },
       "POST", S(kNota, "/importacao"), "", Domain::NFCe, {{"app", "pdv"}},
       R"(~"manifesto":{"tipo":"smSemManifesto"},"modelo":"meNFSe","integrado":false,"xmlAutorizado":"PGEvPg=="})", kNotaJson},
      {"List", [](auto& c) { c.NFCe().NotaFiscal().List(); }, "GET", kNota, "", Domain::NFCe, {}, "", "[]"},
      {"NotasComErro", [](auto& c) { c.NFCe().NotaFiscal().NotasComErro(); },
       "GET", kNota, "situacao=snErro&dataEmissaoInicio=2024-02-29&dataEmissaoFim=2024-03-31", Domain::NFCe, {}, "", "[]"},
      {"Cupom", [](auto& c) { EXPECT_EQ(c.NFCe().NotaFiscal().Cupom("K1"), "CUPOM"); },
       "GET", S(kNota, "/K1"), "", Domain::NFCe, {}, "", "CUPOM", "text/plain"},
      {"Danfe", [](auto& c) { EXPECT_EQ(c.NFCe().NotaFiscal().Danfe("K1")->content, "JVBERg=="); },
       "GET", S(kImpressao, "/K1"), "", Domain::NFCe, {}, "", "%PDF", "application/pdf"},
      {"XmlDestinatario", [](auto& c) { EXPECT_EQ(c.NFCe().NotaFiscal().XmlDestinatario("K1")->decode(), "<x/>"); },
       "GET", S(kImpressao, "/K1"), "", Domain::NFCe, {}, "", "<x/>", "application/xml"},
      {"EnviarEmail", [](auto& c) { c.NFCe().NotaFiscal().App("pdv").EnviarEmail("K1"); },
       "POST", S(kNota, "/email"), "", Domain::NFCe, {{"app", "pdv"}}, R"(~"numeroNFSe":["K1"],"chaveEletronica":["K1"])"},
      // NFC-e accounts, IBPT and integration
      {"Conta.Enviar", [](auto& c) { TVelmoraModeloConta conta; c.NFCe().Conta().Enviar(conta, false); },
       "POST", "/nfce/v1/empresa/emp-1/conta", "", Domain::NFCe, {{"app", "plugin"}, {"offline", "false"}},
       R"(~"ambiente":"taHomologacao","serie":"","serieFiscal":"","situacaoRP":"srNormal")", kNotaJson},
      {"Conta.AtualizarNotaEletronica", [](auto& c) { c.NFCe().Conta().AtualizarNotaEletronica(12, "K\"1"); },
       "POST", "/nfce/v1/empresa/emp-1/conta/12/nfce", "", Domain::NFCe, {{"app", "plugin"}}, R"({"numeroEletronico": "K\"1"})"},
      {"IBPT.Download", [](auto& c) { EXPECT_EQ(c.NFCe().IBPT().Download("2.0"), "PK"); },
       "GET", "/nfce/v1/ibpt", "versao=2.0", Domain::NFCe, {}, "", "PK", "application/zip"},
      {"IntegrarEmpresa", [](auto& c) { c.NFCe().Integracao().IntegrarEmpresa("E9"); },
       "POST", "/nfce/v1/empresa/E9/integracao", "", Domain::NFCe, {}, ""},
      {"IntegrarSerie", [](auto& c) { c.NFCe().Integracao().IntegrarSerie("E9"); },
       "POST", "/nfce/v1/empresa/E9/serie/integracao", "", Domain::NFCe, {}, ""},
      {"IntegrarRegraFiscal", [](auto& c) { c.NFCe().Integracao().IntegrarRegraFiscal("E9"); },
       "POST", "/nfce/v1/empresa/E9/regraFiscal/integracao", "", Domain::NFCe, {}, ""},
      {"IntegrarIBPT(uf)", [](auto& c) { c.NFCe().Integracao().IntegrarIBPT("SP"); },
       "GET", "/nfce/v1/ibpt_create", "limpar=true&uf=SP", Domain::NFCe, {}, ""},
      {"IntegrarIBPT()", [](auto& c) { c.NFCe().Integracao().IntegrarIBPT(""); },
       "GET", "/nfce/v1/ibpt_create", "limpar=true", Domain::NFCe, {}, ""},
      // NFC-e series
      {"Serie.Inserir", [](auto& c) { TVelmoraModeloSerie s; s.serie = "1"; s.principal = true; c.NFCe().Serie().Inserir(s); },
       "POST", kSerie, "", Domain::NFCe, {}, R"({"serie":"1","principal":true,"ativo":false})"},
      {"Serie.Alterar", [](auto& c) { TVelmoraModeloSerie s; s.serie = "1"; s.numeroFinal = 9; c.NFCe().Serie().Alterar(s); },
       "PUT", S(kSerie, "/1"), "", Domain::NFCe, {}, R"({"serie":"1","principal":false,"ativo":false,"numeroFinal":9})"},
      {"Serie.Excluir", [](auto& c) { c.NFCe().Serie().Excluir("1"); }, "DELETE", S(kSerie, "/1"), "", Domain::NFCe, {}, ""},
      {"Serie.Buscar", [](auto& c) { EXPECT_EQ(c.NFCe().Serie().Buscar("1")->ultimoNumero, 8); },
       "GET", S(kSerie, "/1"), "", Domain::NFCe, {}, "", R"({"serie":"1","ultimoNumero":8})"},
      {"Serie.Listar", [](auto& c) { EXPECT_EQ(c.NFCe().Serie().Listar().Count(), 2); },
       "GET", kSerie, "", Domain::NFCe, {}, "", R"([{"serie":"1"},{"serie":"2"}])"},
      {"Serie.InutilizarFaixa", [](auto& c) { TVelmoraModeloFaixaInutilizacao f; f.serie = "1"; f.numeroInicial = 5; f.numeroFinal = 9; EXPECT_EQ(c.NFCe().Serie().InutilizarFaixa(f)->status, 102); },
       "POST", S(kSerie, "/1/inutilizarFaixa"), "", Domain::NFCe, {},
       R"({"numeroInicial":5,"numeroFinal":9,"serie":"1","justificativa":""})", R"({"status":102})"},
      {"Serie.InserirNumeracao", [](auto& c) { c.NFCe().Serie().InserirNumeracao("1", 5, 9); },
       "POST", S(kSerie, "/1/numeracao/5/9"), "", Domain::NFCe, {}, ""},
      {"Serie.InserirNumeracao(n)", [](auto& c) { c.NFCe().Serie().InserirNumeracao("1", 7); },
       "POST", S(kSerie, "/1/numeracao/7/7"), "", Domain::NFCe, {}, ""},
      {"Serie.BuscarNumeracao", [](auto& c) { c.NFCe().Serie().BuscarNumeracao("1", 7); },
       "GET", S(kSerie, "/1/numeracao/7"), "", Domain::NFCe, {}, ""},
      {"Serie.AtualizarStatus", [](auto& c) { TVelmoraModeloProdutoSerieNumeracaoStatus s; s.numeroNota = 7; s.RP = "R7"; s.data = base::EncodeDate(2024, 3, 1); s.situacao = TDFSituacaoSerieNumeracaoStatus::snsInutilizado; c.NFCe().Serie().AtualizarStatus("1", s); },
       "PUT", S(kSerie, "/1/numeracao/7"), "", Domain::NFCe, {},
       R"({"numeroNota":7,"dataEmissao":"2024-03-01","status":{"numeroNota":7,"RP":"R7","data":"2024-03-01","situacao":"snsInutilizado"}})"},
      // Companies
      {"Empresa.Consultar", [](auto& c) { EXPECT_EQ(c.Brasil().Empresa().Consultar("E9")->endereco.uf, "SP"); },
       "GET", S(kEmpresa, "/E9"), "", Domain::NFSe, {}, "", R"({"_id":"E9","endereco":{"uf":"SP"}})"},
      {"Empresa.Alterar", [](auto& c) { TVelmoraModeloEmpresa e; e._id = "E9"; c.Brasil().Empresa().Alterar(e); },
       "PUT", S(kEmpresa, "/E9"), "", Domain::NFSe, {}, R"(~{"_id":"E9","regime":"rRegimeNormal","cnae":"")"},
      {"Empresa.Incluir", [](auto& c) { TVelmoraModeloEmpresa e; c.Brasil().Empresa().Incluir(e); EXPECT_EQ(e._id, "NEW"); },
       "POST", kEmpresa, "", Domain::NFSe, {}, R"(~"cscProducao":{"id":"","codigo":""})", R"({"_id":"NEW"})"},
      {"Empresa.EnviarCertificado", [&](auto& c) { c.Brasil().Empresa().EnviarCertificado("E9", pfx, "s3nha"); },
       "POST", S(kEmpresa, "/E9/certificadoDigital"), "", Domain::NFSe, {},
       "~\"password\":\"s3nha\",\"certificado\":\"UEZY\""},
      {"Empresa.EnviarLogoTipo", [&](auto& c) { c.Brasil().Empresa().EnviarLogoTipo("E9", logo); },
       "POST", S(kEmpresa, "/E9/logotipo"), "", Domain::NFSe, {}, "~\"content\":\"UE5H\""},
      {"Empresa.InfoCertificado", [](auto& c) { auto i = c.Brasil().Empresa().InfoCertificado("E9"); EXPECT_EQ(i->password, "pw"); EXPECT_EQ(i->certificado, "UEZY"); },
       "GET", S(kEmpresa, "/E9/certificadoDigital"), "", Domain::NFSe, {}, "", R"({"certificado":"UEZY","password":"pw"})"},
      {"Empresa.ListAll", [](auto& c) { EXPECT_EQ(c.Brasil().Empresa().ListAll().Count(), 1); },
       "GET", "/dorvek/v1/empresa", "", Domain::NFSe, {}, "", R"([{"_id":"E9"}])"},
      {"Empresa.ListNFSe", [](auto& c) { c.Brasil().Empresa().ListNFSe(); },
       "GET", "/dorvek/v1/empresa/brasil/nfse", "", Domain::NFSe, {}, "", "[]"},
      // Master data
      {"UsuarioSistema.Gravar", [](auto& c) { TVelmoraModeloUsuarioSistema u; u.email = "a@b"; c.Brasil().UsuarioSistema().Gravar(u); },
       "POST", S(kCadastro, "/usuarioSistema"), "", Domain::NFSe, {},
       R"({"email":"a@b","senha":"","nome":"","numeroDocumento":"","idUsuarioCM":0})"},
      {"UsuarioSistema.ListarEmpresas", [](auto& c) { c.Brasil().UsuarioSistema().ListarEmpresas(); },
       "GET", "/velmora_brasil/v1/usuarioSistema/empresaCliente", "", Domain::NFSe, {}, "", "[]"},
      {"Imposto.Incluir", [](auto& c) { TVelmoraModeloImposto i; i.nome = "ISS"; c.Brasil().Imposto().Incluir(i); },
       "POST", S(kCadastro, "/imposto"), "", Domain::NFSe, {}, R"({"_id":"","nome":"ISS","tipoImposto":"tiIss"})"},
      {"Imposto.Alterar", [](auto& c) { TVelmoraModeloImposto i; i._id = "I1"; c.Brasil().Imposto().Alterar(i); },
       "PUT", S(kCadastro, "/imposto/I1"), "", Domain::NFSe, {}, R"({"_id":"I1","nome":"","tipoImposto":"tiIss"})"},
      {"Imposto.Excluir", [](auto& c) { c.Brasil().Imposto().Excluir("I1"); },
       "DELETE", S(kCadastro, "/imposto/I1"), "", Domain::NFSe, {}, ""},
      {"Imposto.Buscar", [](auto& c) { EXPECT_EQ(c.Brasil().Imposto().Buscar("I1")->tipoImposto, TDFTipoImposto::tiPis); },
       "GET", S(kCadastro, "/imposto/I1"), "", Domain::NFSe, {}, "", R"({"tipoImposto":"tiPis"})"},
      {"Item.Listar", [](auto& c) { c.Brasil().Item().Listar(); }, "GET", S(kCadastro, "/item"), "", Domain::NFSe, {}, "", "[]"},
      {"TipoDebCred.Listar", [](auto& c) { c.Brasil().TipoDebCred().Listar(); },
       "GET", S(kCadastro, "/tipoDebCred"), "", Domain::NFSe, {}, "", "[]"},
      {"ProdutoParametros.Buscar", [](auto& c) { c.Brasil().ProdutoParametros().Buscar(); },
       "GET", S(kCadastro, "/produtoParametros"), "", Domain::NFSe, {}, ""},
      {"RegraFiscal.Incluir", [](auto& c) { TVelmoraModeloRegraFiscal r; r.ncm = "22030000"; c.Brasil().RegraFiscal().Incluir(r); },
       "POST", S(kCadastro, "/regraFiscal"), "", Domain::NFSe, {}, "~\"ncm\":\"22030000\""},
      {"RegraFiscal.Alterar", [](auto& c) { TVelmoraModeloRegraFiscal r; r.ncm = "22030000"; r.cest = "0300100"; c.Brasil().RegraFiscal().Alterar(r); },
       "PUT", S(kCadastro, "/regraFiscal"), "ncm=22030000/cest=0300100", Domain::NFSe, {}, "~\"cest\":\"0300100\""},
      {"RegraFiscal.Excluir", [](auto& c) { c.Brasil().RegraFiscal().Excluir("22030000", "", "0107"); },
       "DELETE", S(kCadastro, "/regraFiscal"), "ncm=22030000/nbs=0107", Domain::NFSe, {}, ""},
      {"RegraFiscal.ExcluirPorId", [](auto& c) { c.Brasil().RegraFiscal().ExcluirPorId("R1"); },
       "DELETE", S(kCadastro, "/regraFiscal/R1"), "", Domain::NFSe, {}, ""},
      {"RegraFiscal.Buscar", [](auto& c) { c.Brasil().RegraFiscal().Buscar("22030000", "", "  "); },
       "GET", S(kCadastro, "/regraFiscal"), "ncm=22030000", Domain::NFSe, {}, ""},
      {"RegraFiscal.BuscarPorId", [](auto& c) { c.Brasil().RegraFiscal().BuscarPorId("R1"); },
       "GET", S(kCadastro, "/regraFiscal/R1"), "", Domain::NFSe, {}, ""},
      {"RegraFiscal.Listar", [](auto& c) { c.Brasil().RegraFiscal().Listar(); },
       "GET", S(kCadastro, "/regraFiscal"), "page=1&pageSize=1000", Domain::NFSe, {}, "", "[]"},
      {"RegraFiscal.ListarRegraPorNCM", [](auto& c) { c.Brasil().RegraFiscal().ListarRegraPorNCM("22030000", "0300100", ""); },
       "GET", S(kCadastro, "/regraFiscal"), "ncm=22030000/cest=0300100&page=1&pageSize=1000", Domain::NFSe, {}, "", "[]"},
      {"ContaLog.List", [](auto& c) { TVelmoraModeloContaLogFiltro f; f.dataEncerramentoInicial = base::EncodeDate(2024, 1, 1); f.dataEncerramentoFinal = base::EncodeDate(2024, 1, 31); c.Brasil().ContaLog().List(&f); },
       "GET", S(kCadastro, "/contaLog"), "dataEncerramentoInicial=2024-01-01&dataEncerramentoFinal=2024-01-31", Domain::NFSe, {}, "", "[]"},
      {"ContaLog.List(inicial)", [](auto& c) { TVelmoraModeloContaLogFiltro f; f.dataEncerramentoInicial = base::EncodeDate(2024, 1, 1); c.Brasil().ContaLog().List(&f); },
       "GET", S(kCadastro, "/contaLog"), "dataEncerramentoInicial=2024-01-01", Domain::NFSe, {}, "", "[]"},
      {"ContaLog.Excluir", [](auto& c) { c.Brasil().ContaLog().Excluir(55); },
       "DELETE", S(kCadastro, "/contaLog/55"), "", Domain::NFSe, {}, ""},
      // Plain requests
      {"Ping", [](auto& c) { c.Brasil().Empresa().Ping("nfce"); }, "GET", "/nfce/v1/ping", "", Domain::Plain, {}, ""},
      {"PingAuth", [](auto& c) { c.Brasil().Empresa().PingAuth(); }, "GET", "/velmora_auth/v1/ping", "", Domain::Plain, {}, ""},
  };

  // All entries run in one pass over the same client, so the count covers every entry across the
  // NFC-e, NFS-e and plain domains.
  const int logins = RunOperationTable(fake, client, operations);
  // One login served every domain request of the table.
  EXPECT_EQ(logins, 1);
}

}  // namespace
