/*
 * Loads a provider's certificate from the first source the front names, and leaves the provider
 * unloaded after any failure. The getters load on demand, and operations a provider does not offer
 * raise through NaoSuportado. The URL source keeps a local PKCS#12 copy. The copy is reused when
 * it opens and either has more than 15 days of validity left or was written today. Otherwise the
 * file is downloaded without the HTTP client certificate. The download's status and content are
 * checked, and its holder is compared with the copy's. The new file then replaces the copy
 * atomically.
 */
#include "dfe_ssl/crypto.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/pastas.h"
#include "base/format.h"
#include "base/system.h"
#include "dfe_ssl/dfe_ssl.h"

namespace fs = std::filesystem;

namespace {

// floor drops the time of day, so 45000.75 and 45000.1 are both day 45000.
int DiaDe(base::TDateTime data) { return static_cast<int>(std::floor(data)); }

// The file's modification time in local time.
base::TDateTime DataModificacao(const fs::path& arquivo) {
  // The file clock is converted to the system clock, so the count is in seconds since the Unix
  // epoch, which UnixToLocalDateTime takes.
  const auto quando = std::chrono::file_clock::to_sys(fs::last_write_time(arquivo));
  return base::UnixToLocalDateTime(std::chrono::duration_cast<std::chrono::seconds>(quando.time_since_epoch()).count());
}

// Turns UseCertificateHTTP off for one request and back on afterwards, also on failure.
class SemCertificadoHTTP {
 public:
  explicit SemCertificadoHTTP(TDFeSSL& ssl) : FSSL(ssl), FAnterior(ssl.UseCertificateHTTP()) {
    ssl.SetUseCertificateHTTP(false);
  }
  // Restores the value saved at construction, which may have been off already.
  ~SemCertificadoHTTP() { FSSL.SetUseCertificateHTTP(FAnterior); }
  SemCertificadoHTTP(const SemCertificadoHTTP&) = delete;
  SemCertificadoHTTP& operator=(const SemCertificadoHTTP&) = delete;

 private:
  TDFeSSL& FSSL;
  bool FAnterior;
};

}  // namespace

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& DFeSSL) : FpDFeSSL(DFeSSL) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

std::string TDFeSSLCryptClass::CertPFXData() { return FpDFeSSL.DadosPFX(); }

void TDFeSSLCryptClass::NaoSuportado(const std::string& operacao) const {
  throw EDUDeDFeException("\"" + operacao + "\" não suportado em: " + NomeClasse());
}

void TDFeSSLCryptClass::CarregarCertificado() {
  // A reload starts from an empty record and list, whatever was loaded before.
  DescarregarCertificado();
  Clear();
  try {
    if (!FpDFeSSL.URLPFX().empty())
      CarregarCertificadoDeURLPFX();
    else if (!FpDFeSSL.DadosPFX().empty())
      CarregarCertificadoDeDadosPFX();
    else if (!FpDFeSSL.ArquivoPFX().empty())
      CarregarCertificadoDeArquivoPFX();
    else if (!FpDFeSSL.NumeroSerie().empty())
      CarregarCertificadoDeNumeroSerie();
    else
      throw EDUDeDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    // This step runs inside the try, so a failure here also unloads the provider.
    AposCarregarCertificado();
  } catch (...) {
    DescarregarCertificado();
    throw;
  }
  // Set only after every step has succeeded.
  FpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario() {
  if (!FpCertificadoLido) CarregarCertificado();
}

void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
  FpListaCertificados.Clear();
}

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  FpCertificadoLido = false;
}

