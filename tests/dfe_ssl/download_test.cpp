// The certificate download with its local copy, over a transport of our own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "base/files.h"
#include "base/system.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/support/fakes.h"
#include "dfe_ssl/support/ssl_fixture.h"

namespace {

namespace fs = std::filesystem;
using ssltest::MensagemDe;

// Servir routes this address into the fake factory's script, and Downloads counts the requests
// recorded there.
const std::string kURL = "https://nuvem.exemplo/certificados/loja.pfx";

class DownloadTest : public ::testing::Test {
 protected:
  // The factory is shared with TDFeSSL, so routes set through fabrica->roteiro are what its
  // downloads get. The copy sits two folders below the temporary folder, so the modes of both its
  // own folder and the one above can be checked.
  DownloadTest() : fabrica(std::make_shared<fake::Fabrica>()), ssl(fabrica) {
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLHttpLib(httpOpenSSL);
    ssl.SetSenha(ssltest::kSenha);
    copia = pasta.Caminho() / "Certificados" / "empresa" / "loja.pfx";
  }
  void Servir(int status, std::string corpo) {
    fake::Rota r;
    r.status = status;
    r.corpo = std::move(corpo);
    fabrica->roteiro->Definir(kURL, r);
  }
  // A local copy of a certificate valid for that many days, written that many days ago.
  void CopiaLocal(std::int64_t diasDeValidade, int diasDesdeAGravacao, const std::string& cnpj = ssltest::kCNPJ) {
    // The test authority issues the certificate with naoDepois at now plus diasDeValidade days. A
    // negative count, like the -3 case, gives one that has already expired.
    auto opcoes = testpki::ECNPJ(ssltest::kRazao, cnpj);
    opcoes.naoDepois = testpki::AgoraUnix() + diasDeValidade * testpki::kDia;
    fs::create_directories(copia.parent_path());
    base::WriteFileAtomic(copia, testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(opcoes), ssltest::kSenha));
    // The write time is backdated only after writing, since writing sets it to now.
    fs::last_write_time(copia, fs::file_time_type::clock::now() - std::chrono::hours(24) * diasDesdeAGravacao);
  }
  // A load clears both URLPFX and ArquivoPFX, as the first test checks, so they are set again
  // before every load.
  void Fontes() {
    ssl.SetURLPFX(kURL);
    ssl.SetArquivoPFX(copia.string());
  }
  std::size_t Downloads() const { return fabrica->roteiro->Pedidos().size(); }
  // A path that cannot be stat'ed leaves st zeroed and gives 0. The 0777 mask drops the file-type
  // and special bits.
  static unsigned Permissoes(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }

  std::shared_ptr<fake::Fabrica> fabrica;
  TDFeSSL ssl;
  testpki::PastaTemporaria pasta{"nfce-download"};
  fs::path copia;
};

TEST_F(DownloadTest, BaixaEGuardaACopiaSoParaODono) {
  Servir(200, ssltest::PfxLoja());
  Fontes();
  EXPECT_EQ(ssl.URLPFX(), kURL);  // the address and its local copy coexist
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.CertCNPJ(), ssltest::kCNPJ);
  ASSERT_EQ(Downloads(), 1u);
  const fake::Pedido pedido = fabrica->roteiro->Pedidos()[0];
  EXPECT_EQ(pedido.metodo, "GET");
  EXPECT_FALSE(pedido.comCertificado);  // no client certificate to fetch the certificate
  EXPECT_TRUE(ssl.UseCertificateHTTP());
  EXPECT_EQ(base::ReadFileBytes(copia), ssltest::PfxLoja());
  EXPECT_EQ(Permissoes(copia), 0600u);
  EXPECT_EQ(Permissoes(copia.parent_path()), 0700u);
  // The folders above it are made as the umask says.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  EXPECT_EQ(Permissoes(copia.parent_path().parent_path()), 0777u & ~umask);
  // After a load only the bytes remain as source.
  EXPECT_EQ(ssl.DadosPFX(), ssltest::PfxLoja());
  EXPECT_EQ(ssl.URLPFX(), "");
  EXPECT_EQ(ssl.ArquivoPFX(), "");
}

