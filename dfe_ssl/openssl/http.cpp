#include "dfe_ssl/openssl/http.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/peer_wait.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/openssl/biblioteca.h"
#include "dfe_ssl/openssl/confianca.h"
#include "dfe_ssl/openssl/x509.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/texto.h"

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int kTempoPadraoMs = 5000;

void IniciarCurl() {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* Curl(void* handle) { return static_cast<CURL*>(handle); }

// WinSock numbering, which the SOAP layer and the logs expect.
int CodigoSocket(CURLcode rc) {
  switch (rc) {
    case CURLE_OK:
      return 0;
    case CURLE_OPERATION_TIMEDOUT:
      return 10060;
    case CURLE_COULDNT_CONNECT:
      return 10061;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return 11001;
    case CURLE_ABORTED_BY_CALLBACK:
      return 10053;
    default:
      return 10054;
  }
}

// libcurl's minimum and maximum TLS versions are two enumerations joined in one value.
long Versao(long minima, long maxima) { return minima | maxima; }

bool TemQuebraOuNulo(const std::string& texto) { return texto.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// The CA bundle file and folder libcurl was built with: the system's store.
struct CaminhosSistema {
  std::string arquivo, pasta;
};
const CaminhosSistema& AutoridadesDoSistema() {
  static const CaminhosSistema caminhos = [] {
    CaminhosSistema c;
    if (CURL* curl = curl_easy_init()) {
      char* texto = nullptr;
      if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &texto) == CURLE_OK && texto) c.arquivo = texto;
      texto = nullptr;
      if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &texto) == CURLE_OK && texto) c.pasta = texto;
      curl_easy_cleanup(curl);
    }
    return c;
  }();
  return caminhos;
}

// The verification results that mean the server's chain ends at no authority we trust.
bool AutoridadeDesconhecida(long resultado) {
  return resultado == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || resultado == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         resultado == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN || resultado == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         resultado == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

// Identifies the PKCS#12 bytes with their password without keeping the password.
std::string Impressao(const std::string& pfx, const std::string& senha) {
  std::string dados = pfx;
  dados.push_back('\0');
  dados += senha;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  const bool ok = EVP_Digest(dados.data(), dados.size(), digest, &tamanho, EVP_sha256(), nullptr) == 1;
  DUDeSegredo::Limpar(dados);
  return ok ? std::string(reinterpret_cast<const char*>(digest), tamanho) : std::string();
}

}  // namespace

// What one exchange receives, and its clock; filled by libcurl's callbacks.
struct TDFeHttpOpenSSL::Transferencia {
  std::atomic<bool>* abortar = nullptr;
  CURL* curl = nullptr;
  // The most an answer of status 2xx may bring: the service's largest (the front's
  // RespostaMaxima) when it is below the transport's own cap. An error status keeps
  // the transport's cap: its body is shown, never read as the service's answer.
  std::size_t maximoDoServico = kTamanhoMaximoResposta;
  int tempoLimiteMs = 0;
  Relogio::time_point ultimoProgresso = Relogio::now();
  curl_off_t enviados = 0;
  bool parado = false;  // nothing moved for the time-out
  bool abortada = false;
  bool grandeDemais = false;
  bool acimaDoServico = false;  // past maximoDoServico
  bool repeticaoRecusada = false;
  std::string_view envio;  // the request body, read by libcurl
  std::size_t lidosDoEnvio = 0;
  std::string corpo;
  std::vector<std::string> cabecalhos;

