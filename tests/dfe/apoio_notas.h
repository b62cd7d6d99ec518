#pragma once
// What the note-list and service tests share: the NFC-e samples, a certificate of the
// samples' emitter and an NFC-e component set up for them (Bahia, homologation, a CSC).
#include <string>

#include "base/files.h"
#include "dfe/nota_fiscal.h"
#include "support/pki.h"
#include "tests/dfe/apoio_componente.h"

namespace dfeteste {

// The emitter of the NFC-e samples.
inline constexpr const char* kCNPJAmostra = "33657677000156";
inline constexpr const char* kSenhaAmostra = "amostra-nfce";
inline constexpr const char* kCSCAmostra = "0123456789ABCDEF0123456789ABCDEF";

inline const testpki::Certificado& CertificadoAmostra() {
  static const testpki::Certificado cert =
      testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("PMZ CENTRO NORTE S/A", kCNPJAmostra));
  return cert;
}

inline const std::string& PfxAmostra() {
  static const std::string pfx = testpki::Pkcs12(CertificadoAmostra(), kSenhaAmostra);
  return pfx;
}

inline std::string Amostra(const std::string& nome) {
  return base::ReadFileBytes(std::string(NFCE_TEST_DATA_DIR) + "/samples/" + nome);
}

// An NFC-e component for the samples: model 65, layout 4.00, Bahia in homologation,
// OpenSSL and libxml2, the samples' certificate and a CSC; nothing saved.
struct NFCeDeTeste : NFeDeTeste {
  NFCeDeTeste() {
    TConfiguracoesNFe& conf = nfe.Configuracoes();
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    conf.Geral().SetIdCSC("1");
    conf.Geral().SetCSC(kCSCAmostra);
    conf.Geral().SetSalvar(false);
    conf.Arquivos().SetSalvar(false);
    conf.WebServices().SetUF("BA");
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    conf.Certificados().SetDadosPFX(PfxAmostra());
    conf.Certificados().SetSenha(kSenhaAmostra);
  }
  TNotasFiscais& Notas() { return nfe.NotasFiscais(); }
};

}  // namespace dfeteste
