/*
 * Builds an emissor for one company whose local row must exist. A readable certificate file at the
 * company's path is used with the local row's CSC and password. A missing file sends the adapter
 * to the cloud service for the company record and its PFX. A 404 from the cloud falls back to the
 * Windows store with the local password. The environment is set last.
 */
#include "app/services/emissor/preparar_emissor.h"

#include "app/core/certificado.h"
#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "cloud/clients/brasil.h"
#include "cloud/models/empresa.h"
#include "cloud/rest.h"

namespace app {

const char* const kMensagemEmpresaNaoEncontrada = "Empresa não encontrada localmente em velmora_empresa.";

std::unique_ptr<TOstrelComponentsEmissorDUDe> PrepararEmissor(const std::string& id_empresa, TNFCeAmbiente ambiente,
                                                              IOstrelDAOFactory& dao, IOstrelComponents& components) {
  auto emissor = std::make_unique<TOstrelComponentsEmissorDUDe>();
  const auto empresa = dao.IdEmpresa(id_empresa).Empresa()->BuscarPorId(id_empresa);
  if (!empresa) throw base::Exception(kMensagemEmpresaNaoEncontrada);
  const std::filesystem::path caminho = CaminhoCertificado(*empresa);
  // Only a certificate that is not there is fetched: one this account cannot read
  // raises here, saying whose it is and what to do, and no other replaces it.
  if (const std::optional<std::string> pfx = LerCertificado(caminho)) {
    components.Log()->Log("Certificado localizado automaticamente: %s.", {caminho.string()});
    emissor->EmpresaLocal(*empresa).CertificadoArquivo(caminho.string(), empresa->CertificadoSenha, *pfx);
  } else {
    try {
      components.Log()->Log("Certificado não encontrado em %s. Consultando empresa no ZELT.", {caminho.string()});
      TVelmoraClient& cliente = components.VelmoraClient(ambiente);
      const auto empresa_nuvem = cliente.Brasil().Empresa().Consultar(id_empresa);
      const auto certificado = cliente.Brasil().Empresa().InfoCertificado(id_empresa);
      emissor->Empresa(*empresa_nuvem).Certificado(*certificado, id_empresa);
    } catch (const EGBRestException& e) {
      // Any other HTTP status is raised again through RelancarFalhaDaNuvem; only 404, a company
      // the cloud does not know, reaches the fallback.
      if (e.StatusCode() != 404) RelancarFalhaDaNuvem(*components.Log(), e);
      components.Log()->Log("Empresa não encontrada no ZELT. Selecionando certificado instalado na máquina.");
      emissor->EmpresaLocal(*empresa).CertificadoDoWindows(empresa->CertificadoSenha);
    }
  }
  // Set after Empresa or EmpresaLocal, so the CSC pair chosen for this environment comes from the
  // company just loaded.
  emissor->Ambiente(ambiente);
  return emissor;
}

}  // namespace app