  static std::size_t AoReceberCorpo(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    if (t->corpo.size() + bytes > kTamanhoMaximoResposta) {
      t->grandeDemais = true;
      return 0;
    }
    if (t->corpo.size() + bytes > t->maximoDoServico) {
      long status = 0;
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200 && status <= 299) {
        t->acimaDoServico = true;
        return 0;
      }
    }
    if (t->corpo.empty()) {
      // Room for the whole body at once when its length is told (up to the service's
      // largest answer): grown by doubling, the text would hold up to twice the answer
      // for as long as the answer is read.
      curl_off_t tamanho = -1;
      if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho) == CURLE_OK && tamanho > 0)
        t->corpo.reserve(static_cast<std::size_t>(std::min<curl_off_t>(tamanho, static_cast<curl_off_t>(t->maximoDoServico))));
    }
    t->corpo.append(dados, bytes);
    t->ultimoProgresso = Relogio::now();
    return bytes;
  }

  static std::size_t AoLerEnvio(char* destino, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const std::size_t bytes = std::min(tamanho * n, t->envio.size() - t->lidosDoEnvio);
    std::memcpy(destino, t->envio.data() + t->lidosDoEnvio, bytes);
    t->lidosDoEnvio += bytes;
    return bytes;
  }

  // libcurl sends a request again, on a new connection, when a kept one dies with no
  // answer. A connection found dead before anything was sent is replaced that way; a
  // request already written may have reached SEFAZ, and a tax document is never sent
  // twice behind the caller's back: that exchange fails instead.
  static int AoVoltarEnvio(void* usuario, curl_off_t posicao, int origem) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (origem == SEEK_SET && posicao == 0 && t->lidosDoEnvio == 0) return CURL_SEEKFUNC_OK;
    t->repeticaoRecusada = true;
    return CURL_SEEKFUNC_CANTSEEK;
  }

  static std::size_t AoReceberCabecalho(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    std::string linha(dados, bytes);
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
    // A status line opens the header block of a new answer (after an interim one).
    if (linha.rfind("HTTP/", 0) == 0)
      t->cabecalhos.clear();
    else if (!linha.empty())
      t->cabecalhos.push_back(std::move(linha));
    t->ultimoProgresso = Relogio::now();
    return bytes;
  }

  // The client certificate with its chain and the transport's authorities go into the
  // TLS context libcurl makes for a new connection.
  static CURLcode AoCriarContextoSSL(CURL*, void* contexto, void* dados) {
    auto* self = static_cast<TDFeHttpOpenSSL*>(dados);
    auto* ctx = static_cast<SSL_CTX*>(contexto);
    if (self->FApresentarCertificado && self->FCertCliente) {
      if (SSL_CTX_use_certificate(ctx, self->FCertCliente) != 1 ||
          SSL_CTX_use_PrivateKey(ctx, self->FChaveCliente) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        return CURLE_SSL_CERTPROBLEM;
      // A server that holds only the root needs the intermediates to build the chain.
      for (int i = 0; i < sk_X509_num(self->FCadeiaCliente); ++i)
        if (SSL_CTX_add1_chain_cert(ctx, sk_X509_value(self->FCadeiaCliente, i)) != 1) return CURLE_SSL_CERTPROBLEM;
    }
    if (self->FConfianca) SSL_CTX_set1_cert_store(ctx, self->FConfianca);
    return CURLE_OK;
  }

  static int AoProgredir(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviadosAgora) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (t->abortar->load()) {
      t->abortada = true;
      return 1;
    }
    const auto agora = Relogio::now();
    if (enviadosAgora != t->enviados) {
      t->enviados = enviadosAgora;
      t->ultimoProgresso = agora;
    }
    if (agora - t->ultimoProgresso > std::chrono::milliseconds(t->tempoLimiteMs)) {
      t->parado = true;
      return 1;
    }
    return 0;
  }
};

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& DFeSSL) : TDFeSSLHttpClass(DFeSSL) {
  IniciarCurl();
  FHTTP = curl_easy_init();
}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() {
  if (FHTTP) curl_easy_cleanup(Curl(FHTTP));
  LiberarPreparo();
  LiberarCertificadoCliente();
  X509_STORE_free(FConfianca);
}

void TDFeHttpOpenSSL::LiberarPreparo() {
  curl_slist_free_all(FCabecalhos);
  FCabecalhos = nullptr;
}

void TDFeHttpOpenSSL::LiberarCertificadoCliente() {
  EVP_PKEY_free(FChaveCliente);
  FChaveCliente = nullptr;
  X509_free(FCertCliente);
  FCertCliente = nullptr;
  sk_X509_pop_free(FCadeiaCliente, X509_free);
  FCadeiaCliente = nullptr;
  FCertificadoLido.clear();
}

std::string TDFeHttpOpenSSL::LastErrorDesc() { return FErroSocket.empty() ? FLastErrorMsg : FErroSocket; }

void TDFeHttpOpenSSL::Abortar() { FAbortar.store(true); }

