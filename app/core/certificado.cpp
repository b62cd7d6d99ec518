/*
 * Builds the path of a company's certificate and moves its bytes through the program's folders.
 * CaminhoCertificado gives the path, and LerCertificado and GravarCertificado read and write at
 * it. CopiarCertificado reads a file the user chose, within kLimiteCertificado, and hands its
 * bytes to GravarCertificado. Every failure leaves as base::Exception.
 */
#include "app/core/certificado.h"

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"

namespace app {

std::filesystem::path CaminhoCertificado(const TOstrelModeloEmpresa& empresa) {
  const std::string cnpj = SomenteNumeros(empresa.NumDocumento);
  std::string ie = SomenteNumeros(empresa.InscricaoEstadual);
  if (ie.empty()) ie = "ISENTO";
  // For example, NumDocumento "12.345.678/0001-90" with no registration digits gives
  // PathEmpresas/12345678000190_ISENTO/Cert/12345678000190.pfx.
  return TOstrelResources::GetInstance().PathEmpresas() / base::Format("%s_%s", {cnpj, ie}) / "Cert" /
         (cnpj + ".pfx");
}

std::optional<std::string> LerCertificado(const std::filesystem::path& caminho) {
  const auto pasta = AbrirPastaExistenteDoPrograma(caminho.parent_path(), base::Acesso::Certificado);
  // A folder missing on the way means no certificate yet; the file itself is judged by
  // base::LerCertificado.
  if (!pasta) return std::nullopt;
  return base::LerCertificado(*pasta, caminho.filename().string(), PartilhaDoPrograma(), kLimiteCertificado);
}

void GravarCertificado(const std::filesystem::path& caminho, std::string_view bytes, base::Acesso pasta) {
  const base::Partilha partilha = PartilhaDoPrograma();
  // When the shop's group is unknown, only the owner may read and write the file (0600).
  const mode_t direitos =
      partilha.Conhecida() ? base::Partilha::DireitosDeCertificado(partilha.Referencia(), partilha.Referencia()) : 0600;
  GravarArquivoDoPrograma(AbrirPastaDoPrograma(caminho.parent_path(), pasta), caminho.filename().string(), bytes,
                          std::filesystem::perms(direitos));
}

void CopiarCertificado(const std::filesystem::path& origem, const std::filesystem::path& destino) {
  try {
    base::ArquivoLido lido = base::LerArquivoComum(origem, kLimiteCertificado);
    if (lido.falha == base::ArquivoLido::Falha::GrandeDemais)
      throw base::Exception("O arquivo \"" + origem.string() + "\" tem " + std::to_string(lido.tamanho) +
                            " bytes, mais do que um certificado tem: escolha o arquivo .pfx ou .p12 do certificado.");
    // Any other failure is told as a file that cannot be read is.
    if (lido.falha != base::ArquivoLido::Falha::Nenhuma) lido.bytes = base::ReadFileBytes(origem);
    GravarCertificado(destino, lido.bytes);
  } catch (const std::exception& e) {
    // Wraps every failure, the too-large one included, so the message always opens with the
    // destination.
    throw base::Exception("Não foi possível copiar o certificado para " + destino.string() + ". " + e.what());
  }
}

}  // namespace app
