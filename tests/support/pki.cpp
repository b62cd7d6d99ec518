/*
 * Builds test certificates with OpenSSL: a root authority made once per process, intermediates
 * signed by a root, and leaf certificates whose options shape them as ICP-Brasil e-CNPJ, e-CPF or
 * a local server. Construir does the work for all of them: it picks a key, fills the name,
 * validity and extensions, then signs with the issuer's key, or with its own when there is no
 * issuer. Certificado holds counted references to the X509 and key and writes them out as PEM or
 * DER; Pkcs12 packs one with its chain. Executar runs a command through the shell and returns its
 * output and exit code.
 */
#include "support/pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace testpki {
namespace {

// Puts the oldest error on OpenSSL's queue into the message, then clears the queue so a later
// failure does not report this one.
[[noreturn]] void Falhar(const std::string& oque) {
  char texto[256] = {};
  ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
  ERR_clear_error();
  throw std::runtime_error("test PKI: " + oque + ": " + texto);
}

// OpenSSL calls here return 1 on success; 0 or a negative value both throw.
void Checar(int ok, const char* oque) {
  if (ok != 1) Falhar(oque);
}

// Held for the life of the process.
OSSL_PROVIDER* g_default = nullptr;
// Stays null where the legacy provider cannot be loaded, which LegacyDisponivel reports.
OSSL_PROVIDER* g_legacy = nullptr;

// Runs once per process. Loading any provider stops the default one from loading by itself, so
// both are loaded here. Load errors are cleared so they do not show up in a later Falhar.
bool CarregarProvedores() {
  static std::once_flag carregado;
  std::call_once(carregado, [] {
    g_default = OSSL_PROVIDER_load(nullptr, "default");
    g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ERR_clear_error();
  });
  return g_legacy != nullptr;
}

// Makes a fresh 2048-bit RSA key on each call; the caller owns one reference.
EVP_PKEY* NovaChave() {
  EVP_PKEY* chave = EVP_RSA_gen(2048);
  if (!chave) Falhar("RSA key");
  return chave;
}

// One key for every leaf certificate of the process: RSA generation is the slow part.
EVP_PKEY* ChaveCompartilhada() {
  // Made on first use. Each call adds a reference, so the caller's EVP_PKEY_free in Construir
  // leaves the shared key alive; the static's own reference is never released.
  static EVP_PKEY* chave = NovaChave();
  EVP_PKEY_up_ref(chave);
  return chave;
}

// The memory BIO's bytes are copied by length, not up to a terminator, so binary DER stays whole.
std::string TextoDoBIO(BIO* bio) {
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(bio, &dados);
  return std::string(dados, static_cast<std::size_t>(tamanho));
}

// `escrever` must return 1. Otherwise the BIO is freed and the call throws.
template <typename F>
std::string EscreverEmBIO(F&& escrever) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio || escrever(bio) != 1) {
    BIO_free(bio);
    Falhar("write");
  }
  std::string texto = TextoDoBIO(bio);
  BIO_free(bio);
  return texto;
}

