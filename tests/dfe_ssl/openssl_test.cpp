// The OpenSSL crypto provider with certificates made at test time, checked against
// what the openssl command line says about the same files.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/openssl/biblioteca.h"
#include "dfe_ssl/openssl/crypto.h"
#include "dfe_ssl/openssl/x509.h"
#include "dfe_ssl/support/ssl_fixture.h"

namespace {

using ssltest::MensagemDe;
using testpki::Autoridade;
using testpki::FormatoPkcs12;

// Each load failure is reported as this two-line prefix followed by exactly one OpenSSL error line
// in the form that ErroOpenSSL builds.
const std::string kPrefixoFalha = "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n";

// The error line OpenSSL gives for one library and reason code.
std::string ErroOpenSSL(int lib, int reason) {
  // The function code is packed as 0, and the text comes from the linked library itself, so the
  // expected messages follow whatever reason string this OpenSSL build prints; texts longer than
  // the buffer are cut at 1023 characters.
  const unsigned long codigo = ERR_PACK(lib, 0, reason);
  char texto[1024];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return "Error: " + std::to_string(codigo) + " - " + texto;
}

// The otherName values of a certificate's subjectAltName as `openssl asn1parse` decodes them.
std::map<std::string, std::string> OtherNamesPeloOpenSSL(const std::string& pem) {
  // The first asn1parse run locates the extension; the second parses only its value, from the
  // offset found after the "Subject Alternative Name" line.
  const auto linhas = [](const std::string& texto) { return base::Split(texto, '\n'); };
  const auto todo = testpki::OpenSSL({"asn1parse", "-in", pem});
  std::string deslocamento;
  const auto l = linhas(todo.saida);
  // The loop stops one line early so that l[i + 1] always exists; if the name appears more than
  // once, the last match wins.
  for (std::size_t i = 0; i + 1 < l.size(); ++i)
    if (l[i].find("Subject Alternative Name") != std::string::npos)
      deslocamento = base::Trim(l[i + 1].substr(0, l[i + 1].find(':')));
  std::map<std::string, std::string> valores;
  std::string oid;
  // Each primitive line after an OBJECT line is filed under that OID, so a later primitive
  // overwrites an earlier one for the same OID. Primitives that come before any OID are dropped.
  for (const std::string& linha :
       linhas(testpki::OpenSSL({"asn1parse", "-in", pem, "-strparse", deslocamento}).saida)) {
    const auto prim = linha.find("prim: ");
    if (prim == std::string::npos) continue;
    // The value starts after the first ':' that follows "prim: ", so a line ending in "OBJECT
    // :2.16.76.1.3.3" gives "2.16.76.1.3.3".
    const auto valor = linha.substr(linha.find(':', prim + 6) + 1);
    if (linha.find("OBJECT", prim) != std::string::npos)
      oid = valor;
    else if (!oid.empty())
      valores[oid] = valor;
  }
  return valores;
}

// Each test gets a fresh TDFeSSL bound to the OpenSSL provider and its own temporary folder.
class OpenSSLTest : public ::testing::Test {
 protected:
  OpenSSLTest() { ssl.SetSSLCryptLib(cryOpenSSL); }
  // The dynamic_cast throws std::bad_cast if the selected provider is not a TDFeOpenSSL.
  TDFeOpenSSL& Provedor() { return dynamic_cast<TDFeOpenSSL&>(ssl.SSLCryptClass()); }
  // Usar only sets the bytes and the password. Later Cert* calls load the certificate on demand,
  // as CertRazaoSocial and CertCNPJ show in the tests below.
  void Usar(const std::string& pfx, const std::string& senha) {
    ssl.SetDadosPFX(pfx);
    ssl.SetSenha(senha);
  }

