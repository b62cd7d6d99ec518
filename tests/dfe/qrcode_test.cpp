// NFC-e QR-code texts, consultation addresses and contingency keys. Every expected
// text is built here from the note's values and hashed here with OpenSSL; the offline
// version-3 signature is verified with the certificate's public key.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "nfe/classes/nfe.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "tests/dfe/apoio_componente.h"

namespace {

namespace fs = std::filesystem;
// The production environment. In every expected text below it appears as the environment field
// "1", as in "|2|1|" and "tpAmb=1".
constexpr auto P = TDUDeTipoAmbiente::taProducao;
// The CSC the fixture configures. Each expected hash is taken over the text followed by this
// value. The failure test checks that this value never appears in a raised message or a log line.
const std::string kCSC = "0123456789ABCDEF0123456789ABCDEF";

// Hashes the text with SHA-1 through EVP_Digest and writes each digest byte as two upper-case
// hexadecimal digits, high nibble first. The 20-byte SHA-1 digest therefore gives 40 characters,
// and a byte 0xA7 gives "A7".
std::string Sha1Maiusculo(const std::string& texto) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_Digest(texto.data(), texto.size(), digest, &tamanho, EVP_sha1(), nullptr);
  static const char* const kDigitos = "0123456789ABCDEF";
  std::string hexa;
  for (unsigned int i = 0; i < tamanho; ++i) {
    hexa += kDigitos[digest[i] >> 4];
    hexa += kDigitos[digest[i] & 15];
  }
  return hexa;
}

// Writes the text's own bytes, not a hash of them, as hexadecimal in the case asked for. The
// result is twice as long as the text. For example, "+" (0x2B) gives "2B" in upper case or "2b" in
// lower case.
std::string HexaDoTexto(const std::string& texto, bool minusculo) {
  static const char* const kMaiusculos = "0123456789ABCDEF";
  static const char* const kMinusculos = "0123456789abcdef";
  const char* digitos = minusculo ? kMinusculos : kMaiusculos;
  std::string hexa;
  for (const unsigned char c : texto) {
    hexa += digitos[c >> 4];
    hexa += digitos[c & 15];
  }
  return hexa;
}

// An access key with the state and the emission type asked for (digit 35).
std::string Chave(const std::string& uf, char tpEmis) {
  // The key is 44 characters long: the state (2), "2405", the CNPJ (14), model "65", series "001",
  // a 9-digit number, tpEmis, an 8-digit code, and a fixed final "0". The tpEmis digit is
  // character 35 because the fields before it add up to 34.
  return uf + "2405" + "12345678000195" + "65" + "001" + "000000123" + tpEmis + "00000123" + "0";
}

// Builds a minimal note with values the tests read back. The ID is "NFe" plus the key. The
// emission is at 10:20:30 on day 07 with offset -03:00. vNF 10.5 appears in the texts as "10.50",
// and the fixed digest value is what digVal and the hexadecimal fields are built from.
TNFe Nota(const std::string& uf, int cUF, char tpEmis) {
  TNFe nfe;
  nfe.infNFe.ID = "NFe" + Chave(uf, tpEmis);
  nfe.infNFe.Versao = 4.0;
  nfe.Ide.cUF = cUF;
  nfe.Ide.tpAmb = P;
  nfe.Ide.dEmi = base::DateTimeOffset(base::EncodeDateTime(2024, 5, 7, 10, 20, 30), "-03:00");
  nfe.Total.ICMSTot.vNF = base::Currency::Parse("10.5");
  nfe.Total.ICMSTot.vICMS = base::Currency::Parse("1.26");
  nfe.signature.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  return nfe;
}

// Every test starts from an NFC-e configured with the CSC identifier "000001" and kCSC. The
// version-1 texts show the identifier as cIdToken.
struct QRCode : ::testing::Test {
  QRCode() {
    TGeralConfNFe& geral = t.nfe.Configuracoes().Geral();
    geral.SetModeloDF(TpcnModeloDF::moNFCe);
    geral.SetIdCSC("000001");
    geral.SetCSC(kCSC);
  }
  TGeralConfNFe& Geral() { return t.nfe.Configuracoes().Geral(); }
  dfeteste::NFeDeTeste t;
};