// The context names both the issuer and the subject, so "hash" can read the subject's public key
// and "keyid:always" the issuer's key id. That is why Construir sets the public key before adding
// extensions.
void AdicionarExtensao(X509* cert, X509* emissor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (!ext) Falhar(std::string("extension ") + valor);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Wraps the value as a PrintableString or an OCTET STRING, as the flag says. The string, type and
// OID each pass into the GENERAL_NAME, which frees them with itself.
GENERAL_NAME* OtherName(const std::string& oid, const std::string& valor, bool imprimivel) {
  ASN1_STRING* texto = imprimivel ? ASN1_PRINTABLESTRING_new() : ASN1_OCTET_STRING_new();
  ASN1_STRING_set(texto, valor.data(), static_cast<int>(valor.size()));
  ASN1_TYPE* tipo = ASN1_TYPE_new();
  ASN1_TYPE_set(tipo, imprimivel ? V_ASN1_PRINTABLESTRING : V_ASN1_OCTET_STRING, texto);
  GENERAL_NAME* nome = GENERAL_NAME_new();
  GENERAL_NAME_set0_othername(nome, OBJ_txt2obj(oid.c_str(), 1), tipo);
  return nome;
}

// No subjectAltName at all when every list is empty. Otherwise the names go in this order:
// otherNames, DNS names, IP addresses.
void AdicionarNomesAlternativos(X509* cert, const OpcoesCertificado& o) {
  if (o.otherNames.empty() && o.dns.empty() && o.ips.empty()) return;
  GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
  for (const auto& [oid, valor] : o.otherNames)
    sk_GENERAL_NAME_push(nomes, OtherName(oid, valor, o.otherNameImprimivel));
  for (const std::string& dns : o.dns) {
    ASN1_IA5STRING* texto = ASN1_IA5STRING_new();
    ASN1_STRING_set(texto, dns.data(), static_cast<int>(dns.size()));
    GENERAL_NAME* nome = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(nome, GEN_DNS, texto);
    sk_GENERAL_NAME_push(nomes, nome);
  }
  for (const std::string& ip : o.ips) {
    GENERAL_NAME* nome = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(nome, GEN_IPADD, a2i_IPADDRESS(ip.c_str()));
    sk_GENERAL_NAME_push(nomes, nome);
  }
  // The extension is encoded from the stack, so the stack is still ours to free afterwards.
  Checar(X509_add1_ext_i2d(cert, NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT), "subjectAltName");
  GENERAL_NAMES_free(nomes);
}

// An empty `hexa` gives a random 127-bit serial, which always fits below 128 bits and is never
// negative. Otherwise the hex is read as is, e.g. "0A" gives 10.
ASN1_INTEGER* Serial(const std::string& hexa) {
  BIGNUM* bn = nullptr;
  if (hexa.empty()) {
    bn = BN_new();
    BN_rand(bn, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  } else if (!BN_hex2bn(&bn, hexa.c_str())) {
    Falhar("serial");
  }
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  return serial;
}

// Builds and signs a certificate; without an issuer it signs itself.
Certificado Construir(const OpcoesCertificado& o, const Certificado* emissor) {
  // Authorities and options asking for a new key get their own key; every other leaf shares one.
  // The issuer name is the issuer's subject, or the certificate's own name when it signs itself.
  CarregarProvedores();
  EVP_PKEY* chave = (o.chaveNova || o.autoridade) ? NovaChave() : ChaveCompartilhada();
  X509* cert = X509_new();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER* serial = Serial(o.serialHexa);
  X509_set_serialNumber(cert, serial);
  ASN1_INTEGER_free(serial);
  X509_NAME* nome = X509_NAME_new();
  for (const CampoNome& c : o.nome)
    Checar(X509_NAME_add_entry_by_txt(nome, c.campo.c_str(), MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(c.valor.c_str()), -1, -1, 0),
           "name");
  X509_set_subject_name(cert, nome);
  X509_set_issuer_name(cert, emissor ? X509_get_subject_name(emissor->X509Ptr()) : nome);
  X509_NAME_free(nome);
  // Both limits are Unix seconds.
  ASN1_TIME_set(X509_getm_notBefore(cert), static_cast<time_t>(o.naoAntes));
  ASN1_TIME_set(X509_getm_notAfter(cert), static_cast<time_t>(o.naoDepois));
  X509_set_pubkey(cert, chave);

  X509* certEmissor = emissor ? emissor->X509Ptr() : cert;
  AdicionarExtensao(cert, certEmissor, NID_subject_key_identifier, "hash");
  // An authority gets critical CA:TRUE and certificate/CRL signing, with no authority key id. A
  // leaf gets the issuer's key id and signature usages, plus server or client/e-mail extended
  // usage.
  if (o.autoridade) {
    AdicionarExtensao(cert, certEmissor, NID_basic_constraints, "critical,CA:TRUE");
    AdicionarExtensao(cert, certEmissor, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AdicionarExtensao(cert, certEmissor, NID_authority_key_identifier, "keyid:always");
    AdicionarExtensao(cert, certEmissor, NID_basic_constraints, "CA:FALSE");
    AdicionarExtensao(cert, certEmissor, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
    AdicionarExtensao(cert, certEmissor, NID_ext_key_usage, o.servidor ? "serverAuth" : "clientAuth,emailProtection");
  }
  AdicionarNomesAlternativos(cert, o);
  if (X509_sign(cert, emissor ? emissor->Chave() : chave, EVP_sha256()) <= 0) Falhar("sign");
  // Certificado takes its own references, so the local ones are released right after.
  Certificado resultado(cert, chave);
  X509_free(cert);
  EVP_PKEY_free(chave);
  return resultado;
}

OpcoesCertificado OpcoesAutoridade(const std::string& cn) {
  OpcoesCertificado o;
  o.nome = {{"C", "BR"}, {"O", "ICP-Brasil"}, {"OU", "Autoridade Certificadora de Teste"}, {"CN", cn}};
  // Valid from 30 days back to about ten years ahead, so clock skew never makes it not yet valid.
  o.naoAntes = AgoraUnix() - 30 * kDia;
  o.naoDepois = AgoraUnix() + 3650 * kDia;
  o.autoridade = true;
  return o;
}

std::vector<CampoNome> NomeICP(const std::string& tipo, const std::string& cn) {
  return {{"C", "BR"},
          {"O", "ICP-Brasil"},
          {"ST", "SP"},
          {"L", "SAO PAULO"},
          {"OU", "Secretaria da Receita Federal do Brasil - RFB"},
          {"OU", tipo},
          {"OU", "AR VELMORA TESTE"},
          {"CN", cn}};
}

// Single-quotes a word for the shell; each quote inside becomes '\'', e.g. it's becomes 'it'\''s'.
std::string AspasShell(const std::string& texto) {
  std::string r = "'";
  for (char c : texto) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

}  // namespace

std::int64_t AgoraUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

OpcoesCertificado ECNPJ(const std::string& razao, const std::string& cnpj, bool cnpjNoCN) {
  OpcoesCertificado o;
  // With `cnpjNoCN` the CN is the name, a colon and the number, e.g. "LOJA" and "123" give
  // "LOJA:123".
  o.nome = NomeICP("RFB e-CNPJ A1", cnpjNoCN ? razao + ":" + cnpj : razao);
  o.otherNames = {{"2.16.76.1.3.4",
                   "01011980"
                   "12345678909"
                   "00000000000"
                   "000000000000000"
                   "SSPSP "},
                  {"2.16.76.1.3.2", "RESPONSAVEL DE TESTE DA SILVA"}};
  // The CNPJ otherName is left out when `cnpj` is empty.
  if (!cnpj.empty()) o.otherNames.emplace_back("2.16.76.1.3.3", cnpj);
  o.otherNames.emplace_back("2.16.76.1.3.7", "000000000000");
  return o;
}

OpcoesCertificado ECPF(const std::string& nome, const std::string& cpf, bool cpfNoCN) {
  OpcoesCertificado o;
  o.nome = NomeICP("RFB e-CPF A1", cpfNoCN ? nome + ":" + cpf : nome);
  o.otherNames = {{"2.16.76.1.3.1", "15031975" + cpf +
                                        "00000000000"
                                        "000000000000000"
                                        "SSPSP "},
                  {"2.16.76.1.3.6", "000000000000"},
                  {"2.16.76.1.3.5", "0000000000000000000"}};
  return o;
}

OpcoesCertificado Servidor() {
  OpcoesCertificado o;
  // The same address is given as CN and as an IP subjectAltName, with DNS localhost, so clients
  // that check either can match.
  o.nome = {{"C", "BR"}, {"O", "Velmora Teste"}, {"CN", "127.0.0.1"}};
  o.dns = {"localhost"};
  o.ips = {"127.0.0.1"};
  o.servidor = true;
  return o;
}

// Takes a reference of its own to each object; the caller keeps and frees its own.
Certificado::Certificado(X509* cert, EVP_PKEY* chave) : FCert(cert), FChave(chave) {
  X509_up_ref(FCert);
  EVP_PKEY_up_ref(FChave);
}

// A copy shares the same X509 and key, each counted once more.
Certificado::Certificado(const Certificado& outro) : Certificado(outro.FCert, outro.FChave) {}

Certificado::~Certificado() {
  X509_free(FCert);
  EVP_PKEY_free(FChave);
}

std::string Certificado::Pem() const {
  return EscreverEmBIO([&](BIO* bio) { return PEM_write_bio_X509(bio, FCert); });
}

std::string Certificado::ChavePem() const {
  return EscreverEmBIO(
      [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, FChave, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string Certificado::ChavePublicaPem() const {
  return EscreverEmBIO([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, FChave); });
}

std::string Certificado::Der() const {
  return EscreverEmBIO([&](BIO* bio) { return i2d_X509_bio(bio, FCert); });
}

Autoridade::Autoridade(const std::string& cn) : FRaiz(Construir(OpcoesAutoridade(cn), nullptr)) {}

// One root per process, built on first use.
const Autoridade& Autoridade::Padrao() {
  static const Autoridade padrao;
  return padrao;
}

Certificado Autoridade::Emitir(const OpcoesCertificado& opcoes) const { return Construir(opcoes, &FRaiz); }

// A CA signed by this root, for chains of three.
Autoridade Autoridade::Intermediaria(const std::string& cn) const {
  return Autoridade(Construir(OpcoesAutoridade(cn), &FRaiz));
}

bool LegacyDisponivel() { return CarregarProvedores(); }

std::string Pkcs12(const Certificado& cert, const std::string& senha, FormatoPkcs12 formato,
                   const std::vector<const Certificado*>& cadeia) {
  CarregarProvedores();
  STACK_OF(X509)* ca = sk_X509_new_null();
  // The stack only borrows the certificates; sk_X509_free releases the stack and leaves them to
  // their Certificado.
  for (const Certificado* c : cadeia) sk_X509_push(ca, c->X509Ptr());
  const bool legado = formato == FormatoPkcs12::Legado;
  // Legacy packs keys with 3DES and certificates with 40-bit RC2, which needs the legacy provider;
  // otherwise both use AES-256-CBC. A MAC iteration of -1 leaves the MAC out here.
  PKCS12* p12 = PKCS12_create(senha.c_str(), "velmora-teste", cert.Chave(), cert.X509Ptr(), ca,
                              legado ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc,
                              legado ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc, PKCS12_DEFAULT_ITER, -1, 0);
  sk_X509_free(ca);
  if (!p12) Falhar("PKCS12_create");
  // Adds the MAC with SHA-1 for legacy files and SHA-256 otherwise.
  Checar(PKCS12_set_mac(p12, senha.c_str(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, legado ? EVP_sha1() : EVP_sha256()),
         "PKCS12_set_mac");
  std::string bytes = EscreverEmBIO([&](BIO* bio) { return i2d_PKCS12_bio(bio, p12); });
  PKCS12_free(p12);
  return bytes;
}

ResultadoComando OpenSSL(const std::vector<std::string>& argumentos) { return Executar("openssl", argumentos); }

// Every word is quoted, and stderr is merged into the output. If popen fails, the result comes
// back as default-built. The code is the exit status, or -1 when the command did not exit
// normally, e.g. it was killed by a signal.
ResultadoComando Executar(const std::string& programa, const std::vector<std::string>& argumentos) {
  std::string comando = AspasShell(programa);
  for (const std::string& a : argumentos) comando += " " + AspasShell(a);
  comando += " 2>&1";
  ResultadoComando resultado;
  FILE* saida = ::popen(comando.c_str(), "r");
  if (!saida) return resultado;
  char pedaco[4096];
  std::size_t lidos = 0;
  while ((lidos = std::fread(pedaco, 1, sizeof pedaco, saida)) > 0) resultado.saida.append(pedaco, lidos);
  const int estado = ::pclose(saida);
  resultado.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return resultado;
}

}  // namespace testpki
