// The secure-transport front: settings, certificate sources and password, provider
// choice, digests and HMAC, the CNPJ root check and the signer's declaration rules.
#include <gtest/gtest.h>

#include <sstream>

#include "base/system.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/support/fakes.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "nfe/util/validadores.h"

namespace {

using ssltest::MensagemDe;

// Pins the defaults a fresh front reports. No crypto, HTTP or XML-signing provider is chosen, so
// each class accessor returns the base class, whose calls throw refusals (see
// RecusasDosProvedoresBase). The time-out is 5000, sending is direct rather than threaded, and the
// certificate is used for HTTP.
TEST(DFeSSL, ValoresIniciais) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.SSLCryptLib(), cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
  EXPECT_EQ(ssl.SSLType(), LT_TLSv1_2);
  EXPECT_EQ(ssl.SSLDgst(), dgstSHA1);
  EXPECT_EQ(ssl.SSLC14NMode(), cmC14N_1_0);
  EXPECT_EQ(ssl.StoreLocation(), slCurrentUser);
  EXPECT_EQ(ssl.StoreName(), "My");
  EXPECT_EQ(ssl.TimeOut(), 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread());
  EXPECT_TRUE(ssl.UseCertificateHTTP());
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.Senha(), "");
  EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeSSLCryptClass");
  EXPECT_EQ(ssl.SSLHttpClass().NomeClasse(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignClass");
}

// A front with the shop's certificate loaded through OpenSSL.
class FrontComCertificado : public ::testing::Test {
 protected:
  // The provider is chosen before the PFX bytes and password, and CarregarCertificado runs last,
  // so every test of this fixture starts with CertificadoLido() true. Choosing a provider
  // afterwards would unload it, as TrocarOProvedorDescarrega shows.
  FrontComCertificado() {
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetDadosPFX(ssltest::PfxLoja());
    ssl.SetSenha(ssltest::kSenha);
    ssl.CarregarCertificado();
  }
  TDFeSSL ssl;
};

// Giving the same password again keeps the loaded certificate. Any different value unloads it and
// is stored as given, so the next use must load again.
TEST_F(FrontComCertificado, MesmaSenhaMantemOCertificadoOutraDescarrega) {
  ssl.SetSenha(ssltest::kSenha);
  EXPECT_TRUE(ssl.CertificadoLido());
  ssl.SetSenha("outra");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.Senha(), "outra");
}

// The clock is fixed so the key the note below describes is the same in every iteration. The cases
// cover a string shorter than the key, one byte, a string longer than twice the key, multi-byte
// UTF-8, and bytes on both sides of the signed char boundary.
TEST(DFeSSL, SenhaVoltaComoFoiDada) {
  // 12:34:56.789 makes the key "123456789": bytes equal to their key byte stay as they are.
  auto relogio = std::make_shared<base::FakeClock>(base::EncodeDateTime(2025, 3, 1, 12, 34, 56, 789));
  base::ScopedClock escopo(relogio);
  TDFeSSL ssl;
  for (const std::string senha : {"1234", "a", "123456789123456789x", "Sênha çã €", "\x01\xFF\x7F"}) {
    ssl.SetSenha(senha);
    EXPECT_EQ(ssl.Senha(), senha);
  }
}

