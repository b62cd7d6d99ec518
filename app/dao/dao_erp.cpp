#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "app/db/pasta_de_dados.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/pastas.h"
#include "base/text.h"
#include "base/text_file.h"

namespace app {
namespace {

bool NomeDeBancoValido(const std::string& nome) {
  for (char c : nome) {
    const bool ok = c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  return true;
}

// The ERP's database reached through a link beside the local one. The guard opens no
// link there (a till user could put one in the folder's place of any file), and the
// import reads it only at that name: so the ERP's file itself goes there, with what
// SQLite keeps beside it, and the link where the ERP opens it, which the ERP follows.
std::string BancoDoErpPorLink(const std::filesystem::path& arquivo, const struct stat& st) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path lido = fs::read_symlink(arquivo, ec);
  const fs::path alvo = ec ? fs::path() : (arquivo.parent_path() / lido).lexically_normal();
  const std::string citado = base::CaminhoNoShell(arquivo.string());
  std::string texto = "O banco do ERP " + citado + " (" + base::DonoEDireitos(st) + ") é um link simbólico" +
                      (ec ? std::string() : " para " + base::CaminhoNoShell(lido.string())) +
                      ", e o programa não segue links na pasta do banco de dados, onde as contas do grupo põem nomes: "
                      "um link ali poderia levar a importação a ler qualquer outro arquivo. A importação lê o banco do "
                      "ERP só nesse lugar, pelo nome dele seguido de \".db\", ao lado do banco do programa. ";
  struct stat banco {};
  if (alvo.empty() || ::lstat(alvo.c_str(), &banco) != 0 || !S_ISREG(banco.st_mode) || banco.st_nlink != 1)
    return texto + "O link não leva a um arquivo comum de um nome só: ponha no lugar dele o arquivo do banco do ERP "
                   "e tente de novo.";
  // The ERP's file and what SQLite keeps beside it (a journal that undoes a write that
  // died midway, the rows of a write-ahead log), each by its own name: never into a
  // folder that stands at the name meanwhile (-T), nor through a link.
  std::vector<std::string> comandos;
  for (const char* lado : {"", "-journal", "-wal", "-shm"}) {
    struct stat junto {};
    const fs::path de = alvo.string() + lado;
    if (*lado && (::lstat(de.c_str(), &junto) != 0 || !S_ISREG(junto.st_mode))) continue;
    comandos.push_back("mv -T " + base::CaminhoNoShell(de.string()) + " " +
                       base::CaminhoNoShell(arquivo.string() + lado));
  }
  comandos.push_back("ln -sT " + citado + " " + base::CaminhoNoShell(alvo.string()));
  struct stat pasta {};
  const std::string grupo =
      ::stat(arquivo.parent_path().c_str(), &pasta) == 0 ? " do grupo " + base::NomeDoGrupo(pasta.st_gid) : "";
  return texto + "Ponha nesse lugar o próprio arquivo do banco do ERP, com o que o SQLite guarda ao lado dele, e no "
                 "lugar de onde o ERP o abre um link para ele, que o ERP segue (o ERP passa a gravar ao lado dele "
                 "nessa pasta" + grupo + "): com o ERP e o programa fechados em todas as contas, como root, " +
         db::RodeOsComandos(comandos) + "e tente de novo.";
}

class TOstrelDAOERP : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAOERP> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  IOstrelDAOERP& Banco(const std::string& value) override {
    FBanco = base::Trim(value);
    return *this;
  }

  std::unique_ptr<TOstrelListaNotas> ListarFaltantes(TNFCeAmbiente ambiente, const std::string& cnpj,
                                                     base::TDateTime inicio, base::TDateTime fim) override {
    Periodo(cnpj, inicio, fim)
        .SQL("and not exists (")
        .SQL("  select 1 from nfce_notaeletronica n")
        .SQL("  where n.chaveEletronica = c.SefazKey")
        .SQL("  and " + MesmoId("n.idEmpresa", ":idEmpresa"))
        .SQL("  and n.ambiente = :ambiente)")
        .SQL("group by c.SefazKey")
        .SQL("order by max(c.NumberNote)")
        .ParamAsString("ambiente", AmbienteToStr(ambiente));
    return AbrirLista();
  }

  std::unique_ptr<TOstrelListaNotas> ListarImportadasSemIntegracao(TNFCeAmbiente ambiente, const std::string& cnpj,
                                                                   base::TDateTime inicio,
                                                                   base::TDateTime fim) override {
    // The local row's id tells whose row it is; it is a name hashed, which the
    // statement cannot compute, so the rows are told apart as they are read.
    Periodo(cnpj, inicio, fim, true)
        .SQL("and n.Integrado = 0")
        .SQL("group by c.SefazKey, n.Id")
        .SQL("order by max(c.NumberNote)")
        .ParamAsString("ambiente", AmbienteToStr(ambiente));
    auto rows = Query().Open();
    auto lista = std::make_unique<TOstrelListaNotas>();
    for (rows->First(); !rows->Eof(); rows->Next()) {
      const std::string chave = rows->FieldByName("SefazKey").AsString();
      if (IdNormalizado(rows->FieldByName("IdLocal").AsString()) ==
          IdNormalizado(IdNotaInserida(FIdEmpresa, ambiente, chave)))
        lista->Add(DataSetToObject(*rows));
    }
    return lista;
  }