TEST_F(DownloadTest, CopiaLocalServeEnquantoValeOuFoiGravadaHoje) {
  Servir(200, ssltest::PfxLoja());
  // Each copy here is kept: 16 or 200 days left, or written today even with 5 days left or 3 days
  // past expiry. The next test shows that 15 days left, written yesterday, is downloaded again.
  const std::pair<int, int> mantidas[] = {{16, 3}, {200, 30}, {5, 0}, {-3, 0}};
  for (const auto& [dias, gravadaHa] : mantidas) {
    CopiaLocal(dias, gravadaHa);
    const std::string antes = base::ReadFileBytes(copia);
    Fontes();
    ssl.CarregarCertificado();
    EXPECT_EQ(Downloads(), 0u) << dias << " days left, written " << gravadaHa << " days ago";
    EXPECT_EQ(base::ReadFileBytes(copia), antes);
  }
}

TEST_F(DownloadTest, CopiaQueVenceEmQuinzeDiasEFoiGravadaOntemEhBaixadaDeNovo) {
  Servir(200, ssltest::PfxLoja());
  CopiaLocal(15, 1);
  Fontes();
  ssl.CarregarCertificado();
  EXPECT_EQ(Downloads(), 1u);
  EXPECT_EQ(base::ReadFileBytes(copia), ssltest::PfxLoja());
  // The freshly downloaded certificate falls due after Now() plus 300, well past the replaced
  // copy's 15 days.
  EXPECT_GT(ssl.CertDataVenc(), base::Now() + 300);
}

TEST_F(DownloadTest, CopiaQueNaoAbreMaisEhSubstituida) {
  Servir(200, ssltest::PfxLoja());
  fs::create_directories(copia.parent_path());
  base::WriteFileAtomic(copia, "corrompido");
  Fontes();
  ssl.CarregarCertificado();
  EXPECT_EQ(Downloads(), 1u);
  EXPECT_EQ(base::ReadFileBytes(copia), ssltest::PfxLoja());
}

TEST_F(DownloadTest, FalhasNaoTocamNaCopiaLocal) {
  const std::string outroCNPJ = testpki::Pkcs12(
      testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("OUTRA EMPRESA", "45997418000153")), ssltest::kSenha);
  struct Caso {
    int status;
    std::string corpo, mensagem;
  };
  // Every case first writes a copy with 10 days left, written 2 days ago, which by itself triggers
  // a download. The bad answer then must leave that copy byte for byte unchanged and load no
  // certificate. outroCNPJ is a valid PKCS#12 under the same password, but for another CNPJ.
  const Caso casos[] = {
      {204, "", "Http erro 204, baixando Certificado de " + kURL},
      {500, "erro", "Http erro 500, baixando Certificado de " + kURL},
      {200, "", "Certificado obtido de " + kURL + " é inválido"},
      {200, "não é um PKCS#12", "Certificado obtido de " + kURL + " é inválido"},
      {200, outroCNPJ, "CNPJ do Certificado obtido de " + kURL + " é diferente do CNPJ atual"},
  };
  for (const Caso& caso : casos) {
    CopiaLocal(10, 2);
    const std::string antes = base::ReadFileBytes(copia);
    Servir(caso.status, caso.corpo);
    Fontes();
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), caso.mensagem);
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(base::ReadFileBytes(copia), antes) << caso.mensagem;
  }
}

// With only a URL there is no local copy to write or reuse, so every load downloads. The URL is
// set again because a load clears it.
TEST_F(DownloadTest, SemArquivoNadaEhGuardadoECadaCargaBaixa) {
  Servir(200, ssltest::PfxLoja());
  ssl.SetURLPFX(kURL);
  ssl.CarregarCertificado();
  ssl.SetURLPFX(kURL);
  ssl.CarregarCertificado();
  EXPECT_EQ(Downloads(), 2u);
  EXPECT_FALSE(fs::exists(copia.parent_path()));
}

}  // namespace
