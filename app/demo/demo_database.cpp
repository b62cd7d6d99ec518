/*
 * Generates the demo's two SQLite files, a local one and an ERP one. Each is built inside a
 * temporary file and a single transaction and renamed into place only after commit. For each demo
 * company up to options.empresas, it records the company, optionally makes a certificate, and
 * drains a note generator. Each note, its content, its dead messages and its ERP sales go into the
 * matching file and are counted in the summary. One random generator, seeded from options, is
 * shared by all companies, so each company's notes depend on those generated before it.
 */
#include "app/demo/demo_database.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <system_error>
#include <vector>

#include "app/dao/sqlite_schema.h"
#include "app/db/database.h"
#include "app/demo/demo_assinatura.h"
#include "app/demo/demo_certificado.h"
#include "app/demo/demo_notes.h"
#include "app/demo/demo_templates.h"
#include "base/base64.h"
#include "base/exceptions.h"
#include "base/numfmt.h"
#include "base/system.h"
#include "base/text.h"

namespace app::demo {
namespace {

struct Empresa {
  const char* id;
  const char* nome;
  const char* fantasia;
  const char* cnpj;
  const char* ie;
  const char* uf;
  int c_uf;
  std::vector<std::string> series;
  CscDemo csc_homologacao, csc_producao;
};

// Built on the first call and kept afterwards. The order here decides which companies a smaller
// options.empresas keeps.
const std::vector<Empresa>& Empresas() {
  static const std::vector<Empresa> empresas = {
      {kEmpresa1Id, "Padaria São João Ltda", "Padaria São João", "11222333000181", "110042490114", "SP", 35,
       {"1", "2", "3"}, {"000001", "DEMO-CSC-HOM-1"}, {"000002", "DEMO-CSC-PROD-1"}},
      {kEmpresa2Id, "Mercado Açaí & Cia Ltda", "Mercado Açaí", "23456789000195", "130796832", "BA", 29,
       {"1", "5", " "}, {"000001", "DEMO-CSC-HOM-2"}, {"000002", "DEMO-CSC-PROD-2"}},
  };
  return empresas;
}

// The certificate password the demo companies have on record.
const char* const kSenhaCertificado = "1234";

// Deletes any previous file first, so the schema is always created on an empty database. Removal
// errors are ignored, since a missing file is the usual case.
std::shared_ptr<db::Connection> OpenNew(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  db::ConnectionParams params;
  params.backend = db::Backend::SQLite;
  params.file = file.string();
  params.create_if_missing = true;
  auto connection = db::CreateConnection(params);
  connection->Connect();
  // Turning off the journal and syncing speeds the bulk insert. A crash can then leave the file
  // unusable, which matters little because it is a temporary file renamed only after commit.
  connection->Execute({"pragma journal_mode = off", {}});
  connection->Execute({"pragma synchronous = off", {}});
  return connection;
}

// Builds into "<target>.tmp" and renames over the target at the end.
class FileUnderConstruction {
 public:
  // Opens the temporary file and starts the one transaction that holds all the inserts.
  explicit FileUnderConstruction(std::filesystem::path target)
      : FTarget(std::move(target)), FTemp(FTarget.string() + ".tmp") {
    FConnection = OpenNew(FTemp);
    FConnection->Execute({"begin", {}});
  }
  // A connection is still held here only when Commit did not run, for instance after an exception;
  // the half-built temporary file is then deleted.
  ~FileUnderConstruction() {
    if (FConnection) {
      FConnection->Disconnect();
      std::error_code ignored;
      std::filesystem::remove(FTemp, ignored);
    }
  }
  db::Connection& Connection() { return *FConnection; }
  std::shared_ptr<db::Connection> Shared() { return FConnection; }
  // The connection is closed before the rename so the file is no longer held open. It is also
  // reset so the destructor leaves the renamed file alone.
  void Commit() {
    FConnection->Execute({"commit", {}});
    FConnection->Disconnect();
    FConnection.reset();
    std::filesystem::rename(FTemp, FTarget);
  }