  TDFeSSL ssl;
  testpki::PastaTemporaria pasta{"nfce-openssl"};
};

// One TDFeSSL object is reused across all the PKCS#12 variants, so each case has to unload before
// the next one loads.
TEST_F(OpenSSLTest, CarregaPkcs12ModernoLegadoSemSenhaEComCadeia) {
  const auto& cert = ssltest::CertificadoLoja();
  const std::string serial = DUDeOpenSSLUtils::NumeroSerie(cert.X509Ptr());
  struct Caso {
    const char* nome;
    std::string pfx, senha;
  };
  std::vector<Caso> casos = {
      {"moderno", testpki::Pkcs12(cert, ssltest::kSenha), ssltest::kSenha},
      {"sem senha", testpki::Pkcs12(cert, ""), ""},
      {"com cadeia", testpki::Pkcs12(cert, ssltest::kSenha, FormatoPkcs12::Moderno, {&Autoridade::Padrao().Raiz()}),
       ssltest::kSenha},
      // Passwords reach OpenSSL as UTF-8.
      {"senha UTF-8", testpki::Pkcs12(cert, "Sênha-çã€"), "Sênha-çã€"},
  };
  // The legacy RC2/3DES file is tried only when the legacy provider can be loaded; without it,
  // that case is left out.
  if (testpki::LegacyDisponivel())
    casos.push_back(
        {"legado RC2-40/3DES", testpki::Pkcs12(cert, ssltest::kSenha, FormatoPkcs12::Legado), ssltest::kSenha});
  for (const Caso& caso : casos) {
    Usar(caso.pfx, caso.senha);
    ssl.CarregarCertificado();
    EXPECT_TRUE(ssl.CertificadoLido()) << caso.nome;
    EXPECT_EQ(ssl.CertNumeroSerie(), serial) << caso.nome;
    EXPECT_EQ(ssl.CertCNPJ(), ssltest::kCNPJ) << caso.nome;
    // Unloading here makes the next case start with no certificate read.
    ssl.DescarregarCertificado();
  }
}

TEST_F(OpenSSLTest, SenhaUTF8ConfereComALinhaDeComandoDoOpenSSL) {
  const std::string senha = "Sênha-çã€";
  const auto arquivo = pasta.Escrever("utf8.pfx", testpki::Pkcs12(ssltest::CertificadoLoja(), senha));
  const auto r = testpki::OpenSSL({"pkcs12", "-in", arquivo.string(), "-passin", "pass:" + senha, "-noout"});
  EXPECT_EQ(r.codigo, 0) << r.saida;
}

// Every failure must leave nothing behind: no flag, no serial number and no X509 held by the
// provider.
TEST_F(OpenSSLTest, FalhasDeCargaTrazemOTextoExatoEDeixamDescarregado) {
  const auto& cert = ssltest::CertificadoLoja();
  const std::string macFalhou = ErroOpenSSL(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
  const std::string pfx = testpki::Pkcs12(cert, ssltest::kSenha);
  struct Caso {
    const char* nome;
    std::string pfx, senha, mensagem;
  };
  // A wrong password and an empty one both fail with the MAC check. Half a file fails with too
  // little data. Three bytes that are not a PKCS#12 structure fail with a wrong tag.
  std::vector<Caso> casos = {
      {"senha errada", pfx, "errada", kPrefixoFalha + macFalhou},
      {"senha vazia num arquivo com senha", pfx, "", kPrefixoFalha + macFalhou},
      {"arquivo truncado", pfx.substr(0, pfx.size() / 2), ssltest::kSenha,
       kPrefixoFalha + ErroOpenSSL(ERR_LIB_ASN1, ASN1_R_NOT_ENOUGH_DATA)},
      {"não é PKCS#12", std::string("\x02\x01\x05", 3), ssltest::kSenha,
       kPrefixoFalha + ErroOpenSSL(ERR_LIB_ASN1, ASN1_R_WRONG_TAG)},
  };
  if (testpki::LegacyDisponivel())
    casos.push_back({"legado com senha errada", testpki::Pkcs12(cert, ssltest::kSenha, FormatoPkcs12::Legado), "errada",
                     kPrefixoFalha + macFalhou});
  for (const Caso& caso : casos) {
    Usar(caso.pfx, caso.senha);
    // An older error left in the queue is not the one reported.
    ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), caso.mensagem) << caso.nome;
    EXPECT_FALSE(ssl.CertificadoLido()) << caso.nome;
    EXPECT_EQ(ssl.DadosCertificado().NumeroSerie(), "") << caso.nome;
    EXPECT_EQ(Provedor().Certificado(), nullptr) << caso.nome;
  }
}

// The sources are checked in this order: none given, then a missing file, then a serial number,
// which this provider rejects. Selection and store listing are rejected as well.
TEST_F(OpenSSLTest, FontesAusentes) {
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  const std::string faltando = (pasta.Caminho() / "nao-existe.pfx").string();
  ssl.SetArquivoPFX(faltando);
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), "Arquivo: " + faltando + " não encontrado");
  // A certificate can come only from PKCS#12 bytes.
  ssl.SetNumeroSerie("0A1B");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }), "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
  EXPECT_FALSE(ssl.CertificadoLido());
}