std::string TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) { NaoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const std::string&, bool) { NaoSuportado("ValidarHash"); }

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) { NaoSuportado("CarregarCertificadoPublico"); }

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  throw EDUDeDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + NomeClasse());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() { NaoSuportado("CarregarCertificadoDeNumeroSerie"); }

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  std::error_code ec;
  // With an error code, a missing or unreadable path gives false instead of a filesystem
  // exception, and the message reports it as not found.
  if (!fs::is_regular_file(arquivo, ec)) throw EDUDeDFeException("Arquivo: " + arquivo + " não encontrado");
  // The file's bytes become the front's DadosPFX, which the data loader then reads.
  FpDFeSSL.SetDadosPFX(base::ReadFileBytes(arquivo));
  CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  // Loading rewrites the front's sources, so the address and the local copy are read first.
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  const std::string url = FpDFeSSL.URLPFX();

  std::string cnpjDaCopia;
  std::error_code ec;
  if (!arquivo.empty() && fs::is_regular_file(arquivo, ec)) {
    bool copiaAbriu = false;
    try {
      CarregarCertificadoDeArquivoPFX();
      // The copy counts as opened only when the load and the follow-up step both succeed.
      AposCarregarCertificado();
      copiaAbriu = true;
    } catch (const base::Exception&) {
      // A local copy that no longer opens counts as absent: the download replaces it.
      DescarregarCertificado();
    }
    if (copiaAbriu) {
      cnpjDaCopia = FpDadosCertificado.CNPJ();
      const int hoje = DiaDe(base::Now());
      // If the copy expires in 20 days, 20 > 15 and it is kept. If it expires in 10 days and was
      // written yesterday, a new file is downloaded. If it was written today it is kept, so a
      // near-expiry copy is downloaded at most once a day.
      if (DiaDe(FpDadosCertificado.DataVenc()) - hoje > 15 || DiaDe(DataModificacao(arquivo)) >= hoje) return;
    }
  }

  std::string dados;
  {
    // The block's scope limits the client-certificate switch to this one GET.
    SemCertificadoHTTP semCertificado(FpDFeSSL);
    dados = FpDFeSSL.HTTPGet(url);
  }
  const int status = FpDFeSSL.HTTPResultCode();
  // Only 200 to 202 are accepted; a 204 or a 404 raises with the code and the URL.
  if (status < 200 || status > 202)
    throw EDUDeDFeException(base::Format("Http erro %d, baixando Certificado de %s", {status, url}));
  const std::string invalido = base::Format("Certificado obtido de %s é inválido", {url});
  if (dados.empty()) throw EDUDeDFeException(invalido);

  try {
    FpDFeSSL.SetDadosPFX(dados);
    // The copy's record is cleared before the downloaded bytes are loaded. Any failure while
    // loading is reported as an invalid certificate from that URL.
    DescarregarCertificado();
    CarregarCertificadoDeDadosPFX();
  } catch (const base::Exception&) {
    throw EDUDeDFeException(invalido);
  }

  // Holders are compared only when a copy opened. A download for another CNPJ raises before the
  // copy on disk is overwritten.
  if (!cnpjDaCopia.empty() && FpDadosCertificado.CNPJ() != cnpjDaCopia)
    throw EDUDeDFeException(base::Format("CNPJ do Certificado obtido de %s é diferente do CNPJ atual", {url}));

  // Without a local path, the download is only used for this load and no copy is kept.
  if (!arquivo.empty()) {
    // The PKCS#12 holds the private key: owner-only, and the old copy stays whole
    // until the new one is complete.
    base::CriarPastas(fs::path(arquivo).parent_path(), base::Acesso::Privada);
    base::WriteFileAtomic(arquivo, dados, fs::perms::owner_read | fs::perms::owner_write);
  }
}

const TDadosCertificado& TDFeSSLCryptClass::DadosCarregados() {
  // Loads only while no serial number is held; a record that already has one is returned as it is.
  if (FpDadosCertificado.NumeroSerie().empty()) CarregarCertificadoSeNecessario();
  return FpDadosCertificado;
}

std::string TDFeSSLCryptClass::CertNumeroSerie() { return DadosCarregados().NumeroSerie(); }
std::string TDFeSSLCryptClass::CertIssuerName() { return DadosCarregados().IssuerName(); }
std::string TDFeSSLCryptClass::CertCertificadora() { return DadosCarregados().Certificadora(); }
base::TDateTime TDFeSSLCryptClass::CertDataVenc() { return DadosCarregados().DataVenc(); }
std::string TDFeSSLCryptClass::CertSubjectName() { return DadosCarregados().SubjectName(); }
std::string TDFeSSLCryptClass::CertRazaoSocial() { return DadosCarregados().RazaoSocial(); }
std::string TDFeSSLCryptClass::CertCNPJ() { return DadosCarregados().CNPJ(); }
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() { return DadosCarregados().Tipo(); }