TEST_F(FrontComCertificado, CadaFonteNovaDescarregaEExcluiAsOutras) {
  // Letters are upper-cased and spaces dropped, but the tab survives: " 0a 1b\t2c " becomes
  // "0A1B\t2C". Setting a serial also cleared the fixture's PFX bytes and unloaded the
  // certificate.
  ssl.SetNumeroSerie(" 0a 1b\t2c ");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B\t2C");
  EXPECT_EQ(ssl.DadosPFX(), "");
  EXPECT_FALSE(ssl.CertificadoLido());

  // Blanks only: stored empty, clears nothing.
  ssl.SetURLPFX("https://certificados.exemplo/loja.pfx");
  // Setting a file name leaves the URL in place, so both are held when the blank serial below is
  // given.
  ssl.SetArquivoPFX("/tmp/copia-local.pfx");
  ssl.SetNumeroSerie("   ");
  EXPECT_EQ(ssl.NumeroSerie(), "");
  EXPECT_EQ(ssl.URLPFX(), "https://certificados.exemplo/loja.pfx");
  EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/copia-local.pfx");

  // An empty file name is only stored.
  ssl.SetArquivoPFX("");
  EXPECT_EQ(ssl.URLPFX(), "https://certificados.exemplo/loja.pfx");

  ssl.SetArquivoPFX("/tmp/copia-local.pfx");
  // Non-empty PFX bytes clear both the URL and the file name.
  ssl.SetDadosPFX(ssltest::PfxLoja());
  EXPECT_EQ(ssl.URLPFX(), "");
  EXPECT_EQ(ssl.ArquivoPFX(), "");

  ssl.CarregarCertificado();
  // A new URL unloads the certificate and clears the PFX bytes it was loaded from.
  ssl.SetURLPFX("https://certificados.exemplo/nova.pfx");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.DadosPFX(), "");
}

// A refused choice throws the listed message and keeps everything as it was: the previous enum
// value, the same provider object and the loaded certificate.
TEST_F(FrontComCertificado, EscolhaRecusadaNaoMudaNada) {
  TDFeSSLCryptClass* provedor = &ssl.SSLCryptClass();
  const std::pair<TSSLCryptLib, const char*> cripto[] = {
      {cryCapicom, "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}"},
      {cryWinCrypt, "Suporte a \"cryWinCrypt\" disponível apenas em MSWINDOWS"},
      {cryCNGCrypt, "Suporte a \"cryCNGCrypt\" disponível apenas em MSWINDOWS"},
  };
  for (const auto& escolha : cripto) {
    const TSSLCryptLib lib = escolha.first;
    const char* const mensagem = escolha.second;
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLCryptLib(lib); }), mensagem);
    EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
    // Comparing addresses shows the provider object was not rebuilt, which an unchanged enum value
    // alone would not prove.
    EXPECT_EQ(&ssl.SSLCryptClass(), provedor);
    EXPECT_TRUE(ssl.CertificadoLido());
  }
  const std::pair<TSSLHttpLib, const char*> http[] = {
      {httpWinINet, "Suporte a \"httpWinINet\" disponível apenas em MSWINDOWS"},
      {httpWinHttp, "Suporte a \"httpWinHttp\" disponível apenas em MSWINDOWS"},
      {httpIndy, "Suporte a \"httpIndy\" disponível apenas em MSWINDOWS"},
  };
  TDFeSSLHttpClass* transporte = &ssl.SSLHttpClass();
  for (const auto& escolha : http) {
    const TSSLHttpLib lib = escolha.first;
    const char* const mensagem = escolha.second;
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLHttpLib(lib); }), mensagem);
    // httpNone stays because the fixture never chose a transport.
    EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
    EXPECT_EQ(&ssl.SSLHttpClass(), transporte);
  }
  const std::pair<TSSLXmlSignLib, const char*> xml[] = {
      {xsXmlSec,
       "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}"},
      {xsMsXml, "Suporte a \"xsMsXml\" foi desativado por compilação {$DEFINE DFE_SEM_MSXML}"},
      {xsMsXmlCapicom,
       "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação {$DEFINE "
       "DFE_SEM_MSXML}"},
  };
  TDFeSSLXmlSignClass* assinador = &ssl.SSLXmlSignClass();
  for (const auto& escolha : xml) {
    const TSSLXmlSignLib lib = escolha.first;
    const char* const mensagem = escolha.second;
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLXmlSignLib(lib); }), mensagem);
    // xsNone stays for the same reason: no signer was chosen before the refused ones.
    EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
    EXPECT_EQ(&ssl.SSLXmlSignClass(), assinador);
  }
}

