#pragma once
// Builds, for one company and one environment, an emitter adapter ready to sign and
// send: the company's CSC and state, a certificate (the company's own file, else the
// one the cloud service holds for it, else the Windows store) and the environment.
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "app/services/emissor/emissor_dude.h"

namespace app {

extern const char* const kMensagemEmpresaNaoEncontrada;

// The prepared adapter, the caller's. Raises kMensagemEmpresaNaoEncontrada when the
// local database has no such company, and LerCertificado's failure when the
// company's certificate is there but cannot be used by this account (the cloud
// service is then not asked); failures of the cloud service pass on, but for a 404
// (no company or no certificate there), which leads to the Windows store.
std::unique_ptr<TOstrelComponentsEmissorDUDe> PrepararEmissor(const std::string& id_empresa, TNFCeAmbiente ambiente,
                                                              IOstrelDAOFactory& dao, IOstrelComponents& components);

}  // namespace app