void TDFeHttpOpenSSL::Falhar(const std::string& mensagem) {
  FLastErrorMsg = mensagem;
  throw EDUDeDFeException(mensagem);
}

void TDFeHttpOpenSSL::PrepararConexao() {
  TDFeSSLHttpClass::PrepararConexao();
  FLastErrorMsg.clear();
  FErroSocket.clear();
  LiberarPreparo();
  DUDeOpenSSL::LimparErros();
  if (!FHTTP) Falhar("Erro ao inicializar o cliente HTTP (libcurl)");
  if (TemQuebraOuNulo(URL())) Falhar("URL com quebra de linha ou caractere nulo");

  // The server is checked unless the settings say otherwise.
  const bool verificar = FpDFeSSL.VerificarCertificadoServidor();
  const std::string certificado = DefinirCertificadoCliente();
  DefinirConfianca(verificar);
  // libcurl matches kept connections on host, proxy and protocol, but sees neither the
  // client certificate nor the authorities set in the TLS context: when those change,
  // the connections of the old ones are closed (and their TLS sessions forgotten).
  const std::string identidade =
      std::string(verificar ? "v" : "-") + std::to_string(FConfiancaCA.size()) + ":" + FConfiancaCA + certificado;
  if (identidade != FIdentidadeConexoes) {
    curl_easy_cleanup(Curl(FHTTP));
    FHTTP = curl_easy_init();
    if (!FHTTP) Falhar("Erro ao inicializar o cliente HTTP (libcurl)");
    FIdentidadeConexoes = identidade;
  }
  CURL* curl = Curl(FHTTP);
  // Options only: the kept connections and TLS sessions stay.
  curl_easy_reset(curl);

  curl_easy_setopt(curl, CURLOPT_URL, URL().c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // A connection is kept, a TLS session is not resumed on a new one: servers that ask
  // for the client certificate may refuse a resumption outright.
  curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);

  DefinirProxy();
  DefinirCabecalhos();
  DefinirProtocolo();
  DefinirTempos();

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verificar ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verificar ? 2L : 0L);
  // The authorities are the transport's store, set in the TLS context; libcurl loads
  // no bundle of its own for each connection.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &Transferencia::AoCriarContextoSSL);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);

  // The body goes out as it is, for any method that has one.
  const bool comCorpo = !DataReq().empty() || Method() == "POST";
  if (comCorpo) {
    // The body is read through the exchange's callback (set in Execute), which refuses
    // to send it a second time.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(DataReq().size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (Method() != (comCorpo ? "POST" : "GET")) {
    if (Method().empty() || TemQuebraOuNulo(Method()) || Method().find(' ') != std::string::npos)
      Falhar("Método HTTP inválido: " + Method());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, Method().c_str());
  }
}

void TDFeHttpOpenSSL::DefinirProxy() {
  CURL* curl = Curl(FHTTP);
  // An empty proxy and an empty exception list keep libcurl from taking either from
  // the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  const std::string& host = FpDFeSSL.ProxyHost();
  curl_easy_setopt(curl, CURLOPT_PROXY, host.c_str());
  if (host.empty()) return;
  curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  const std::string porta = base::Trim(FpDFeSSL.ProxyPort());
  if (!porta.empty()) {
    long numero = 0;
    const auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), numero);
    if (erro != std::errc() || fim != porta.data() + porta.size() || numero < 1 || numero > 65535)
      Falhar("Porta do proxy inválida: " + porta);
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, numero);
  }
  if (!FpDFeSSL.ProxyUser().empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, FpDFeSSL.ProxyUser().c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, FpDFeSSL.ProxyPass().c_str());
  }
}

