#include "app/core/certificado.h"

#include "app/core/settings.h"
#include "base/format.h"

namespace app {

std::filesystem::path CaminhoCertificado(const TOstrelModeloEmpresa& empresa) {
  const std::string cnpj = SomenteNumeros(empresa.NumDocumento);
  std::string ie = SomenteNumeros(empresa.InscricaoEstadual);
  if (ie.empty()) ie = "ISENTO";
  return TOstrelResources::GetInstance().PathEmpresas() / base::Format("%s_%s", {cnpj, ie}) / "Cert" /
         (cnpj + ".pfx");
}

}  // namespace app