// After a load from a file, the file's bytes become DadosPFX and ArquivoPFX is cleared.
TEST_F(OpenSSLTest, ArquivoPFXEhLidoEViraDadosPFX) {
  const auto arquivo = pasta.Escrever("loja.pfx", ssltest::PfxLoja());
  ssl.SetArquivoPFX(arquivo.string());
  ssl.SetSenha(ssltest::kSenha);
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.DadosPFX(), ssltest::PfxLoja());
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(ssl.CertCNPJ(), ssltest::kCNPJ);
}

// Serial, thumbprint, names, validity and DER form as `openssl x509` prints them.
TEST_F(OpenSSLTest, DadosDoCertificadoConferemComOpenSSLX509) {
  auto opcoes = testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ);
  opcoes.serialHexa = "0A1B2C3D4E5F";  // a leading zero digit is kept
  // The extra 1234 seconds keep the start off a whole minute, so any lost seconds would show in
  // the comparison.
  opcoes.naoAntes = testpki::AgoraUnix() - 10 * testpki::kDia - 1234;
  opcoes.naoDepois = 2524607999;  // 2049-12-31 23:59:59 UTC, the last UTCTime year
  const auto cert = Autoridade::Padrao().Emitir(opcoes);
  Usar(testpki::Pkcs12(cert, ssltest::kSenha), ssltest::kSenha);
  ssl.CarregarCertificado();
  const TDadosCertificado& dados = ssl.DadosCertificado();

  const auto pem = pasta.Escrever("cert.pem", cert.Pem());
  const auto r =
      testpki::OpenSSL({"x509", "-in", pem.string(), "-noout", "-serial", "-fingerprint", "-sha1", "-subject",
                        "-issuer", "-nameopt", "sep_comma_plus_space", "-startdate", "-enddate"});
  ASSERT_EQ(r.codigo, 0) << r.saida;
  std::map<std::string, std::string> campos;
  // Each line is split at its first '=', so a subject that contains '=' keeps everything after the
  // key. On a duplicate key, emplace keeps the first value.
  for (const std::string& linha : base::Split(base::Trim(r.saida), '\n')) {
    const auto igual = linha.find('=');
    campos.emplace(linha.substr(0, igual), linha.substr(igual + 1));
  }
  EXPECT_EQ(dados.NumeroSerie(), "0A1B2C3D4E5F");
  EXPECT_EQ(dados.NumeroSerie(), campos["serial"]);
  // openssl prints the fingerprint as colon-separated pairs, and the provider prints the same hex
  // without separators.
  EXPECT_EQ(dados.ThumbPrint(), base::ReplaceAll(campos["sha1 Fingerprint"], ":", ""));
  EXPECT_EQ(dados.SubjectName(), campos["subject"]);
  EXPECT_EQ(dados.IssuerName(), campos["issuer"]);

  // Validity as instants: the local dates turned back into UTC.
  const auto instante = [](base::TDateTime local) {
    // DateTimeToUnix reads the local time as if it were UTC, and the offset is then removed. For
    // example, at UTC-3 the offset is -180, so 20:59:59 local becomes 20:59:59 + 10800 s =
    // 23:59:59 UTC.
    return base::DateTimeToUnix(local) - base::LocalUtcOffsetMinutes(local) * 60;
  };
  const auto instanteOpenSSL = [](const std::string& texto) {
    std::tm tm{};
    // openssl prints dates like "Dec 31 23:59:59 2049 GMT", and timegm reads the parsed fields as
    // UTC.
    EXPECT_NE(strptime(texto.c_str(), "%b %d %H:%M:%S %Y GMT", &tm), nullptr) << texto;
    return static_cast<std::int64_t>(timegm(&tm));
  };
  EXPECT_EQ(instante(dados.DataVenc()), instanteOpenSSL(campos["notAfter"]));
  EXPECT_EQ(instante(dados.DataInicioValidade()), instanteOpenSSL(campos["notBefore"]));
  // The expiry must equal the exact instant the certificate was issued with, to the second.
  EXPECT_EQ(instante(dados.DataVenc()), opcoes.naoDepois);

  const auto der = testpki::OpenSSL({"x509", "-in", pem.string(), "-outform", "DER"});
  // The DER comes from openssl's binary output, so DERBase64 must match it byte for byte.
  EXPECT_EQ(dados.DERBase64(), base::EncodeBase64(der.saida));
  EXPECT_EQ(dados.RazaoSocial(), ssltest::kRazao);
  EXPECT_EQ(dados.CNPJ(), ssltest::kCNPJ);
  EXPECT_EQ(dados.Certificadora(), "AC VELMORA TESTE");
  EXPECT_EQ(dados.Tipo(), tpcA1);
}