  std::string XmlPorChave(const std::string& chave) override {
    const std::string tabela = TabelaERP();
    db::Query& q = Query();
    q.SQL("select " + q.GetDialect().Top(1) + "Xml from " + tabela)
        .SQL("where SefazKey = :chaveEletronica")
        .SQL("and Xml like '%<nfeProc%'")
        .SQL("order by NumberNote desc");
    const std::string limit = q.GetDialect().Limit(1);
    if (!limit.empty()) q.SQL(limit);
    q.ParamAsString("chaveEletronica", chave);
    auto rows = q.Open();
    if (rows->IsEmpty()) return {};
    rows->First();
    return base::XmlBytesToUtf8Document(rows->FieldByName("Xml").AsString());
  }

 protected:
  std::unique_ptr<TOstrelModeloNotaEletronica> DataSetToObject(db::ResultSet& rows) override {
    if (rows.IsEmpty()) return nullptr;
    auto n = std::make_unique<TOstrelModeloNotaEletronica>();
    n->IdEmpresa = FIdEmpresa;
    n->ChaveEletronica = rows.FieldByName("SefazKey").AsString();
    n->Serie = rows.FieldByName("SerieNote").AsString();
    n->NumeroNota = rows.FieldByName("NumberNote").AsFloat();
    n->DataEmissao = rows.FieldByName("IssuanceDate").AsDateTime();
    n->ValorTotal = rows.FieldByName("ValueNote").AsFloat();
    n->Protocolo = rows.FieldByName("SefazProtocol").AsString();
    n->Cancelada = rows.FieldByName("Canceled").AsInteger() == 1;
    n->Inutilizada = rows.FieldByName("Unused").AsInteger() == 1;
    return n;
  }

 private:
  // The ERP's NFC-e sales of the CNPJ and period with the columns of
  // DataSetToObject, for the caller to go on with its condition on the company's
  // notes (n, of ":ambiente"), its grouping and its order. With `linha_local` each
  // sale comes with the local row of its key (IdLocal); sales without one are left
  // out.
  db::Query& Periodo(const std::string& cnpj, base::TDateTime inicio, base::TDateTime fim,
                     bool linha_local = false) {
    const std::string tabela = TabelaERP();  // checked before any line is put on the query
    Query()
        .SQL("select c.SefazKey,")
        .SQL("  max(c.SerieNote) as SerieNote,")
        .SQL("  max(c.NumberNote) as NumberNote,")
        .SQL("  min(c.IssuanceDate) as IssuanceDate,")
        .SQL("  max(c.ValueNote) as ValueNote,")
        .SQL("  max(c.SefazProtocol) as SefazProtocol,")
        .SQL("  max(cast(c.Canceled as int)) as Canceled,")
        .SQL(std::string("  max(cast(c.Unused as int)) as Unused") + (linha_local ? ", n.Id as IdLocal" : ""))
        .SQL("from " + tabela + " c");
    if (linha_local)
      Query()
          .SQL("join nfce_notaeletronica n on n.chaveEletronica = c.SefazKey")
          .SQL("  and " + MesmoId("n.idEmpresa", ":idEmpresa"))
          .SQL("  and n.ambiente = :ambiente");
    return Query()
        .SQL("where substring(c.SefazKey, 21, 2) = '65'")
        .SQL("and substring(c.SefazKey, 7, 14) = :cnpj")
        .SQL("and " + Momento("c.IssuanceDate") + " >= " + Momento(":dataInicio"))
        .SQL("and " + Momento("c.IssuanceDate") + " <= " + Momento(":dataFim"))
        .ParamAsString("cnpj", cnpj)
        .ParamAsDateTime("dataInicio", base::DateOf(inicio))
        .ParamAsDateTime("dataFim", base::EndOfTheDay(fim))
        .ParamAsString("idEmpresa", FIdEmpresa);
  }

  // The database name goes into the statement as text, so it is checked first.
  std::string TabelaERP() {
    if (FBanco.empty()) throw base::Exception("Banco do ERP não informado.");
    if (!NomeDeBancoValido(FBanco)) throw base::Exception("Nome de banco inválido: " + FBanco);
    auto connection = FComponents->Connection()->Connection();
    if (!connection->GetDialect().IsSqlServer()) AnexarBancoSqlite(*connection);
    return connection->GetDialect().QualifiedTable(FBanco, "SaleCustody");
  }

  // SQLite has no other databases on a server: the ERP database is the file named
  // after it beside the local database, attached under its name.
  void AnexarBancoSqlite(db::Connection& connection) {
    auto anexados = connection.Open({"select name, file from pragma_database_list", {}});
    std::string principal;
    for (anexados->First(); !anexados->Eof(); anexados->Next()) {
      const std::string nome = anexados->FieldByName("name").AsString();
      if (base::SameText(nome, FBanco)) return;
      if (nome == "main") principal = anexados->FieldByName("file").AsString();
    }
    const std::filesystem::path arquivo = std::filesystem::path(principal).parent_path() / (FBanco + ".db");
    if (struct stat st {}; !principal.empty() && ::lstat(arquivo.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw base::Exception(BancoDoErpPorLink(arquivo, st));
    if (principal.empty() || !std::filesystem::exists(arquivo))
      throw base::Exception("Banco do ERP não encontrado: " + arquivo.string());
    connection.AttachDatabase(FBanco, arquivo.string());
  }

  std::string FBanco;
};

}  // namespace

std::shared_ptr<IOstrelDAOERP> NewOstrelDAOERP(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOERP>(std::move(components));
}

}  // namespace app
