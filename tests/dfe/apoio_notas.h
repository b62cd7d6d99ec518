#pragma once
// What the note-list and service tests share: the NFC-e samples, a certificate of the
// samples' emitter and an NFC-e component set up for them (Bahia, homologation, a CSC).
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// A printer that records what it was handed.
class DANFEDeTeste : public IDUDeDANFE {
 public:
  explicit DANFEDeTeste(std::string classe = "TDUDeNFeDANFCEFR") : FClasse(std::move(classe)) {}
  void SetDUDeNFe(TDUDeNFe* componente) override { servindo = componente; }
  TDUDeTipoImpressao TipoDANFE() const override { return TDUDeTipoImpressao::tiNFCe; }
  std::string NomeClasse() const override { return FClasse; }
  void SetIndiceNota(int i) override { indice = i; }
  std::string ArquivoPDF() const override { return pdf; }
  void ImprimirDANFE(const TNFe* nfe) override { Registrar("DANFE", nfe); }
  void ImprimirDANFECancelado(const TNFe* nfe) override { Registrar("Cancelado", nfe); }
  void ImprimirDANFEResumido(const TNFe* nfe) override { Registrar("Resumido", nfe); }
  void ImprimirDANFEPDF(const TNFe* nfe) override { Registrar("PDF", nfe); }
  void ImprimirDANFEPDF(std::ostream& saida, const TNFe* nfe) override {
    saida << "%PDF";
    Registrar("PDF-stream", nfe);
  }
  void ImprimirDANFEResumidoPDF(const TNFe* nfe) override { Registrar("ResumidoPDF", nfe); }
  void ImprimirDANFEResumidoPDF(std::ostream&, const TNFe* nfe) override { Registrar("ResumidoPDF-stream", nfe); }
  void ImprimirEVENTO(const TNFe* nfe) override { Registrar("EVENTO", nfe); }
  void ImprimirEVENTOPDF(const TNFe* nfe) override { Registrar("EVENTOPDF", nfe); }
  void ImprimirINUTILIZACAO(const TNFe* nfe) override { Registrar("INUTILIZACAO", nfe); }
  void ImprimirINUTILIZACAOPDF(const TNFe* nfe) override { Registrar("INUTILIZACAOPDF", nfe); }

  TDUDeNFe* servindo = nullptr;
  int indice = -1;
  std::string pdf;
  std::vector<std::pair<std::string, const TNFe*>> impressos;

 private:
  void Registrar(const std::string& o, const TNFe* nfe) { impressos.emplace_back(o, nfe); }
  std::string FClasse;
};

}  // namespace dfeteste
