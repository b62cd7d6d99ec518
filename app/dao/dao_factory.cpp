/*
 * Hands out the data-access objects for the program's connection. Each is created on its first
 * request and kept for the factory's life, so repeated calls return the same object with the same
 * query. The company set by IdEmpresa is pushed into each company-limited object at every
 * hand-out, so a caller that changes the company and then asks again gets an object already
 * limited to it.
 */
#include "app/dao/daos.h"
#include "app/dao/sqlite_schema.h"

namespace app {
namespace {

class TOstrelDAOFactory : public IOstrelDAOFactory {
 public:
  explicit TOstrelDAOFactory(std::shared_ptr<IOstrelComponents> components) : FComponents(std::move(components)) {
    // SQLite files made by earlier versions declare this collation on their ids.
    RegisterIdCollation();
  }

  // Affects only later hand-outs; objects already handed out keep the previous company until their
  // kind is asked for again.
  IOstrelDAOFactory& IdEmpresa(const std::string& value) override {
    FIdEmpresa = value;
    return *this;
  }

  // The company list is not limited to one company, so this object gets no IdEmpresa and stays as
  // first made.
  std::shared_ptr<IOstrelDAOEmpresa> Empresa() override {
    if (!FEmpresaDAO) FEmpresaDAO = NewOstrelDAOEmpresa(FComponents);
    return FEmpresaDAO;
  }

  std::shared_ptr<IOstrelDAONotaEletronica> NotaEletronica() override {
    return Entregar(FNotaEletronicaDAO, NewOstrelDAONotaEletronica);
  }
  std::shared_ptr<IOstrelDAONotaEletronicaContent> NotaEletronicaContent() override {
    return Entregar(FNotaEletronicaContentDAO, NewOstrelDAONotaEletronicaContent);
  }
  std::shared_ptr<IOstrelDAOMensagemMorta> MensagemMorta() override {
    return Entregar(FMensagemMortaDAO, NewOstrelDAOMensagemMorta);
  }
  std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> SerieNumeracaoStatus() override {
    return Entregar(FSerieNumeracaoStatusDAO, NewOstrelDAOSerieNumeracaoStatus);
  }
  std::shared_ptr<IOstrelDAOERP> ERP() override { return Entregar(FERPDAO, NewOstrelDAOERP); }
  std::shared_ptr<IOstrelDAOMensagemCloud> MensagemCloud() override {
    return Entregar(FMensagemCloudDAO, NewOstrelDAOMensagemCloud);
  }

 private:
  // Created once and kept; set to the factory's company at every hand-out.
  template <typename Dao, typename Make>
  std::shared_ptr<Dao> Entregar(std::shared_ptr<Dao>& kept, Make make) {
    if (!kept) kept = make(FComponents);
    // Set even on a kept object: a copy obtained earlier and still held by a caller changes
    // company too, since both point to the same object.
    kept->IdEmpresa(FIdEmpresa);
    return kept;
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::string FIdEmpresa;
  std::shared_ptr<IOstrelDAOEmpresa> FEmpresaDAO;
  std::shared_ptr<IOstrelDAONotaEletronica> FNotaEletronicaDAO;
  std::shared_ptr<IOstrelDAONotaEletronicaContent> FNotaEletronicaContentDAO;
  std::shared_ptr<IOstrelDAOMensagemMorta> FMensagemMortaDAO;
  std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> FSerieNumeracaoStatusDAO;
  std::shared_ptr<IOstrelDAOERP> FERPDAO;
  std::shared_ptr<IOstrelDAOMensagemCloud> FMensagemCloudDAO;
};

}  // namespace

std::shared_ptr<IOstrelDAOFactory> NewOstrelDAOFactory(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOFactory>(std::move(components));
}

}  // namespace app