TEST_F(OpenSSLTest, NomesComAcentosSaemEmUTF8) {
  const auto cert = Autoridade::Padrao().Emitir(testpki::ECNPJ("JOSÉ & FILHOS AÇÚCAR LTDA", ssltest::kCNPJ));
  Usar(testpki::Pkcs12(cert, ssltest::kSenha), ssltest::kSenha);
  // The name must come back unchanged, with its accents and '&', after the load that
  // CertRazaoSocial triggers.
  EXPECT_EQ(ssl.CertRazaoSocial(), "JOSÉ & FILHOS AÇÚCAR LTDA");
}

// Where the CNPJ (or CPF) comes from: the common name, else the ICP-Brasil otherName entries.
TEST_F(OpenSSLTest, CNPJOuCPFDoNomeComumOuDaExtensaoICPBrasil) {
  const std::string cpf = "52998224725";
  auto semCNPJnoCN = testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ, false);
  // imprimivel differs from semCNPJnoCN only in how the otherName value is encoded.
  auto imprimivel = semCNPJnoCN;
  imprimivel.otherNameImprimivel = true;
  auto cnInvalido = testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ);
  // The last name entry gets a different number after the ':'; the case expects the number from
  // the extension instead.
  cnInvalido.nome.back().valor = std::string(ssltest::kRazao) + ":11222333000199";
  auto ecpfSemCPFnoCN = testpki::ECPF("MARIA APARECIDA DOS SANTOS SILVA", cpf, false);
  // A holder's name of 32 characters ahead of the holder's data.
  ecpfSemCPFnoCN.otherNames.insert(ecpfSemCPFnoCN.otherNames.begin(),
                                   {"2.16.76.1.3.2", "MARIA APARECIDA DOS SANTOS SILVA"});
  // Where the number is, as the openssl command line decodes the same certificate:
  // after the ":" of the common name, the 2.16.76.1.3.3 value, or in the 2.16.76.1.3.1 value.
  enum Fonte { NomeComum, ICPCNPJ, ICPPessoa, Nenhuma };
  struct Caso {
    const char* nome;
    testpki::OpcoesCertificado opcoes;
    std::string esperado;
    Fonte fonte;
  };
  const Caso casos[] = {
      {"CNPJ no nome comum", testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ), ssltest::kCNPJ, NomeComum},
      {"CNPJ só na extensão (OCTET STRING)", semCNPJnoCN, ssltest::kCNPJ, ICPCNPJ},
      {"CNPJ só na extensão (PrintableString)", imprimivel, ssltest::kCNPJ, ICPCNPJ},
      {"número inválido no nome comum", cnInvalido, ssltest::kCNPJ, ICPCNPJ},
      {"e-CPF com CPF no nome comum", testpki::ECPF("MARIA DA SILVA", cpf), cpf, NomeComum},
      {"e-CPF com CPF só na extensão", ecpfSemCPFnoCN, cpf, ICPPessoa},
      {"sem CNPJ em parte alguma", testpki::ECNPJ(ssltest::kRazao, "", false), "", Nenhuma},
  };
  // Each case checks the provider's answer and then confirms, with openssl's own view of the same
  // file, that the number really sits where the case says.
  for (const Caso& caso : casos) {
    const auto cert = Autoridade::Padrao().Emitir(caso.opcoes);
    Usar(testpki::Pkcs12(cert, ssltest::kSenha), ssltest::kSenha);
    EXPECT_EQ(ssl.CertCNPJ(), caso.esperado) << caso.nome;

    // Every iteration overwrites the same cert.pem.
    const std::string pem = pasta.Escrever("cert.pem", cert.Pem()).string();
    const std::string subject = testpki::OpenSSL({"x509", "-in", pem, "-noout", "-subject"}).saida;
    auto icp = OtherNamesPeloOpenSSL(pem);
    switch (caso.fonte) {
      case NomeComum:
        // The number is whatever follows the last ':' of the subject line.
        EXPECT_EQ(base::Trim(subject.substr(subject.rfind(':') + 1)), caso.esperado) << caso.nome;
        break;
      case ICPCNPJ:
        EXPECT_EQ(icp["2.16.76.1.3.3"], caso.esperado) << caso.nome;
        break;
      case ICPPessoa:
        // The first 8 characters of the value are skipped and the next 11 are taken, which is the
        // length of the CPF here.
        EXPECT_EQ(icp["2.16.76.1.3.1"].substr(8, 11), caso.esperado) << caso.nome;
        break;
      case Nenhuma:
        // With no source at all, neither OID may appear and the provider must return "".
        EXPECT_EQ(icp.count("2.16.76.1.3.3"), 0u) << caso.nome;
        EXPECT_EQ(icp.count("2.16.76.1.3.1"), 0u) << caso.nome;
        break;
    }
  }
}

