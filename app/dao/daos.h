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

// A note's stored XML content (Base64 in MIME lines) decoded in one pass into a
// buffer sized for it, the XML's own line feeds and carriage returns dropped on the
// way when `sem_quebras`. False, leaving `out` alone, when it is not Base64.
bool DecodificarConteudoXml(std::string_view base64, bool sem_quebras, std::string& out);
// Whether the XML declares an encoding other than UTF-8, or starts with a UTF-16
// byte-order mark.
bool DeclaraOutraCodificacao(std::string_view xml);

}  // namespace app