// A normal emission in version 2 gives key|2|environment|1|hash. The hash is the SHA-1 of
// everything before it, with the CSC appended after the "1".
TEST_F(QRCode, Version2NormalEmission) {
  const TNFe nota = Nota("35", 35, '1');
  const std::string p = Chave("35", '1') + "|2|1|";
  // SP has only the version-1 key: it serves version 2.
  EXPECT_EQ(t.nfe.GetURLQRCode(nota),
            "https://127.0.0.1:9/sp/qrcode?p=" + p + "1|" + Sha1Maiusculo(p + "1" + kCSC));
  // Five fields after "?p=", the hash in upper case.
  const std::string texto = t.nfe.GetURLQRCode(nota);
  // The text is split on '|' after "?p=". The five fields are the key, the version, the
  // environment, the "1" and the hash. Comparing the hash with its upper-cased copy proves that no
  // lower-case digit occurs in it.
  const std::vector<std::string> campos = base::Split(texto.substr(texto.find("?p=") + 3), '|');
  ASSERT_EQ(campos.size(), 5u);
  EXPECT_EQ(campos[4], base::UpperCase(campos[4]));
}

// Because the emission is offline, the fields after the environment are added. These are the day
// of emission ("01"), the note value ("150.00") and the note's digest value written as upper-case
// hexadecimal of its text.
TEST_F(QRCode, Version2OfflineFromASampleNote) {
  // An offline (tpEmis 9) NFC-e of BA in homologation, signed, read from the samples.
  TNFe nota;
  TNFeXmlReader leitor(&nota);
  leitor.Arquivo = base::ReadFileBytes(fs::path(NFCE_TEST_DATA_DIR) / "samples" / "nfce_sem_qrcode.xml");
  leitor.LerXml();
  const std::string chave = "29181033657677000156650010001654399001654399";
  const std::string p = chave + "|2|2|01|150.00|" + HexaDoTexto("m9ZrQTKMxv7A1Blnf/nmNGVX+N8=", false) + "|";
  EXPECT_EQ(t.nfe.GetURLQRCode(nota), "http://127.0.0.1:9/ba-h/qrcode?p=" + p + "1|" + Sha1Maiusculo(p + "1" + kCSC));
  // The consultation address is returned without a scheme.
  EXPECT_EQ(t.nfe.GetURLConsultaNFCe(nota.Ide.cUF, nota.Ide.tpAmb, nota.infNFe.Versao), "127.0.0.1/ba-h/consulta");
}

// Offline notes for states 35, 41 and 50 expect the digest value in lower-case hexadecimal, and
// notes for 12 and 43 expect it in upper case. Only the tail of each text is compared, so the
// differing addresses do not matter. The day field "07" comes from the emission date in Nota.
TEST_F(QRCode, StatesThatWriteTheirHexadecimalInLowerCase) {
  for (const auto& [uf, cUF, minusculo] : {std::tuple{"35", 35, true}, {"41", 41, true}, {"50", 50, true},
                                           {"12", 12, false}, {"43", 43, false}}) {
    SCOPED_TRACE(uf);
    TNFe nota = Nota(uf, cUF, '9');
    const std::string p = std::string(Chave(uf, '9')) + "|2|1|07|10.50|" +
                          HexaDoTexto(nota.signature.DigestValue, minusculo) + "|";
    const std::string texto = t.nfe.GetURLQRCode(nota);
    EXPECT_TRUE(texto.ends_with(p + "1|" + Sha1Maiusculo(p + "1" + kCSC))) << texto;
  }
}