TEST_F(OpenSSLTest, ValidadeEmHoraLocal) {
  const char* tzAnterior = std::getenv("TZ");
  const std::string anterior = tzAnterior ? tzAnterior : "";
  // "<-03>3" is a POSIX zone fixed at UTC-3 with no daylight time. The date is read while the zone
  // is set and formatted after it is restored, so 23:59:59 UTC appears as 20:59:59.
  setenv("TZ", "<-03>3", 1);
  tzset();
  auto opcoes = testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ);
  opcoes.naoDepois = 2082758399;  // 2035-12-31 23:59:59 UTC
  Usar(testpki::Pkcs12(Autoridade::Padrao().Emitir(opcoes), ssltest::kSenha), ssltest::kSenha);
  const base::TDateTime venc = ssl.CertDataVenc();
  if (tzAnterior)
    setenv("TZ", anterior.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(base::FormatDateTime("yyyy-mm-dd hh:nn:ss", venc), "2035-12-31 20:59:59");
}

TEST_F(OpenSSLTest, CertificadoVencidoCarregaComADataNoPassado) {
  auto opcoes = testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ);
  // An expired certificate still loads. Its expiry, 35 days back, must fall more than 30 days
  // (TDateTime units) before now.
  opcoes.naoAntes = testpki::AgoraUnix() - 400 * testpki::kDia;
  opcoes.naoDepois = testpki::AgoraUnix() - 35 * testpki::kDia;
  Usar(testpki::Pkcs12(Autoridade::Padrao().Emitir(opcoes), ssltest::kSenha), ssltest::kSenha);
  EXPECT_LT(ssl.CertDataVenc(), base::Now() - 30);
}

// Signatures made here are checked by `openssl dgst -verify` with the certificate's public key.
TEST_F(OpenSSLTest, AssinaturasConferemComOpenSSLDgst) {
  Usar(ssltest::PfxLoja(), ssltest::kSenha);
  // A body of over 70000 bytes makes the signing and verifying work on more than a short string.
  const std::string dados = "<infNFe Id=\"NFe3525\">conteúdo assinado</infNFe>" + std::string(70000, 'x');
  const auto arqDados = pasta.Escrever("dados.bin", dados);
  const auto chave = pasta.Escrever("pub.pem", ssltest::CertificadoLoja().ChavePublicaPem());
  const std::pair<TSSLDgst, const char*> digests[] = {
      {dgstMD5, "-md5"}, {dgstSHA1, "-sha1"}, {dgstSHA256, "-sha256"}, {dgstSHA512, "-sha512"}};
  for (const auto& [digest, opcao] : digests) {
    // The last argument true makes CalcHash sign the digest with the private key instead of
    // returning the bare digest.
    const std::string assinatura = ssl.CalcHash(dados, digest, outBinary, true);
    // assinatura.bin is overwritten for each digest before openssl checks it.
    const auto arqAssinatura = pasta.Escrever("assinatura.bin", assinatura);
    const auto r = testpki::OpenSSL(
        {"dgst", opcao, "-verify", chave.string(), "-signature", arqAssinatura.string(), arqDados.string()});
    EXPECT_EQ(r.codigo, 0) << opcao << ": " << r.saida;
    EXPECT_EQ(base::Trim(r.saida), "Verified OK") << opcao;
    EXPECT_TRUE(ssl.ValidarHash(dados, digest, assinatura, true)) << opcao;
    // A single byte added to the data must make the same signature fail.
    EXPECT_FALSE(ssl.ValidarHash(dados + "!", digest, assinatura, true)) << opcao;
  }
}

