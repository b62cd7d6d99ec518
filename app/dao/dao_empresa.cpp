/*
 * Reads companies from velmora_empresa: a short list of identity columns for every company, or the
 * full record of one company by id. Both statements run on the base's kept query and are mapped by
 * one DataSetToObject, which tells the two shapes apart by whether the UF column was selected.
 */
#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/text.h"

namespace app {
namespace {

class TOstrelDAOEmpresa : public TOstrelDAOBase<TOstrelModeloEmpresa>, public IOstrelDAOEmpresa {
 public:
  using TOstrelDAOBase::TOstrelDAOBase;

  // No company filter: every row of the table is listed, and without the registration, CSC and
  // certificate columns.
  std::unique_ptr<TOstrelListaEmpresas> Listar() override {
    Query().SQL("select id, nome, nomeFantasia, numDocumento from velmora_empresa");
    return AbrirLista();
  }

  std::unique_ptr<TOstrelModeloEmpresa> BuscarPorId(const std::string& id) override {
    Query()
        .SQL("select id, nome, nomeFantasia, numDocumento, inscricaoEstadual, UF, CscHomId, CscHomCodigo,")
        .SQL("  CscProdId, CscProdCodigo, CertificadoSenha")
        .SQL("from velmora_empresa")
        .SQL("where " + MesmoId("id", ":id"))
        .ParamAsString("id", id);
    return AbrirObjeto();
  }

 protected:
  std::unique_ptr<TOstrelModeloEmpresa> DataSetToObject(db::ResultSet& rows) override {
    if (rows.IsEmpty()) return nullptr;
    auto e = std::make_unique<TOstrelModeloEmpresa>();
    // The emitter's ids come as upper-case GUIDs in braces; the program works with
    // the bare lower-case form.
    e->Id = IdNormalizado(rows.FieldByName("Id").AsString());
    e->Nome = rows.FieldByName("Nome").AsString();
    e->NomeFantasia = rows.FieldByName("NomeFantasia").AsString();
    e->NumDocumento = rows.FieldByName("NumDocumento").AsString();
    // Only BuscarPorId selects these columns, so records from Listar keep these fields empty.
    if (rows.HasField("UF")) {
      e->InscricaoEstadual = rows.FieldByName("InscricaoEstadual").AsString();
      e->UF = rows.FieldByName("UF").AsString();
      e->CscHomId = rows.FieldByName("CscHomId").AsString();
      e->CscHomCodigo = rows.FieldByName("CscHomCodigo").AsString();
      e->CscProdId = rows.FieldByName("CscProdId").AsString();
      e->CscProdCodigo = rows.FieldByName("CscProdCodigo").AsString();
      e->CertificadoSenha = rows.FieldByName("CertificadoSenha").AsString();
    }
    return e;
  }
};

}  // namespace

std::shared_ptr<IOstrelDAOEmpresa> NewOstrelDAOEmpresa(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOEmpresa>(std::move(components));
}

}  // namespace app