void TDFeHttpOpenSSL::DefinirCabecalhos() {
  std::vector<std::string> linhas;
  // libcurl would add the port to Host; the header is written here without it.
  FHost = DUDeDFeSSLTexto::HostDaUrl(URL());
  if (!FHost.empty()) linhas.push_back("Host: " + FHost);
  // "Name:" with nothing after it removes a header libcurl would add by itself.
  linhas.push_back(MimeType().empty() ? "Content-Type:" : "Content-Type: " + MimeType());
  if (!SoapAction().empty()) linhas.push_back("SOAPAction: \"" + SoapAction() + "\"");
  for (const std::string& linha : HeaderReq().Linhas()) linhas.push_back(linha);
  linhas.push_back("Accept:");
  linhas.push_back("Expect:");

  for (const std::string& linha : linhas) {
    // A line break would let a value add headers or a request of its own.
    if (TemQuebraOuNulo(linha)) Falhar("Cabeçalho HTTP com quebra de linha ou caractere nulo: " + base::Trim(linha.substr(0, linha.find(':'))));
    curl_slist* nova = curl_slist_append(FCabecalhos, linha.c_str());
    if (!nova) Falhar("Memória insuficiente para os cabeçalhos HTTP");
    FCabecalhos = nova;
  }
  curl_easy_setopt(Curl(FHTTP), CURLOPT_HTTPHEADER, FCabecalhos);
}

std::string TDFeHttpOpenSSL::DefinirCertificadoCliente() {
  FApresentarCertificado = false;
  if (!FpDFeSSL.UseCertificateHTTP()) return "";
  const std::string pfx = FpDFeSSL.SSLCryptClass().CertPFXData();
  if (pfx.empty()) return "";
  const DUDeSegredo::Copia senha(FpDFeSSL.Senha());
  const std::string impressao = Impressao(pfx, senha.Valor());
  if (impressao.empty() || impressao != FCertificadoLido) {
    LiberarCertificadoCliente();
    if (!DUDeOpenSSLUtils::LerPKCS12(pfx, senha.Valor(), FChaveCliente, FCertCliente, &FCadeiaCliente))
      Falhar("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n" +
             DUDeOpenSSL::UltimoErro());
    FCertificadoLido = impressao;
  }
  FApresentarCertificado = true;
  return FCertificadoLido;
}

void TDFeHttpOpenSSL::DefinirConfianca(bool verificar) {
  if (!verificar) return;
  const std::string& arquivoCA = FpDFeSSL.ArquivoCA();
  if (!arquivoCA.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivoCA, ec))
      Falhar("Arquivo de autoridades certificadoras não encontrado: " + arquivoCA);
  }
  if (FConfianca && arquivoCA == FConfiancaCA) return;
  X509_STORE_free(FConfianca);
  FConfianca = nullptr;
  FConfiancaCA.clear();
  std::string erro;
  const CaminhosSistema& sistema = AutoridadesDoSistema();
  FConfianca = DUDeOpenSSLConfianca::NovoArmazem(sistema.arquivo, sistema.pasta, arquivoCA, erro);
  if (!FConfianca) Falhar(erro);
  FConfiancaCA = arquivoCA;
}