// Version 1 writes named parameters. cDest keeps only the digits of "123.456.789-09". dhEmi is the
// hexadecimal of the date's text. cHashQRCode hashes everything before it plus the CSC.
TEST_F(QRCode, Version1NamedParameters) {
  Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr100);
  TNFe nota = Nota("35", 35, '1');
  nota.Dest.CNPJCPF = "123.456.789-09";
  const std::string p = "chNFe=" + Chave("35", '1') + "&nVersao=100&tpAmb=1&cDest=12345678909&dhEmi=" +
                        HexaDoTexto("2024-05-07T10:20:30-03:00", true) + "&vNF=10.50&vICMS=1.26&digVal=" +
                        HexaDoTexto(nota.signature.DigestValue, true) + "&cIdToken=";
  EXPECT_EQ(t.nfe.GetURLQRCode(nota), "https://127.0.0.1:9/sp/qrcode?" + p + "000001&cHashQRCode=" +
                                          Sha1Maiusculo(p + "000001" + kCSC));

  // No recipient, no cDest; an address that already holds "?" is continued with "&";
  // a date without its own offset takes the configured zone's.
  TNFe semDestino = Nota("12", 12, '1');
  // This date has no offset of its own, so after the manual zone "-05:00" is set, dhEmi must read
  // "-05:00". State 12 also writes its hexadecimal in upper case.
  semDestino.Ide.dEmi = base::EncodeDateTime(2024, 5, 7, 10, 20, 30);
  t.nfe.Configuracoes().WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  t.nfe.Configuracoes().WebServices().TimeZoneConf().SetTimeZoneStr("-05:00");
  const std::string p2 = "chNFe=" + Chave("12", '1') + "&nVersao=100&tpAmb=1&dhEmi=" +
                         HexaDoTexto("2024-05-07T10:20:30-05:00", false) + "&vNF=10.50&vICMS=1.26&digVal=" +
                         HexaDoTexto(semDestino.signature.DigestValue, false) + "&cIdToken=";
  EXPECT_EQ(t.nfe.GetURLQRCode(semDestino), "https://127.0.0.1:9/ac/qrcode?origem=nfce&" + p2 +
                                                "000001&cHashQRCode=" + Sha1Maiusculo(p2 + "000001" + kCSC));
}

// With an empty CSC, each of versions 1 and 2 must raise an exception whose message starts with
// "CSC não informado". This holds for a note and for the overload taking explicit values.
TEST_F(QRCode, WithoutCSCVersions1And2FailInsteadOfInventingOne) {
  Geral().SetCSC("");
  std::vector<std::string> log;
  t.nfe.SetOnGerarLog([&](const std::string& linha, bool&) { log.push_back(linha); });
  for (const auto versao : {TpcnVersaoQrCode::veqr100, TpcnVersaoQrCode::veqr200}) {
    Geral().SetVersaoQRCode(versao);
    try {
      t.nfe.GetURLQRCode(Nota("35", 35, '1'));
      // This is reached only if GetURLQRCode returned normally.
      ADD_FAILURE() << "nothing was raised";
    } catch (const EDUDeNFeException& e) {
      EXPECT_TRUE(e.Message().starts_with("CSC não informado")) << e.Message();
    }
    EXPECT_THROW(t.nfe.GetURLQRCode(35, P, Chave("35", '1'), "", 0, {}, {}, "x", 4.0), EDUDeNFeException);
  }
  // Version 3 needs none.
  Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  // An online note in version 3 ends after the environment field, with neither a hash nor a
  // signature.
  EXPECT_EQ(t.nfe.GetURLQRCode(Nota("43", 43, '1')), "https://127.0.0.1:9/rs/qrcode?p=" + Chave("43", '1') + "|3|1");

  // The CSC reaches neither a message nor the log.
  Geral().SetCSC(kCSC);
  Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr100);
  // State 31 has no QR-code address in the table, so a message is raised. The checks below require
  // that neither that message nor any logged line contains the CSC.
  const std::string mensagem = dfeteste::MensagemDe([&] { t.nfe.GetURLQRCode(Nota("31", 31, '1')); });
  EXPECT_EQ(mensagem.find(kCSC), std::string::npos);
  for (const std::string& linha : log) EXPECT_EQ(linha.find(kCSC), std::string::npos);
}