// A bare digest and its check need no certificate; only signing loads one.
TEST_F(OpenSSLTest, AssinarCarregaOCertificadoMasConferirDigestNao) {
  Usar(ssltest::PfxLoja(), ssltest::kSenha);
  const std::string digest = ssl.CalcHash("abc", dgstSHA256, outBinary);
  EXPECT_TRUE(ssl.ValidarHash("abc", dgstSHA256, digest));
  EXPECT_FALSE(ssl.CertificadoLido());
  // The raw digest must match whole: a hash that merely contains it is no match.
  EXPECT_FALSE(ssl.ValidarHash("abc", dgstSHA256, digest + "x"));
  EXPECT_FALSE(ssl.ValidarHash("abc", dgstSHA256, "x" + digest));
  EXPECT_FALSE(ssl.ValidarHash("abc", dgstSHA256, digest.substr(0, 16)));

  ssl.CalcHash("abc", dgstSHA256, outBase64, true);
  EXPECT_TRUE(ssl.CertificadoLido());
}

// These are the known digests of "abc", in uppercase hex.
TEST_F(OpenSSLTest, DigestsConhecidosEOsQueOOpenSSL3NaoTem) {
  const std::pair<TSSLDgst, const char*> casos[] = {
      {dgstMD4, "A448017AAF21D8525FC10AE87AA6729D"},
      {dgstMD5, "900150983CD24FB0D6963F7D28E17F72"},
      {dgstRMD160, "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
      {dgstSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {dgstSHA256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {dgstSHA512,
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE8"
       "0E2A9AC94FA54CA49F"},
  };
  for (const auto& [digest, hexa] : casos) {
    // MD4 needs the legacy provider, so it is skipped when that provider cannot be loaded.
    if (digest == dgstMD4 && !testpki::LegacyDisponivel()) continue;
    EXPECT_EQ(ssl.CalcHash("abc", digest), hexa) << SSLDgstToStr(digest);
  }
  const std::string semSuporte = ErroOpenSSL(ERR_LIB_EVP, ERR_R_UNSUPPORTED);
  // Digests this OpenSSL cannot fetch fail with the digest's name followed by one EVP
  // "unsupported" error line.
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", dgstMD2); }), "Erro ao carregar Digest: md2\r\n" + semSuporte);
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", dgstSHA); }), "Erro ao carregar Digest: sha\r\n" + semSuporte);
}

TEST_F(OpenSSLTest, ArquivoGrandeTemOMesmoDigestDoOpenSSL) {
  std::string dados;
  // The data totals 288890 bytes: 10×2 + 90×3 + 900×4 + 9000×5 + 40000×6.
  for (int i = 0; i < 50000; ++i) dados += std::to_string(i) + ";";
  const auto arquivo = pasta.Escrever("grande.bin", dados);
  const auto r = testpki::OpenSSL({"dgst", "-sha256", "-r", arquivo.string()});
  ASSERT_EQ(r.codigo, 0) << r.saida;
  // With -r, openssl prints the lowercase hex first, so the first 64 characters are uppercased
  // before comparing.
  EXPECT_EQ(ssl.CalcHashArquivo(arquivo, dgstSHA256), base::UpperCase(r.saida.substr(0, 64)));

  // A file that is not there is named, in the user's words.
  const auto ausente = pasta.Caminho() / "ausente.bin";
  // Any exception type other than EFileNotFoundException escapes the test and fails it.
  try {
    ssl.CalcHashArquivo(ausente, dgstSHA256);
    ADD_FAILURE() << "a missing file was hashed";
  } catch (const base::EFileNotFoundException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível abrir o arquivo \"" + ausente.string() +
                "\": o arquivo não existe (erro do sistema ENOENT). Verifique o nome e a pasta do arquivo.");
  }
}

TEST_F(OpenSSLTest, CertificadoPublicoVerificaSemChavePrivada) {
  Usar(ssltest::PfxLoja(), ssltest::kSenha);
  const std::string assinatura = ssl.CalcHash("documento", dgstSHA256, outBinary, true);
  const std::string der = ssl.DadosCertificado().DERBase64();

  // A second object is given only the public DER, so it can verify signatures but reports no
  // certificate as read.
  TDFeSSL verificador;
  verificador.SetSSLCryptLib(cryOpenSSL);
  ASSERT_TRUE(verificador.CarregarCertificadoPublico(der));
  EXPECT_FALSE(verificador.CertificadoLido());
  EXPECT_EQ(verificador.DadosCertificado().CNPJ(), ssltest::kCNPJ);
  EXPECT_TRUE(verificador.ValidarHash("documento", dgstSHA256, assinatura, true));
  EXPECT_FALSE(verificador.ValidarHash("documento alterado", dgstSHA256, assinatura, true));

  // The same certificate with the parameters of its outer signature algorithm written
  // as no DER encoder writes them (an empty constructed element for the NULL): OpenSSL
  // reads it, but what it writes back is other bytes.
  std::string bytes;
  ASSERT_TRUE(base::TryDecodeBase64(der, bytes));
  const std::string nulo("\x05\x00\x03\x82\x01\x01\x00", 7);
  // rfind takes the last occurrence of the byte run, and only its first byte is changed in the
  // copy.
  const std::size_t i = bytes.rfind(nulo);
  ASSERT_NE(i, std::string::npos);
  std::string torto = bytes;
  torto[i] = '\x20';
  // Bytes after the certificate are not read, as before.
  ASSERT_TRUE(verificador.CarregarCertificadoPublico(base::EncodeBase64(bytes + "resto")));
  // Loading bytes with trailing data gives back exactly the original DER.
  EXPECT_EQ(verificador.DadosCertificado().DERBase64(), der);

  // The first invalid input comes right after a good load, so a failed load must also clear the
  // earlier certificate's data.
  for (const std::string& invalido : {std::string(""), std::string("%%%não é base64%%%"),
                                      base::EncodeBase64("não é um certificado"), base::EncodeBase64(torto)}) {
    EXPECT_FALSE(verificador.CarregarCertificadoPublico(invalido)) << invalido;
    EXPECT_EQ(verificador.DadosCertificado().NumeroSerie(), "");
  }
}

TEST_F(OpenSSLTest, VersaoDaBiblioteca) {
  // Both version calls return the runtime library's own version string.
  EXPECT_EQ(Provedor().Versao(), OpenSSL_version(OPENSSL_VERSION));
  EXPECT_EQ(Provedor().OpenSSLVersion(), OpenSSL_version(OPENSSL_VERSION));
  EXPECT_FALSE(Provedor().OpenSSLOldVersion());
}

TEST(OpenSSLUtils, PEMParaDER) {
  const auto& cert = ssltest::CertificadoLoja();
  EXPECT_TRUE(DUDeOpenSSLUtils::EhPEM(cert.Pem()));
  EXPECT_EQ(DUDeOpenSSLUtils::PEMParaDER(cert.Pem()), cert.Der());
  // CRLF line endings give the same DER as LF.
  EXPECT_EQ(DUDeOpenSSLUtils::PEMParaDER(base::ReplaceAll(cert.Pem(), "\n", "\r\n")), cert.Der());
  const std::string chave = DUDeOpenSSLUtils::PEMParaDER(cert.ChavePem());
  EXPECT_FALSE(chave.empty());
  EXPECT_EQ(DUDeOpenSSLUtils::PEMParaDER("MIIB sem marcas"), "");
  EXPECT_FALSE(DUDeOpenSSLUtils::EhPEM("END antes de BEGIN"));
  // An empty line inside the block drops what was joined before it.
  EXPECT_EQ(DUDeOpenSSLUtils::PEMParaDER("-----BEGIN CERTIFICATE-----\nAAAA\n\nYWJj\n-----END CERTIFICATE-----\n"),
            "abc");
}

// Run by its own ctest entry with OpenSSL's module folder emptied.
TEST(SemProvedorLegacy, ArquivosModernosAindaAbrem) {
  // The test is skipped unless NFCE_SEM_LEGACY is set in the environment.
  if (!std::getenv("NFCE_SEM_LEGACY")) GTEST_SKIP() << "only with the legacy provider out of reach";
  EXPECT_FALSE(DUDeOpenSSL::LegacyDisponivel());
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetDadosPFX(ssltest::PfxLoja());
  ssl.SetSenha(ssltest::kSenha);
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.CertCNPJ(), ssltest::kCNPJ);
}

}  // namespace