// Switching to any accepted provider, even cryNone, unloads the certificate, and the accessor
// returns the base class again.
TEST_F(FrontComCertificado, TrocarOProvedorDescarrega) {
  ssl.SetSSLCryptLib(cryNone);
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeSSLCryptClass");
}

// With no provider chosen, each call reaches a base class, which throws the message listed.
// Loading from PFX bytes reports the inner name CarregarCertificadoDeDadosPFX, not the public
// CarregarCertificado.
TEST(DFeSSL, RecusasDosProvedoresBase) {
  TDFeSSL ssl;
  std::string msg = "não mexer";
  const std::pair<std::function<void()>, const char*> casos[] = {
      {[&] { ssl.CalcHash("abc", dgstSHA1); }, "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.ValidarHash("abc", dgstSHA1, "x"); }, "\"ValidarHash\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.SelecionarCertificado(); }, "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.LerCertificadosStore(); }, "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.CarregarCertificadoPublico("MIIB"); },
       "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass"},
      {[&] {
         ssl.SetDadosPFX("bytes");
         ssl.CarregarCertificado();
       },
       "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
      {[&] { ssl.Assinar("<a/>", "a", "a"); }, "TDFeSSLXmlSignClass.Assinar, não implementado"},
      {[&] { ssl.VerificarAssinatura("<a/>", msg); }, "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass"},
  };
  for (const auto& [chamada, mensagem] : casos) EXPECT_EQ(MensagemDe(chamada), mensagem);
  // Only VerificarAssinatura receives msg. It started as "não mexer", so the call emptied it
  // before throwing.
  EXPECT_EQ(msg, "");
  // An empty public certificate returns false instead of throwing, so empty input is answered
  // before the base provider's refusal.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
}

// Validar checks the schema path itself before the signer is asked. An empty path or a missing
// file throws and leaves msg untouched. Only once the file exists does the signer's refusal come,
// and by then msg has been emptied.
TEST(DFeSSL, ValidarConfereOSchemaAntesDoAssinador) {
  TDFeSSL ssl;
  std::string msg = "anterior";
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "", msg); }), "Arquivo de Schema não especificado");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "/nao/existe.xsd", msg); }),
            "Arquivo \r\n/nao/existe.xsd\r\nNão encontrado");
  EXPECT_EQ(msg, "anterior");
  testpki::PastaTemporaria pasta;
  const auto xsd = pasta.Escrever("nfe_v4.00.xsd", "<xs:schema/>");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", xsd.string(), msg); }),
            "\"Validar\" não suportado em: TDFeSSLXmlSignClass");
  EXPECT_EQ(msg, "");
}