// An offline note in version 3 appends the recipient's type and identifier, then a "|" and a
// Base64 signature. The signature covers exactly p, without that final "|". Type 1 is a CNPJ, 2 a
// CPF and 3 a foreign identifier. Without a recipient, both fields are empty.
TEST_F(QRCode, Version3OfflineIsSignedWithTheCertificate) {
  Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  Geral().SetSSLCryptLib(cryOpenSSL);
  t.nfe.Configuracoes().Certificados().SetDadosPFX(ssltest::PfxLoja());
  t.nfe.Configuracoes().Certificados().SetSenha(ssltest::kSenha);

  struct Caso {
    std::string cnpjcpf, estrangeiro, tipo, destinatario;
  };
  for (const Caso& caso : {Caso{"12.345.678/0001-95", "", "1", "12345678000195"},
                           Caso{"123.456.789-09", "", "2", "12345678909"}, Caso{"", "", "", ""},
                           // A foreign identifier is of type 3 whatever its length.
                           Caso{"", "AB123456789", "3", "AB123456789"}}) {
    SCOPED_TRACE(caso.tipo);
    TNFe nota = Nota("43", 43, '9');
    nota.Dest.CNPJCPF = caso.cnpjcpf;
    nota.Dest.idEstrangeiro = caso.estrangeiro;
    const std::string p = Chave("43", '9') + "|3|1|07|10.50|" + caso.tipo + "|" + caso.destinatario;
    const std::string texto = t.nfe.GetURLQRCode(nota);
    const std::string inicio = "https://127.0.0.1:9/rs/qrcode?p=" + p + "|";
    ASSERT_TRUE(texto.starts_with(inicio)) << texto;

    const std::string assinatura = base::DecodeBase64(texto.substr(inicio.size()));
    // The certificate keeps ownership of the key that X509_get0_pubkey returns, so the key is not
    // freed here.
    EVP_PKEY* chave = X509_get0_pubkey(ssltest::CertificadoLoja().X509Ptr());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Verifies with SHA-1 against the certificate's public key. A result of 1 means the signature
    // matches p byte for byte.
    ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, chave), 1);
    EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                               reinterpret_cast<const unsigned char*>(p.data()), p.size()),
              1);
    EVP_MD_CTX_free(ctx);
  }
}

