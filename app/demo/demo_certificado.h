#pragma once
// The demo companies' certificates, made with OpenSSL when the demo is generated: no
// key of them is ever kept in the repository. They are self-signed and chain to no
// ICP-Brasil authority, so SEFAZ refuses them; they only sign the demo's notes.
#include <cstdint>
#include <string>

namespace app::demo {

// A PKCS#12 file (RSA-2048 key and certificate) protected by `senha`, for the holder
// `nome` and its `cnpj`, written as the NF-e component reads an e-CNPJ's subject
// ("NOME:CNPJ" in the common name). Valid from `inicio` to `fim` (Unix seconds).
std::string GerarCertificadoDemo(const std::string& nome, const std::string& cnpj, const std::string& senha,
                                 std::int64_t inicio, std::int64_t fim);

}  // namespace app::demo
