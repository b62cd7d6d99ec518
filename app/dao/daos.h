#pragma once
// The factory functions of the data-access objects (each makes a new object on the
// given components hub).
#include <memory>
#include <string>
#include <string_view>

#include "app/core/components.h"
#include "app/dao/interfaces.h"

namespace app {

std::shared_ptr<IOstrelDAOEmpresa> NewOstrelDAOEmpresa(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAONotaEletronica> NewOstrelDAONotaEletronica(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAONotaEletronicaContent> NewOstrelDAONotaEletronicaContent(
    std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOMensagemMorta> NewOstrelDAOMensagemMorta(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> NewOstrelDAOSerieNumeracaoStatus(
    std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOERP> NewOstrelDAOERP(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOMensagemCloud> NewOstrelDAOMensagemCloud(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOFactory> NewOstrelDAOFactory(std::shared_ptr<IOstrelComponents> components);

// The id of the note row that IOstrelDAONotaEletronica::Inserir writes for the
// company (in any form), environment and access key: a GUID made from the three, in
// the upper-case braced form. The emitter gives its rows random ids, so a row with
// this id is one this program inserted.
std::string IdNotaInserida(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& chave);

}  // namespace app
