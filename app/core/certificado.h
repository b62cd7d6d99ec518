#pragma once
// The company certificate files (.pfx): the rule that names a company's, and how the
// program reads and writes one. A certificate holds the company's private key: its
// owner (the account that copied or fetched it) writes it, every account of the
// shop's group reads it, as each of them signs with it, and no other account of the
// machine may do either (base::Partilha::DireitosDeCertificado).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/modelo.h"
#include "base/pastas.h"
#include "base/text.h"

namespace app {

// The digits of a text, in order.
using base::SomenteNumeros;

// PathEmpresas/<cnpj>_<ie>/Cert/<cnpj>.pfx, with the CNPJ's and the state
// registration's digits, "ISENTO" for a registration without digits. Creates and
// checks nothing.
std::filesystem::path CaminhoCertificado(const TOstrelModeloEmpresa& empresa);

// The most a certificate file may hold: a PKCS#12 file of a certificate, its key and
// its chain takes a few KB.
inline constexpr std::uintmax_t kLimiteCertificado = 1024 * 1024;

// The certificate at `caminho`, read whole through the program's folders (no link
// followed), when there is one; nothing when no file has its name, nor a folder on
// the way. A certificate that is there but that this account cannot read, or that
// lets others read or change it (and is not this account's to set right), raises
// base::Exception naming the file, its owner, group and rights, and what to do
// (base::LerCertificado): it is never taken for a missing one.
std::optional<std::string> LerCertificado(const std::filesystem::path& caminho);

// Writes a certificate to `caminho` whole (a reader sees the old file or the new
// one), with a certificate's rights whatever the umask. Its folder is made when
// missing: a company's certificate folder (`pasta` Acesso::Certificado, which its
// owner writes and the group only reads) or a folder every account of the group
// writes its own certificates in (Acesso::Compartilhada). Raises base::Exception in
// Portuguese.
void GravarCertificado(const std::filesystem::path& caminho, std::string_view bytes,
                       base::Acesso pasta = base::Acesso::Certificado);

// Copies the certificate file the user chose to `destino` (GravarCertificado). Any
// failure raises "Não foi possível copiar o certificado para <destino>." followed by
// why.
void CopiarCertificado(const std::filesystem::path& origem, const std::filesystem::path& destino);

}  // namespace app