void TDFeHttpOpenSSL::DefinirProtocolo() {
  // Each choice pins its exact version; "any" is TLS 1.2 or later. SSL 2 and 3 are
  // broken and SSH is no TLS at all: those are refused before anything is sent.
  long versao = 0;
  switch (FpDFeSSL.SSLType()) {
    case LT_all:
      versao = Versao(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_DEFAULT);
      break;
    case LT_TLSv1:
      versao = Versao(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0);
      break;
    case LT_TLSv1_1:
      versao = Versao(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1);
      break;
    case LT_TLSv1_2:
      versao = Versao(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
      break;
    case LT_TLSv1_3:
      versao = Versao(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3);
      break;
    case LT_SSLv2:
    case LT_SSLv3:
    case LT_SSHv2:
    default:
      Falhar(base::Format("%s, não suporta %s", {DUDeOpenSSL::VersaoTexto(), SSLTypeToStr(FpDFeSSL.SSLType())}));
  }
  curl_easy_setopt(Curl(FHTTP), CURLOPT_SSLVERSION, versao);
}

void TDFeHttpOpenSSL::DefinirTempos() {
  CURL* curl = Curl(FHTTP);
  FTempoLimiteMs = FpDFeSSL.TimeOut() > 0 ? FpDFeSSL.TimeOut() : kTempoPadraoMs;
  const long limite = FTempoLimiteMs;
  // Connection (TLS handshake included), then request and answer: each at most the
  // time-out, so a server that trickles bytes cannot hold the task longer than three.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limite);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3 * limite);
}

void TDFeHttpOpenSSL::Execute() {
  PrepararConexao();
  CURL* curl = Curl(FHTTP);

  Transferencia t;
  t.abortar = &FAbortar;
  t.curl = curl;
  const std::size_t maximo = FpDFeSSL.RespostaMaxima().Bytes;
  if (maximo && maximo < kTamanhoMaximoResposta) t.maximoDoServico = maximo;
  t.tempoLimiteMs = FTempoLimiteMs;
  char erro[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transferencia::AoReceberCorpo);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transferencia::AoReceberCabecalho);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transferencia::AoProgredir);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kTamanhoMaximoResposta));
  t.envio = DataReq();
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transferencia::AoLerEnvio);
  curl_easy_setopt(curl, CURLOPT_READDATA, &t);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &Transferencia::AoVoltarEnvio);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &t);

  CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
  if (!FAbortar.load()) {
    // The whole exchange ends within three time-outs (DefinirTempos).
    const std::string servidor = FHost.empty() ? std::string("a SEFAZ") : "a SEFAZ (" + FHost + ")";
    const base::PeerWait espera(servidor, {.whole = std::chrono::milliseconds(3LL * FTempoLimiteMs),
                                           .silence = std::chrono::milliseconds(FTempoLimiteMs)});
    t.ultimoProgresso = Relogio::now();
    rc = curl_easy_perform(curl);
  } else {
    t.abortada = true;
  }
  FAbortar.store(false);
  // Nothing of this request may point into the stack once it is over.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, nullptr);
  DUDeOpenSSL::LimparErros();

  long status = 0;
  if (rc != CURLE_ABORTED_BY_CALLBACK || !t.abortada) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  FpHTTPResultCode = static_cast<int>(status);
  FpInternalErrorCode = CodigoSocket(rc);

  if (rc != CURLE_OK) {
    if (t.parado) {
      FpInternalErrorCode = 10060;
      FErroSocket = base::Format("Tempo esgotado: nada recebido ou enviado em %d ms", {FTempoLimiteMs});
    } else if (t.abortada) {
      FErroSocket = "Conexão abortada";
    } else if (t.repeticaoRecusada) {
      FErroSocket = "A conexão caiu depois do envio do pedido, sem resposta (o servidor pode tê-lo recebido); "
                    "o pedido não foi repetido";
    } else if (t.grandeDemais || rc == CURLE_FILESIZE_EXCEEDED) {
      FErroSocket = base::Format("Resposta maior que o limite de %d bytes",
                                 {static_cast<std::int64_t>(kTamanhoMaximoResposta)});
    } else if (t.acimaDoServico) {
      FErroSocket = base::Format("Resposta maior que o limite de %d bytes das respostas do serviço",
                                 {static_cast<std::int64_t>(t.maximoDoServico)});
    } else {
      FErroSocket = erro[0] ? erro : curl_easy_strerror(rc);
      long verificacao = X509_V_OK;
      if (rc == CURLE_PEER_FAILED_VERIFICATION &&
          curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verificacao) == CURLE_OK &&
          AutoridadeDesconhecida(verificacao))
        FErroSocket = "O certificado do servidor " + FHost +
                      " não vem de uma autoridade certificadora confiável (do sistema ou da ICP-Brasil). "
                      "Para confiar nela, acrescente o certificado da autoridade (PEM) ao arquivo indicado em "
                      "SefazArquivoCA nas configurações (WebServices.ArquivoCA). (" +
                      FErroSocket + ")";
    }
    const std::string mensagem =
        base::Format("Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s", {FpInternalErrorCode, FpHTTPResultCode, URL()}) +
        "\r\n" + LastErrorDesc();
    // An answer over the limit came from a server that answers: that exchange's own
    // failure. Every other one left the server's word unheard.
    if (t.acimaDoServico) {
      FLastErrorMsg = mensagem;
      throw EDUDeDFeExceptionRespostaGrande(mensagem, t.maximoDoServico);
    }
    if (t.grandeDemais || rc == CURLE_FILESIZE_EXCEEDED) Falhar(mensagem);
    FLastErrorMsg = mensagem;
    throw EDUDeDFeExceptionTransporte(mensagem, URL(), LastErrorDesc());
  }

  DataResp() = std::move(t.corpo);
  HeaderResp().Clear();
  for (const std::string& linha : t.cabecalhos) HeaderResp().AddLine(linha);
}
