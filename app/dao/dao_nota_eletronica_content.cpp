/*
 * Stores each note's XML as Base64 text in nfce_notaeletronica_content, keyed by the company in
 * FIdEmpresa and the access key. It also lists the stored XML by key prefix and deletes it by key.
 * Salvar writes the dialect's upsert lines, so one call either creates or replaces the row.
 * ListarPorPrefixo decodes each row and raises on the first one that is not Base64.
 */
#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/base64.h"
#include "base/exceptions.h"
#include "base/text_file.h"

namespace app {
namespace {

class TOstrelDAONotaEletronicaContent
    : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAONotaEletronicaContent> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  void Salvar(const std::string& chave, const std::string& xml) override {
    // MERGE on SQL Server, an upsert on SQLite: the dialect writes the lines.
    db::Query& q = Query();
    // The key columns idEmpresa and chaveEletronica are those of the unique index
    // ux_notaeletronica_content, which the upsert relies on. xmlContent64 is the only column it
    // replaces.
    for (const auto& line : q.GetDialect().Upsert("nfce_notaeletronica_content",
                                                  {{"idEmpresa", true}, "chaveEletronica"}, {"xmlContent64"}))
      q.SQL(line);
    // EncodeBase64Lines here is paired with TryDecodeBase64 in ListarPorPrefixo.
    q.ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ParamAsString("xmlContent64", base::EncodeBase64Lines(xml))
        .ExecSQL();
  }

  std::vector<std::pair<std::string, std::string>> ListarPorPrefixo(const std::string& prefixo) override {
    // The prefix is placed into the like-pattern as given: "3524" becomes "3524%" and matches
    // every key of the company that begins with it.
    Query()
        .SQL("select chaveEletronica, xmlContent64 from nfce_notaeletronica_content")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica like :prefixo")
        .SQL("order by chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("prefixo", prefixo + "%");
    std::vector<std::pair<std::string, std::string>> lista;
    auto rows = Query().Open();
    for (rows->First(); !rows->Eof(); rows->Next()) {
      const std::string chave = rows->FieldByName("chaveEletronica").AsString();
      std::string bytes;
      // One stored value that is not Base64 aborts the whole listing with EConvertError naming its
      // key, and the rows already read are dropped.
      if (!base::TryDecodeBase64(rows->FieldByName("xmlContent64").AsString(), bytes))
        throw base::EConvertError("Não foi possível decodificar o XML armazenado da chave " + chave +
                                  ": o conteúdo não está em Base64.");
      // The decoded bytes go through XmlBytesToUtf8Document, so the caller always receives text in
      // that form.
      lista.emplace_back(chave, base::XmlBytesToUtf8Document(bytes));
    }
    return lista;
  }

  void Remover(const std::string& chave) override {
    Query()
        .SQL("delete from nfce_notaeletronica_content")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ExecSQL();
  }
};

}  // namespace

std::shared_ptr<IOstrelDAONotaEletronicaContent> NewOstrelDAONotaEletronicaContent(
    std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAONotaEletronicaContent>(std::move(components));
}

}  // namespace app
