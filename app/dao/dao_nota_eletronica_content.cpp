#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/base64.h"

namespace app {
namespace {

class TOstrelDAONotaEletronicaContent
    : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAONotaEletronicaContent> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  void Salvar(const std::string& chave, const std::string& xml) override {
    // MERGE on SQL Server, an upsert on SQLite: the dialect writes the lines.
    db::Query& q = Query();
    for (const auto& line : q.GetDialect().Upsert("nfce_notaeletronica_content",
                                                  {{"idEmpresa", true}, "chaveEletronica"}, {"xmlContent64"}))
      q.SQL(line);
    q.ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ParamAsString("xmlContent64", base::EncodeBase64Lines(xml))
        .ExecSQL();
  }
};

}  // namespace

std::shared_ptr<IOstrelDAONotaEletronicaContent> NewOstrelDAONotaEletronicaContent(
    std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAONotaEletronicaContent>(std::move(components));
}

}  // namespace app
