#pragma once
// The authorities a SEFAZ server's certificate is checked against: the system's, the
// ICP-Brasil roots the program carries (many SEFAZ services chain to them and Debian's
// store holds none) and, when the settings name one, a file of extra authorities.
#include <openssl/types.h>

#include <string>

namespace DUDeOpenSSLConfianca {

// The ICP-Brasil roots compiled into the program, PEM.
std::string RaizesICPBrasilPem();

// A new store (one reference, the caller's) with the system's authorities (the bundle
// file and the hashed folder libcurl was built with, each skipped when empty; OpenSSL's
// default places when both are), the ICP-Brasil roots and the certificates of
// arquivoCA (skipped when empty). A file of extra authorities that cannot be read
// gives nullptr and the reason in erro.
X509_STORE* NovoArmazem(const std::string& arquivoSistema, const std::string& pastaSistema,
                        const std::string& arquivoCA, std::string& erro);

}  // namespace DUDeOpenSSLConfianca