 private:
  std::filesystem::path FTarget;
  std::filesystem::path FTemp;
  std::shared_ptr<db::Connection> FConnection;
};

void InserirEmpresa(db::Query& q, const Empresa& e) {
  q.SQL("insert into velmora_empresa (id, nome, nomeFantasia, numDocumento, inscricaoEstadual, UF,")
      .SQL("  CscHomId, CscHomCodigo, CscProdId, CscProdCodigo, CertificadoSenha)")
      .SQL("values (:id, :nome, :fantasia, :cnpj, :ie, :uf, :homId, :homCodigo, :prodId, :prodCodigo, :senha)")
      .ParamAsString("id", e.id)
      .ParamAsString("nome", e.nome)
      .ParamAsString("fantasia", e.fantasia)
      .ParamAsString("cnpj", e.cnpj)
      .ParamAsString("ie", e.ie)
      .ParamAsString("uf", e.uf)
      .ParamAsString("homId", e.csc_homologacao.id)
      .ParamAsString("homCodigo", e.csc_homologacao.codigo)
      .ParamAsString("prodId", e.csc_producao.id)
      .ParamAsString("prodCodigo", e.csc_producao.codigo)
      .ParamAsString("senha", kSenhaCertificado)
      .ExecSQL();
}

// Each row gets a fresh GUID, so ids differ between runs even with the same seed. dataErro is 0
// when the note has no error.
void InserirNota(db::Query& q, const NotaDemo& n) {
  q.SQL("insert into nfce_notaeletronica (Id, IdEmpresa, Ambiente, RP, Serie, NumeroNota, dataEmissao,")
      .SQL("  ValorTotal, FormaEmissao, Situacao, ChaveEletronica, ChaveContingencia, Status, Protocolo,")
      .SQL("  PathXml, PathXmlEnvio, PathXmlContingencia, Integrado, erro, dataErro)")
      .SQL("values (:id, :idEmpresa, :ambiente, :rp, :serie, :numero, :data, :valor, :forma, :situacao,")
      .SQL("  :chave, :chaveContingencia, :status, :protocolo, :pathXml, :pathXmlEnvio, :pathXmlContingencia,")
      .SQL("  :integrado, :erro, :dataErro)")
      .ParamAsString("id", base::NewGuidText())
      .ParamAsString("idEmpresa", n.id_empresa)
      .ParamAsString("ambiente", n.ambiente)
      .ParamAsString("rp", n.rp)
      .ParamAsString("serie", n.serie)
      .ParamAsInteger("numero", n.numero)
      .ParamAsDateTime("data", n.data_emissao)
      .ParamAsFloat("valor", n.valor)
      .ParamAsString("forma", n.forma_emissao)
      .ParamAsString("situacao", n.situacao)
      .ParamAsString("chave", n.chave)
      .ParamAsString("chaveContingencia", n.chave_contingencia)
      .ParamAsInteger("status", n.status)
      .ParamAsString("protocolo", n.protocolo)
      .ParamAsString("pathXml", n.path_xml)
      .ParamAsString("pathXmlEnvio", n.path_xml_envio)
      .ParamAsString("pathXmlContingencia", n.path_xml_contingencia)
      .ParamAsInteger("integrado", n.integrado ? 1 : 0)
      .ParamAsString("erro", n.erro)
      .ParamAsDateTime("dataErro", n.erro.empty() ? 0 : n.data_emissao)
      .ExecSQL();
}

// Content is stored as base64 split into lines. The company column takes whichever id the caller
// passes.
void InserirConteudo(db::Query& q, const std::string& id_empresa, const std::string& chave,
                     const std::string& bytes) {
  q.SQL("insert into nfce_notaeletronica_content (idEmpresa, chaveEletronica, xmlContent64)")
      .SQL("values (:idEmpresa, :chave, :conteudo)")
      .ParamAsString("idEmpresa", id_empresa)
      .ParamAsString("chave", chave)
      .ParamAsString("conteudo", base::EncodeBase64Lines(bytes))
      .ExecSQL();
}

void InserirMensagemMorta(db::Query& q, const char* tabela, const std::string& id_empresa,
                          const std::string& mensagem) {
  // The table name is pasted into the SQL text because only values can be bound; callers pass one
  // of two fixed names.
  q.SQL(std::string("insert into ") + tabela + " (IdEmpresa, Mensagem) values (:idEmpresa, :mensagem)")
      .ParamAsString("idEmpresa", id_empresa)
      .ParamAsString("mensagem", mensagem)
      .ExecSQL();
}

// The series text is trimmed and converted with 0 as the default, so " " becomes 0. The cancelled
// and unused flags are derived from the situacao text.
void InserirVenda(db::Query& q, const NotaDemo& n, int numero, base::TDateTime data, double valor,
                  const std::string& xml) {
  q.SQL("insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote,")
      .SQL("  SefazProtocol, Canceled, Unused, Xml)")
      .SQL("values (:chave, :serie, :numero, :data, :valor, :protocolo, :cancelada, :inutilizada, :xml)")
      .ParamAsString("chave", n.chave)
      .ParamAsInteger("serie", base::StrToIntDef(base::Trim(n.serie), 0))
      .ParamAsInteger("numero", numero)
      .ParamAsDateTime("data", data)
      .ParamAsFloat("valor", valor)
      .ParamAsString("protocolo", n.protocolo)
      .ParamAsInteger("cancelada", n.situacao == "CANCELADA" ? 1 : 0)
      .ParamAsInteger("inutilizada", n.situacao == "INUTILIZADA" ? 1 : 0)
      .ParamAsString("xml", xml)
      .ExecSQL();
}

}  // namespace

DemoSummary GerarBancoDemo(const std::filesystem::path& local, const std::filesystem::path& erp,
                           const DemoOptions& options) {
  // Only the date part is kept, so notes are placed relative to midnight; an options.hoje of zero
  // means today.
  const base::TDateTime hoje = base::DateOf(options.hoje != 0 ? options.hoje : base::Now());
  // The same seed reproduces the same random sequence for the generator; GUIDs and certificate
  // keys still differ between runs.
  std::mt19937 random(options.semente);
  DemoSummary summary;

  // Both files are open before any insert. If anything throws before the commits, each destructor
  // deletes its temporary file and the targets are not touched.
  FileUnderConstruction local_db(local);
  FileUnderConstruction erp_db(erp);
  CreateLocalSchema(local_db.Connection());
  CreateErpSchema(erp_db.Connection());
  db::Query ql(local_db.Shared());
  db::Query qe(erp_db.Shared());

  int indice = 0;
  // Companies are taken in list order; an options.empresas of zero or less writes none.
  for (const auto& e : Empresas()) {
    if (indice >= options.empresas) break;
    ++indice;
    InserirEmpresa(ql, e);
    ++summary.empresas;
    // Valid from before the first note until well after today, whichever today the
    // caller gave.
    const std::int64_t agora = base::DateTimeToUnix(std::max(base::Now(), hoje));
    // Without options.assinar the PFX stays empty, and AssinadorDemo then skips signing.
    const std::string pfx =
        options.assinar ? GerarCertificadoDemo(e.nome, e.cnpj, kSenhaCertificado,
                                               base::DateTimeToUnix(base::IncMonth(hoje, -3)),
                                               agora + 5LL * 366 * 86400)
                        : std::string();
    AssinadorDemo assinador(pfx, kSenhaCertificado, e.csc_homologacao, e.csc_producao);
    GeradorNotas gerador(random, {e.id, e.nome, e.fantasia, e.cnpj, e.ie, e.uf, e.c_uf, e.series}, hoje,
                         options.notas_por_empresa, assinador);
    // The loop ends when Proxima returns an empty optional, which happens once the company's notes
    // run out.
    while (auto nota = gerador.Proxima()) {
      const NotaDemo& n = *nota;
      // Notes marked somente_erp exist only in the ERP file and are counted as missing locally.
      // Their dead messages and ERP sales are still written.
      if (!n.somente_erp) {
        InserirNota(ql, n);
        ++summary.notas;
        if (!n.conteudo.empty()) {
          InserirConteudo(ql, n.id_conteudo, n.chave, n.conteudo);
          ++summary.conteudos;
        }
      } else {
        ++summary.faltantes_locais;
      }
      for (const auto& m : n.mensagens_mortas) {
        InserirMensagemMorta(ql, "nfce_mensagem_morta", n.id_empresa, m);
        ++summary.mensagens_mortas;
      }
      for (const auto& m : n.mensagens_mortas_cloud) {
        InserirMensagemMorta(ql, "nfce_mensagemcloud_morta", n.id_empresa, m);
        ++summary.mensagens_mortas_cloud;
      }
      for (const auto& v : n.vendas_erp) {
        InserirVenda(qe, n, v.numero, v.data, v.valor, v.xml);
        ++summary.vendas_erp;
      }
    }
    // Rows an operator would rather not see but the program must survive.
    InserirMensagemMorta(ql, "nfce_mensagem_morta", e.id, "mensagem corrompida {");
    InserirMensagemMorta(ql, "nfce_mensagemcloud_morta", e.id, R"({"chaveEletronica":"","RP":"9"})");
    summary.mensagens_mortas += 1;
    summary.mensagens_mortas_cloud += 1;
  }
  // The local file is committed and renamed before the ERP one, so a failing ERP commit leaves the
  // new local file beside the previous ERP file.
  local_db.Commit();
  erp_db.Commit();
  return summary;
}

}  // namespace app::demo
