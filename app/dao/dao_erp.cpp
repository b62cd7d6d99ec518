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

// The ERP's database kept where the ERP keeps it and linked beside the local one. The
// accounts of the shop's group put names in that folder, and a link of theirs could
// lead the import to read and write any other file: only a link root or the program
// folder's owner put there is followed, to a regular file of one name (a second name
// may be a copy made with hard links, which is the same file), opened by its real
// path so that SQLite keeps what it keeps beside it where the ERP looks for it.
std::filesystem::path BancoDoErpPorLink(const std::filesystem::path& arquivo, const struct stat& st,
                                        const db::Loja& loja) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path lido = fs::read_symlink(arquivo, ec);
  const std::string citado = base::CaminhoNoShell(arquivo.string());
  const std::string texto = "O banco do ERP " + citado + " (" + base::DonoEDireitos(st) + ") é um link simbólico" +
                            (ec ? std::string() : " para " + base::CaminhoNoShell(lido.string()));
  const uid_t dono = loja.conhecida ? loja.st.st_uid : 0;
  const std::string quem = dono == 0 ? std::string("root") : "root ou " + base::NomeDaConta(dono) +
                                                                  " (dono da pasta do programa)";
  if (st.st_uid != 0 && st.st_uid != dono) {
    std::string dito = texto + ", posto por uma conta que não é " + quem +
                       ": o programa só segue um link na pasta do banco de dados posto por " +
                       (dono == 0 ? std::string("root") : "eles") +
                       ", pois as contas do grupo põem nomes ali, e um link delas poderia levar a importação a ler e "
                       "gravar qualquer outro arquivo.";
    if (ec) throw base::Exception(dito + " Ponha nesse lugar um link seu para o banco do ERP e tente de novo.");
    throw base::Exception(dito + " Confira que ele leva ao banco do ERP e ponha no lugar dele um link seu, igual: "
                                 "como root, " +
                          db::RodeOsComandos({"ln -sfT " + base::CaminhoNoShell(lido.string()) + " " + citado}) +
                          "e tente de novo.");
  }
  const fs::path alvo = fs::canonical(arquivo, ec);
  struct stat banco {};
  const bool visto = !ec && ::lstat(alvo.c_str(), &banco) == 0;
  if (!visto || !S_ISREG(banco.st_mode) || banco.st_nlink != 1)
    throw base::Exception(texto + ", que não leva a um arquivo comum de um nome só" +
                          (!visto ? std::string()
                                  : " (" + base::CaminhoNoShell(alvo.string()) + ": " +
                                        (S_ISREG(banco.st_mode) ? "tem " + std::to_string(banco.st_nlink) + " nomes"
                                                                : "é " + base::TipoDoArquivo(banco.st_mode)) +
                                        ")") +
                          ": um segundo nome (um link físico, como os de uma cópia feita com cp -al) é o mesmo "
                          "arquivo, e o SQLite guardaria ao lado de cada nome o que desfaz uma gravação. Faça o link "
                          "levar ao arquivo do banco do ERP, de um nome só, e tente de novo.");
  return alvo;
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
    std::filesystem::path arquivo = std::filesystem::path(principal).parent_path() / (FBanco + ".db");
    if (struct stat st {}; !principal.empty() && ::lstat(arquivo.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      arquivo = BancoDoErpPorLink(arquivo, st, db::DefinirLoja(connection.Params()));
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