TEST(DFeSSL, CalcHashSaidasEErros) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  // Three encodings of one SHA-1 digest: upper-case hex, padded Base64, and 20 raw bytes.
  EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outHexa), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outBase64), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outBinary).size(), 20u);
  // A list of strings is digested as lines that each end in CRLF, so {"a","b"} hashes like
  // "a\r\nb\r\n".
  EXPECT_EQ(ssl.CalcHash(std::vector<std::string>{"a", "b"}, dgstSHA1), ssl.CalcHash("a\r\nb\r\n", dgstSHA1));

  // A null stream and empty data give different errors. For ValidarHash, empty data and an empty
  // expected hash are reported separately.
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(static_cast<std::istream*>(nullptr), dgstSHA1); }), "Stream inválido");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("", dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("", dgstSHA1, "x"); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("abc", dgstSHA1, ""); }), "Hash vazio");

  // A stream already read to its end is digested from its start.
  std::istringstream fluxo("abc");
  std::string lido;
  // Reading the word leaves the stream at its end. A result equal to the digest of "abc" shows the
  // front rewinds it before hashing.
  fluxo >> lido;
  EXPECT_EQ(ssl.CalcHash(&fluxo, dgstSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

// Lower-case hex of raw bytes, unlike CalcHash's upper-case outHexa. Each byte becomes two digits,
// high nibble then low, so 0xb0 gives "b0".
std::string Hexa(const std::string& bytes) {
  std::string hexa;
  static const char* d = "0123456789abcdef";
  for (unsigned char c : bytes) hexa += std::string{d[c >> 4], d[c & 15]};
  return hexa;
}

// RFC 4231 (SHA-256, SHA-512) and RFC 2202 (MD5, SHA-1) test vectors.
TEST(DFeSSL, CalcHMACSegueOsVetoresDasRFCs) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  // The 131-byte and 80-byte keys are longer than the block size of every digest they are used
  // with, which takes HMAC's hash-the-key-first path. The 16-, 20- and 25-byte keys stay below it.
  const std::string k20(20, '\x0b'), kAA20(20, '\xaa'), kAA131(131, '\xaa'), kAA80(80, '\xaa');
  const std::string dd50(50, '\xdd');
  std::string k25, cd50(50, '\xcd');
  // k25 holds the bytes 0x01 to 0x19 in order.
  for (int i = 1; i <= 25; ++i) k25 += static_cast<char>(i);
  const std::string grande = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string grande2 =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
      "hashed before being used by the HMAC algorithm.";
  struct Caso {
    const char* nome;
    TSSLDgst digest;
    std::string chave, dados, esperado;
  };
  const Caso casos[] = {
      {"4231-1", dgstSHA256, k20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"4231-1", dgstSHA512, k20, "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f17"
       "02e696c203a126854"},
      {"4231-2", dgstSHA256, "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"4231-2", dgstSHA512, "Jefe", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4"
       "b636e070a38bce737"},
      {"4231-3", dgstSHA256, kAA20, dd50, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4231-4", dgstSHA512, k25, cd50,
       "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2"
       "de2adebeb10a298dd"},
      {"4231-6", dgstSHA256, kAA131, grande, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"4231-6", dgstSHA512, kAA131, grande,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0ae"
       "c8b915a985d786598"},
      {"4231-7", dgstSHA256, kAA131, grande2, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"4231-7", dgstSHA512, kAA131, grande2,
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de044"
       "6065c97440fa8c6a58"},
      {"2202-1", dgstMD5, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"2202-2", dgstSHA1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"2202-6", dgstMD5, kAA80, grande, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"2202-6", dgstSHA1, kAA80, grande, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  // CalcHMAC returns raw bytes, so they are hex-encoded to compare, and a failure names the case
  // and the digest.
  for (const Caso& caso : casos)
    EXPECT_EQ(Hexa(ssl.CalcHMAC(caso.dados, caso.chave, caso.digest)), caso.esperado)
        << caso.nome << " " << SSLDgstToStr(caso.digest);
}

TEST(DFeSSL, ValidarCNPJCertificadoComparaARaiz) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetDadosPFX(ssltest::PfxLoja());
  ssl.SetSenha(ssltest::kSenha);
  // Punctuation is ignored, and an accepted branch number (0002 below) shows that only the root
  // digits are compared.
  ssl.ValidarCNPJCertificado("11.222.333/0001-81");
  ssl.ValidarCNPJCertificado("11222333000262");  // another branch, same root
  ssl.ValidarCNPJCertificado("1122233300018");   // 13 digits: nothing to check
  // A 14-digit number with wrong check digits throws the validator's own message with a prefix,
  // before any comparison.
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarCNPJCertificado("11222333000199"); }),
            "Erro CNPJ Documento: " + DUDeValidador::ValidarCNPJ("11222333000199"));
  // A valid CNPJ whose root differs from the certificate's.
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarCNPJCertificado("45997418000153"); }),
            "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");

  // A personal certificate carries no CNPJ: nothing to compare.
  TDFeSSL pessoal;
  pessoal.SetSSLCryptLib(cryOpenSSL);
  // No password is set, which matches the empty one this PKCS#12 was built with. The call below
  // must return without throwing, even for a CNPJ that fails against the shop's certificate.
  pessoal.SetDadosPFX(testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(testpki::ECPF("MARIA", "52998224725")), ""));
  pessoal.ValidarCNPJCertificado("45997418000153");
}