// The key is passed with its "NFe" prefix and the recipient with spaces around it. The expected
// texts hold the bare key, and version 1 holds the trimmed digits. In version 3 this overload is
// still expected to give the hashed form.
TEST_F(QRCode, ExplicitValues) {
  const std::string chave = Chave("35", '1');
  const base::TDateTime quando = base::EncodeDateTime(2024, 5, 7, 10, 20, 30);
  const auto gerar = [&](double versao) {
    return t.nfe.GetURLQRCode(35, P, "NFe" + chave, " 12345678909 ", quando, base::Currency::Parse("10.5"),
                              base::Currency::Parse("1.26"), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=", versao);
  };
  const std::string p2 = chave + "|2|1|";
  EXPECT_EQ(gerar(4.0), "https://127.0.0.1:9/sp/qrcode?p=" + p2 + "1|" + Sha1Maiusculo(p2 + "1" + kCSC));
  Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  const std::string p3 = chave + "|3|1|";
  EXPECT_EQ(gerar(4.0), "https://127.0.0.1:9/sp/qrcode?p=" + p3 + "1|" + Sha1Maiusculo(p3 + "1" + kCSC));

  // Layout 3.10: QR-code version 0, the version-1 form at the unversioned address.
  t.nfe.Configuracoes().WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  t.nfe.Configuracoes().WebServices().TimeZoneConf().SetTimeZoneStr("-03:00");
  const std::string p1 = "chNFe=" + chave + "&nVersao=100&tpAmb=1&cDest=12345678909&dhEmi=" +
                         HexaDoTexto("2024-05-07T10:20:30-03:00", true) + "&vNF=10.50&vICMS=1.26&digVal=" +
                         HexaDoTexto("2jmj7l5rSw0yVb/vlWAYkK/YBwk=", true) + "&cIdToken=";
  EXPECT_EQ(gerar(3.10), "https://127.0.0.1:9/sp/qrcode-sem-versao?" + p1 + "000001&cHashQRCode=" +
                             Sha1Maiusculo(p1 + "000001" + kCSC));
}

// Each case gives the requested version and layout, and the version expected back. Version 0 under
// layout 4.00 becomes 1.00, version 3.00 stays, and version 2.00 under layouts 3.10 or 2.00 drops
// to 0.
TEST_F(QRCode, VersionAdjustmentAndConsultationAddress) {
  struct Caso {
    TpcnVersaoQrCode pedida;
    TpcnVersaoDF layout;
    TpcnVersaoQrCode ajustada;
  };
  for (const Caso& caso : {Caso{TpcnVersaoQrCode::veqr000, TpcnVersaoDF::ve400, TpcnVersaoQrCode::veqr100},
                           Caso{TpcnVersaoQrCode::veqr300, TpcnVersaoDF::ve400, TpcnVersaoQrCode::veqr300},
                           Caso{TpcnVersaoQrCode::veqr200, TpcnVersaoDF::ve310, TpcnVersaoQrCode::veqr000},
                           Caso{TpcnVersaoQrCode::veqr200, TpcnVersaoDF::ve200, TpcnVersaoQrCode::veqr000}}) {
    EXPECT_EQ(t.nfe.AjustarVersaoQRCode(caso.pedida, caso.layout), caso.ajustada);
  }

  EXPECT_EQ(t.nfe.GetURLConsultaNFCe(35, P, 3.10), "127.0.0.1/sp/consulta-sem-versao");
  EXPECT_EQ(t.nfe.GetURLConsultaNFCe(35, P, 4.00), "127.0.0.1/sp/consulta");  // 2.00 asked, 1.00 found
  EXPECT_EQ(t.nfe.GetURLConsultaNFCe(12, P, 4.00), "127.0.0.1/ac/consulta");
  // The table has no consultation key for state 31, so the message names the service, the section
  // NFCe_MG_P and the table.
  EXPECT_EQ(dfeteste::MensagemDe([&] { t.nfe.GetURLConsultaNFCe(31, P, 3.10); }),
            "URL para o serviço \"URL-ConsultaNFCe\" não encontrada na sessão \"NFCe_MG_P\" no arquivo "
            "\"DUDeNFeServicos\"");
}

// The check digit computed here with the weights written out.
std::string ComDigito(const std::string& chave35) {
  // Reading from the right, the weights run 2 to 9 and repeat. The first digit therefore weighs 4.
  static const int kPesos[35] = {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3,
                                 2, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  int soma = 0;
  for (int i = 0; i < 35; ++i) soma += (chave35[static_cast<std::size_t>(i)] - '0') * kPesos[i];
  const int resto = soma % 11;
  // Remainders 0 and 1 give the digit 0, and any other remainder r gives 11 - r. For example, a
  // remainder of 5 gives 6.
  return chave35 + std::to_string(resto < 2 ? 0 : 11 - resto);
}

// The 35 digits are laid out as follows: state (2), emission type (1), recipient padded to 14, vNF
// in cents padded to 14, an ICMS flag, an ST flag and the day. In the first case the outgoing note
// takes the recipient's state, 33, and 1234.565 rounds to 123456 cents. The ICMS flag is 1 because
// vICMS 1.26 is present, and the ST flag is 2 because vST is 0.
TEST_F(QRCode, ContingencyKey) {
  TNFe nota = Nota("35", 35, '2');
  nota.Ide.tpNF = TTipoNFe::tnSaida;
  nota.Ide.tpEmis = TDUDeTipoEmissao::teContingencia;
  nota.Dest.EnderDest.UF = "RJ";
  nota.Dest.EnderDest.cMun = 3304557;
  nota.Emit.EnderEmit.cMun = 3550308;
  nota.Dest.CNPJCPF = "123.456.789-09";
  nota.Total.ICMSTot.vNF = base::Currency::Parse("1234.565");  // half a cent: to the even neighbour
  nota.Total.ICMSTot.vST = base::Currency::Parse("0");
  EXPECT_EQ(t.nfe.GerarChaveContingencia(nota), ComDigito("33" "2" "00012345678909" "00000000123456" "1" "2" "07"));

  // 1234.575 rounds up to 1234.58, the even neighbour, giving 123458 cents. The flags swap: ICMS
  // becomes 2 because it is empty, and ST becomes 1 because it is 3.
  nota.Total.ICMSTot.vNF = base::Currency::Parse("1234.575");
  nota.Total.ICMSTot.vICMS = {};
  nota.Total.ICMSTot.vST = base::Currency::Parse("3");
  nota.Ide.tpNF = TTipoNFe::tnEntrada;  // the emitter's state
  nota.Ide.tpEmis = TDUDeTipoEmissao::teOffLine;
  EXPECT_EQ(t.nfe.GerarChaveContingencia(nota), ComDigito("35" "0" "00012345678909" "00000000123458" "2" "1" "07"));

  // A foreign recipient ("EX") gives state 99 and a recipient of fourteen zeros, and the SVC-RS
  // emission gives type 7.
  nota.Dest.EnderDest.UF = "EX";
  nota.Ide.tpEmis = TDUDeTipoEmissao::teSVCRS;
  const std::string chave = t.nfe.GerarChaveContingencia(nota);
  EXPECT_EQ(chave, ComDigito("99" "7" "00000000000000" "00000000123458" "2" "1" "07"));
  // The key is the 35 digits plus one check digit.
  EXPECT_EQ(chave.size(), 36u);
}

}  // namespace