// DadosCertificado reports only what is already loaded, so the CNPJ is empty and nothing gets
// read. CertCNPJ loads the certificate first, then answers.
TEST(DFeSSL, LerCNPJCarregaLerDadosCertificadoNao) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetDadosPFX(ssltest::PfxLoja());
  ssl.SetSenha(ssltest::kSenha);
  EXPECT_EQ(ssl.DadosCertificado().CNPJ(), "");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertCNPJ(), ssltest::kCNPJ);
  EXPECT_TRUE(ssl.CertificadoLido());
}

// ---- the signer's declaration rules, with a signer that adds its own declaration or not

class AssinarTest : public ::testing::Test {
 protected:
  AssinarTest() : fabrica(std::make_shared<fake::Fabrica>()) {}
  // Each call builds a new front over the shared factory, so it uses the signer function installed
  // just before.
  std::string Assinar(const std::string& xml, fake::FuncaoAssinar assinador) {
    fabrica->assinar = std::move(assinador);
    TDFeSSL ssl(fabrica);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    // The hook is installed only when a test has set one. An empty function is skipped.
    if (antes) ssl.SetAntesDeAssinar(antes);
    return ssl.Assinar(xml, "NFe", "infNFe");
  }
  // These signer functions both append "<Signature/>". This one also puts its own UTF-8
  // declaration in front of the document.
  static std::string ComDeclaracaoPropria(const std::string& xml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + SemDeclaracao(xml);
  }
  static std::string SemDeclaracao(const std::string& xml) {
    // rfind from position 0 tests for a leading "<?". When there is one, everything up to and
    // including the first "?>" is cut.
    const auto fim = xml.find("?>");
    return (xml.rfind("<?", 0) == 0 ? xml.substr(fim + 2) : xml) + "<Signature/>";
  }

  std::shared_ptr<fake::Fabrica> fabrica;
  TDFeSSLAntesDeAssinar antes;
};

// Whatever the signer returns, a UTF-8 declaration the caller gave comes back byte for byte, with
// its quotes and case. When the caller gave none, none is added.
TEST_F(AssinarTest, DeclaracaoDoChamadorVoltaComoEle) {
  const std::string simples = "<?xml version='1.0' encoding='utf-8'?><NFe/>";
  EXPECT_EQ(Assinar(simples, ComDeclaracaoPropria), "<?xml version='1.0' encoding='utf-8'?><NFe/><Signature/>");
  EXPECT_EQ(Assinar(simples, SemDeclaracao), "<?xml version='1.0' encoding='utf-8'?><NFe/><Signature/>");
  EXPECT_EQ(Assinar("<NFe/>", SemDeclaracao), "<NFe/><Signature/>");
  // Only a UTF-8 declaration is remembered; the signer drops the one it added.
  EXPECT_EQ(Assinar("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe/>", SemDeclaracao), "<NFe/><Signature/>");
}

// The hook receives the document and the two element names passed to Assinar. If it changes the
// text, that text is returned as is, with no signature and no declaration restored. If it leaves
// the text alone, the signer runs.
TEST_F(AssinarTest, AntesDeAssinarSoSubstituiQuandoMudaOTexto) {
  int chamadas = 0;
  antes = [&](std::string& xml, const std::string& doc, const std::string& inf, const std::string&, const std::string&,
              const std::string&) {
    ++chamadas;
    EXPECT_EQ(doc, "NFe");
    EXPECT_EQ(inf, "infNFe");
    // Only the second document contains "trocar", so only it is replaced.
    if (xml.find("trocar") != std::string::npos) xml = "<NFe>assinado por fora</NFe>";
  };
  EXPECT_EQ(Assinar("<NFe/>", SemDeclaracao), "<NFe/><Signature/>");
  EXPECT_EQ(Assinar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>trocar</NFe>", SemDeclaracao),
            "<NFe>assinado por fora</NFe>");
  // The hook ran for both documents, including the one it did not change.
  EXPECT_EQ(chamadas, 2);
}

}  // namespace
