/*
 * Implements the TDFeSSL front. Each call checks its arguments, then hands the work to one of
 * three providers (crypto, HTTP, XML signing), which the factory makes and which Clear or the
 * SSL*Lib setters replace. Digests of strings and line lists are read through an in-memory stream
 * and reach the stream overload, which rewinds and size-checks the stream before the crypto
 * provider reads it; HMAC is built on that digest. Sends run under the object's send mutex, either
 * directly or in a TDFeSendThread that works on a settings copy and shares that mutex; threads
 * that outlive their deadline are kept until they finish or the object is destroyed.
 */
#include "dfe_ssl/dfe_ssl.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <istream>
#include <streambuf>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "base/text_file.h"
#include "dfe_ssl/envio.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/texto.h"
#include "nfe/util/validadores.h"
#include "nfe/xml/xml_esquemas.h"

namespace fs = std::filesystem;

namespace {

// The bytes of a string read as a stream where they are, without a copy (documents
// to digest reach megabytes).
class MemoriaLida : public std::streambuf {
 public:
  // The get area is read-only: the const_cast only satisfies setg, and no put area or underflow is
  // set, so reading stops at the string's end and the string must outlive the stream.
  explicit MemoriaLida(const std::string& bytes) {
    char* inicio = const_cast<char*>(bytes.data());
    setg(inicio, inicio, inicio + bytes.size());
  }

 protected:
  pos_type seekoff(off_type deslocamento, std::ios_base::seekdir de, std::ios_base::openmode) override {
    // Positions are offsets from the start of the string: for a 10-byte string, seekoff(0, end)
    // gives 10, and seekoff(-3, cur) after reading 4 bytes gives 1. Without this override,
    // std::streambuf's seekoff returns -1, and ValidarStream would reject every memory stream as
    // invalid.
    const off_type base = de == std::ios_base::beg ? 0 : de == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type alvo = base + deslocamento;
    // A target before the start or past the end fails with -1 and leaves the position unchanged;
    // the end itself (alvo equal to the size) is allowed.
    if (alvo < 0 || alvo > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + alvo, egptr());
    return pos_type(alvo);
  }
  // seekpos goes through seekoff, so seekg(0) in ValidarStream rewinds by the same rules.
  pos_type seekpos(pos_type posicao, std::ios_base::openmode modo) override {
    return seekoff(off_type(posicao), std::ios_base::beg, modo);
  }
};

class FluxoDeMemoria : public std::istream {
 public:
  // The buffer member is built after the istream base, so the base starts with no buffer and rdbuf
  // attaches the member once it exists; rdbuf also clears the stream's state.
  explicit FluxoDeMemoria(const std::string& bytes) : std::istream(nullptr), FMemoria(bytes) { rdbuf(&FMemoria); }

 private:
  MemoriaLida FMemoria;
};

// Hex and Base64 text are made from the raw digest bytes; outBinary returns the bytes unchanged.
std::string ConverterSaida(std::string bruto, TSSLHashOutput modo) {
  switch (modo) {
    case outHexa:
      return DUDeDFeSSLTexto::ParaHexa(bruto);
    case outBase64:
      return base::Trim(base::EncodeBase64(bruto));
    case outBinary:
      break;
  }
  return bruto;
}

std::string TextoDaLista(const std::vector<std::string>& linhas, const std::string& quebra) {
  std::string texto;
  // Every line, the last included, is followed by the break: {"a","b"} with "\r\n" gives
  // "a\r\nb\r\n". An empty list gives an empty string, which the digest then refuses as an empty
  // stream.
  for (const std::string& linha : linhas) texto += linha + quebra;
  return texto;
}

// Block size of the HMAC construction for each digest.
std::size_t BlocoHMAC(TSSLDgst digest) {
  // Every other digest, SHA-1 included, uses 64.
  switch (digest) {
    case dgstMD2:
      return 16;
    case dgstSHA512:
      return 128;
    default:
      return 64;
  }
}

}  // namespace

// A null factory is replaced by the default one before Clear runs, because Clear asks the factory
// for the three base providers.
TDFeSSL::TDFeSSL(std::shared_ptr<const TDFeSSLFabrica> fabrica)
    : FFabrica(fabrica ? std::move(fabrica) : TDFeSSLFabrica::Padrao()) {
  Clear();
}

TDFeSSL::~TDFeSSL() {
  // Abandoned sends are aborted and destroyed first. Each send thread holds a reference to this
  // object's send mutex, and destroying one joins its thread, so none can still be using the mutex
  // when it goes away.
  for (auto& envio : FEnviosAbandonados) envio->Abortar();
  FEnviosAbandonados.clear();
  // The certificate is unloaded while the crypto provider still exists; only then are the
  // providers released.
  DescarregarCertificado();
  FSSLCryptClass.reset();
  FSSLHttpClass.reset();
  FSSLXmlSignClass.reset();
  DUDeSegredo::Limpar(FProxyPass);
}

void TDFeSSL::Clear() {
  // The old providers are released before the factory makes the base ones. RespostaMaxima and the
  // abandoned sends are left as they are.
  FSSLCryptClass.reset();
  FSSLHttpClass.reset();
  FSSLXmlSignClass.reset();
  FSSLCryptClass = FFabrica->CriarCrypt(cryNone, *this);
  FSSLHttpClass = FFabrica->CriarHttp(httpNone, *this);
  FSSLXmlSignClass = FFabrica->CriarXmlSign(xsNone, *this);
  FSSLCryptLib = cryNone;
  FSSLHttpLib = httpNone;
  FSSLXmlSignLib = xsNone;
  FSSLType = LT_TLSv1_2;
  FSSLDgst = dgstSHA1;
  FSSLC14NMode = cmC14N_1_0;
  FStoreLocation = slCurrentUser;
  FStoreName = "My";
  FArquivoPFX.clear();
  FDadosPFX.clear();
  FURLPFX.clear();
  FNumeroSerie.clear();
  FSenha.Apagar();
  FProxyHost.clear();
  FProxyPort.clear();
  FProxyUser.clear();
  DUDeSegredo::Limpar(FProxyPass);
  FTimeOut = 5000;
  FTimeOutPorThread = false;
  FNameSpaceURI.clear();
  FUseCertificateHTTP = true;
  FArquivoCA.clear();
  FVerificarCertificadoServidor = true;
  FAntesDeAssinar = nullptr;
}

// ---- providers: the new one is made first, so a refused choice changes nothing.

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib value) {
  // Choosing the provider already in use returns early, so its state, such as a loaded
  // certificate, survives.
  if (value == FSSLCryptLib) return;
  auto novo = FFabrica->CriarCrypt(value, *this);
  FSSLCryptClass = std::move(novo);
  FSSLCryptLib = value;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib value) {
  if (value == FSSLHttpLib) return;
  auto novo = FFabrica->CriarHttp(value, *this);
  FSSLHttpClass = std::move(novo);
  FSSLHttpLib = value;
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib value) {
  if (value == FSSLXmlSignLib) return;
  auto novo = FFabrica->CriarXmlSign(value, *this);
  FSSLXmlSignClass = std::move(novo);
  FSSLXmlSignLib = value;
}

// ---- certificate sources and password

void TDFeSSL::Descarregar() {
  // Unloads only when a certificate is loaded, so changing sources on a front with nothing loaded
  // does not touch the provider.
  if (CertificadoLido()) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::DefinirOrigem(std::string& origem, const std::string& value,
                            std::initializer_list<std::string*> substituidas) {
  if (value == origem) return;
  origem = value;
  // Clearing a source (empty value) neither clears the other sources nor unloads. A non-empty one
  // does both: SetDadosPFX with ArquivoPFX and NumeroSerie set empties both, while SetArquivoPFX
  // leaves URLPFX in place.
  if (value.empty()) return;
  for (std::string* outra : substituidas) outra->clear();
  Descarregar();
}

void TDFeSSL::SetArquivoPFX(const std::string& value) { DefinirOrigem(FArquivoPFX, value, {&FNumeroSerie, &FDadosPFX}); }

void TDFeSSL::SetDadosPFX(const std::string& value) {
  DefinirOrigem(FDadosPFX, value, {&FArquivoPFX, &FURLPFX, &FNumeroSerie});
}

void TDFeSSL::SetURLPFX(const std::string& value) { DefinirOrigem(FURLPFX, value, {&FNumeroSerie, &FDadosPFX}); }

void TDFeSSL::SetNumeroSerie(const std::string& value) {
  // Only spaces are removed before upper-casing and trimming, so " 1a 2b " is stored as "1A2B".
  // DefinirOrigem compares that normalised value, so entering the same serial again with other
  // spacing or case unloads nothing.
  std::string numero = value;
  numero.erase(std::remove(numero.begin(), numero.end(), ' '), numero.end());
  DefinirOrigem(FNumeroSerie, base::Trim(base::UpperCase(numero)), {&FArquivoPFX, &FDadosPFX, &FURLPFX});
}

std::string TDFeSSL::Senha() const { return FSenha.Valor(); }

void TDFeSSL::SetSenha(const std::string& value) {
  // The certificate is unloaded only when Definir returns true, so the next
  // CarregarCertificadoSeNecessario reads it again with the new password.
  if (FSenha.Definir(value)) Descarregar();
}

void TDFeSSL::SetProxyPass(const std::string& value) { DUDeSegredo::Trocar(FProxyPass, value); }

// ---- certificate

void TDFeSSL::CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!FSSLCryptClass->CertificadoLido()) CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }

std::string TDFeSSL::SelecionarCertificado() {
  std::string numero = FSSLCryptClass->SelecionarCertificado();
  // An empty serial means nothing was chosen, and whatever certificate is loaded stays as it is.
  if (!numero.empty()) CarregarCertificado();
  return numero;
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string& DadosX509Base64) {
  // The current certificate is unloaded even when the data is empty; in that case the result is
  // false and the provider is not called.
  DescarregarCertificado();
  if (DadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(DadosX509Base64);
}

void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJDocumento) {
  // Only digits count on both sides, so punctuation is ignored. A document or certificate CNPJ
  // that does not yield exactly 14 digits, such as an 11-digit CPF, skips the check without error.
  // CertCNPJ may load the certificate.
  const std::string documento = base::SomenteNumeros(CNPJDocumento);
  if (documento.size() != 14) return;
  const std::string certificado = base::SomenteNumeros(CertCNPJ());
  if (certificado.size() != 14) return;
  const std::string erro = DUDeValidador::ValidarCNPJ(documento);
  if (!erro.empty()) throw EDUDeDFeException("Erro CNPJ Documento: " + erro);
  // Only the first eight digits must match, so a valid document of another branch (same first
  // eight digits, different last six) passes.
  if (documento.compare(0, 8, certificado, 0, 8) != 0)
    throw EDUDeDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

// ---- digests

void TDFeSSL::ValidarStream(std::istream* Stream) {
  if (!Stream) throw EDUDeDFeException("Stream inválido");
  // Flags left by an earlier read are cleared first, since seekg does nothing on a stream with
  // failbit set.
  Stream->clear();
  Stream->seekg(0, std::ios::end);
  const std::streamoff tamanho = Stream->tellg();
  // tellg returns -1 when the stream cannot seek, which is reported as invalid. A zero length is
  // refused separately, so providers never digest an empty input.
  if (tamanho < 0) throw EDUDeDFeException("Stream inválido");
  if (tamanho == 0) throw EDUDeDFeException("Stream vazio");
  // Rewinds so the provider reads from the first byte, whatever position the caller left.
  Stream->seekg(0);
}

std::string TDFeSSL::CalcHash(std::istream* Stream, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  ValidarStream(Stream);
  // The provider returns raw bytes (a signature, with Assina), and ConverterSaida turns them into
  // hex or Base64 as asked.
  return ConverterSaida(FSSLCryptClass->CalcHash(*Stream, Digest, Assina), ModoSaida);
}

std::string TDFeSSL::CalcHash(const std::string& BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  // The string is read in place by FluxoDeMemoria and must not change during the call.
  FluxoDeMemoria fluxo(BinaryString);
  return CalcHash(&fluxo, Digest, ModoSaida, Assina);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& Linhas, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                              bool Assina, const std::string& QuebraLinha) {
  return CalcHash(TextoDaLista(Linhas, QuebraLinha), Digest, ModoSaida, Assina);
}

std::string TDFeSSL::CalcHashArquivo(const fs::path& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                                     bool Assina) {
  std::ifstream arquivo(NomeArquivo, std::ios::binary);
  if (!arquivo) {
    // When opening fails without errno set, ENOENT is reported, so the error reads as file not
    // found.
    const int erro = errno ? errno : ENOENT;
    throw base::EFileNotFoundException(base::MensagemErroArquivo("abrir o arquivo", NomeArquivo, erro, false));
  }
  return CalcHash(&arquivo, Digest, ModoSaida, Assina);
}

bool TDFeSSL::ValidarHash(std::istream* Stream, TSSLDgst Digest, const std::string& Hash, bool Assinado) {
  ValidarStream(Stream);
  // The stream is checked before the hash, so an empty stream reports "Stream vazio" even when
  // Hash is empty too.
  if (Hash.empty()) throw EDUDeDFeException("Hash vazio");
  return FSSLCryptClass->ValidarHash(*Stream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const std::string& SourceString, TSSLDgst Digest, const std::string& Hash, bool Assinado) {
  FluxoDeMemoria fluxo(SourceString);
  return ValidarHash(&fluxo, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& Linhas, TSSLDgst Digest, const std::string& Hash,
                          bool Assinado, const std::string& QuebraLinha) {
  return ValidarHash(TextoDaLista(Linhas, QuebraLinha), Digest, Hash, Assinado);
}

std::string TDFeSSL::CalcHMAC(const std::string& BinaryString, const std::string& Key, TSSLDgst Digest) {
  // Keys longer than the block are replaced by their raw digest. Shorter keys are XORed into the
  // first bytes of the 0x36 and 0x5C pads and the rest stay unchanged, which equals padding the
  // key with zeros. With SHA-1, a 100-byte key exceeds 64, becomes 20 digest bytes, and only pad
  // bytes 0 to 19 are altered.
  const std::size_t bloco = BlocoHMAC(Digest);
  DUDeSegredo::Copia chave(Key.size() > bloco ? CalcHash(Key, Digest, outBinary) : Key);
  DUDeSegredo::Copia interno(std::string(bloco, '\x36'));
  DUDeSegredo::Copia externo(std::string(bloco, '\x5C'));
  std::string& ipad = interno.Valor();
  std::string& opad = externo.Valor();
  for (std::size_t i = 0; i < chave.Valor().size(); ++i) {
    ipad[i] = static_cast<char>(ipad[i] ^ chave.Valor()[i]);
    opad[i] = static_cast<char>(opad[i] ^ chave.Valor()[i]);
  }
  // The result is H(opad + H(ipad + message)) in raw bytes. Both inputs hold at least one block of
  // pad, so an empty message or key never hits the empty-stream check.
  const std::string hashInterno = CalcHash(ipad + BinaryString, Digest, outBinary);
  return CalcHash(opad + hashInterno, Digest, outBinary);
}

// ---- XML

std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces, const std::string& IdSignature,
                             const std::string& IdAttr, const std::string& IdSignatureValue) {
  // The declaration is taken from the caller's text before any signing, and only when that text
  // declares UTF-8; otherwise the signed result is returned as produced.
  const std::string declaracao =
      base::XmlDeclaresUtf8(ConteudoXML) ? DUDeDFeSSLTexto::ObterDeclaracaoXML(ConteudoXML) : "";

  if (FAntesDeAssinar) {
    std::string conteudo = ConteudoXML;
    FAntesDeAssinar(conteudo, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    // A hook that leaves the text unchanged falls through to the provider. A changed text is
    // returned at once, without the declaration fix-up below.
    if (conteudo != ConteudoXML) return conteudo;
  }

  std::string assinado = FSSLXmlSignClass->Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                                   SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
  if (!declaracao.empty()) {
    const std::string nova = DUDeDFeSSLTexto::ObterDeclaracaoXML(assinado);
    // When the signer dropped the declaration, it is put back at the start; when the signer wrote
    // a different one, its first occurrence is replaced by the caller's.
    if (nova.empty())
      assinado.insert(0, declaracao);
    else if (nova != declaracao)
      assinado.replace(assinado.find(nova), nova.size(), declaracao);
  }
  return assinado;
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) {
  if (ArqSchema.empty()) throw EDUDeDFeException("Arquivo de Schema não especificado");
  // Both checks run before MsgErro is cleared, so an exception leaves the caller's message as it
  // was.
  if (!nfe_xml::EsquemaExiste(ArqSchema)) throw EDUDeDFeException("Arquivo \r\n" + ArqSchema + "\r\nNão encontrado");
  MsgErro.clear();
  return FSSLXmlSignClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement,
                                  const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                  const std::string& IdSignature, const std::string& IdAttr) {
  MsgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces,
                                               IdSignature, IdAttr);
}

// ---- HTTP

std::string TDFeSSL::Enviar(std::string& ConteudoXML, const std::string& Endereco, const std::string& OperacaoSoap,
                            const std::string& TipoConteudo, const std::string& Autorizacao,
                            bool ValidarRetorno) {
  // Finished abandoned sends are destroyed at the start of every send, so that list does not grow
  // across calls.
  LiberarEnviosTerminados();
  // The certificate is loaded in the caller's thread before either path, so an exception from
  // loading reaches the caller directly.
  if (FUseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mimeType = TipoConteudo.empty() ? "application/soap+xml; charset=utf-8" : TipoConteudo;
  if (FTimeOutPorThread)
    return EnviarPorThread(ConteudoXML, Endereco, OperacaoSoap, mimeType, Autorizacao, ValidarRetorno);
  // The lock covers the whole transport call; send threads take this same mutex, so a direct send
  // and a threaded one never overlap.
  std::lock_guard<std::mutex> trava(FHttpSendCriticalSection);
  return FSSLHttpClass->Enviar(ConteudoXML, Endereco, OperacaoSoap, mimeType, Autorizacao, ValidarRetorno);
}

std::string TDFeSSL::EnviarPorThread(const std::string& ConteudoXML, const std::string& Endereco,
                                     const std::string& OperacaoSoap, const std::string& TipoConteudo,
                                     const std::string& Autorizacao, bool ValidarRetorno) {
  // The limit counts whole seconds of TimeOut, on the process clock (which a test
  // replaces, so no test has to wait it out); the thread is looked at between naps.
  const base::Clock& relogio = base::CurrentClock();
  // TimeOut 5000 gives 5 seconds, added to now as 5/86400 of a day. 1999 gives 1 second, and
  // anything under 1000, or negative, gives a deadline of now, so the loop ends almost at once
  // unless the send is already done.
  const base::TDateTime prazo = relogio.UtcNow() + (std::max(FTimeOut, 0) / 1000) / 86400.0;
  // The thread gets a copy of the settings and a reference to this object's send mutex. Its
  // constructor starts the send at once and throws if the body or address is empty.
  auto envio = std::make_unique<TDFeSendThread>(
      FHttpSendCriticalSection, CopiaParaEnvio(),
      TDFeSendThread::Requisicao{ConteudoXML, Endereco, OperacaoSoap, TipoConteudo, Autorizacao, ValidarRetorno});
  while (!envio->Done() && relogio.UtcNow() <= prazo) relogio.Sleep(kIntervaloEnvioPorThreadMs);
  // One locked snapshot supplies the answer, the codes and Done, so they all describe the same
  // moment.
  const TDFeSendThread::Resultado resultado = envio->Ler();
  // The codes of the thread's transport are this front's last codes, so a time-out
  // of the transport is still seen as one.
  FSSLHttpClass->FpHTTPResultCode = resultado.HTTPResultCode;
  FSSLHttpClass->FpInternalErrorCode = resultado.InternalErrorCode;
  // A finished thread is destroyed now, which joins it. An unfinished one is told to abort and
  // kept, to be joined once LiberarEnviosTerminados sees it done or when this object is destroyed.
  if (resultado.Done) {
    envio.reset();
  } else {
    envio->Abortar();
    FEnviosAbandonados.push_back(std::move(envio));
  }
  // A thread error takes precedence; an empty answer without an error message is reported as a
  // timeout, whatever made it empty.
  if (!resultado.ExceptMessage.empty()) throw EDUDeDFeException("Erro na thread de envio: " + resultado.ExceptMessage);
  if (resultado.Response.empty()) throw EDUDeDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resultado.Response;
}

std::unique_ptr<TDFeSSL> TDFeSSL::CopiaParaEnvio() const {
  // The copy is built through the normal constructor, so it starts from Clear's defaults;
  // TimeOutPorThread, AntesDeAssinar and the signer kind are not copied.
  auto copia = std::make_unique<TDFeSSL>(FFabrica);
  copia->SetSSLCryptLib(FSSLCryptLib);
  copia->FSSLType = FSSLType;
  copia->FSSLDgst = FSSLDgst;
  copia->FSSLC14NMode = FSSLC14NMode;
  copia->FStoreLocation = FStoreLocation;
  copia->FStoreName = FStoreName;
  // Sources are assigned to the fields directly, so the copy holds exactly the same ones; the
  // setters would clear each other's fields and unload.
  copia->FArquivoPFX = FArquivoPFX;
  copia->FDadosPFX = FDadosPFX;
  copia->FURLPFX = FURLPFX;
  copia->FNumeroSerie = FNumeroSerie;
  copia->FSenha = FSenha;
  copia->FProxyHost = FProxyHost;
  copia->FProxyPort = FProxyPort;
  copia->FProxyUser = FProxyUser;
  copia->FProxyPass = FProxyPass;
  copia->FTimeOut = FTimeOut;
  copia->FNameSpaceURI = FNameSpaceURI;
  copia->FUseCertificateHTTP = FUseCertificateHTTP;
  copia->FArquivoCA = FArquivoCA;
  copia->FVerificarCertificadoServidor = FVerificarCertificadoServidor;
  copia->FRespostaMaxima = FRespostaMaxima;
  // The transport is made last, after every setting of the copy is in place.
  copia->SetSSLHttpLib(FSSLHttpLib);
  return copia;
}

void TDFeSSL::LiberarEnviosTerminados() {
  // Only sends that report Done are erased; erasing destroys each, and its destructor joins a
  // thread that has already published its result.
  std::erase_if(FEnviosAbandonados, [](const std::unique_ptr<TDFeSendThread>& envio) { return envio->Done(); });
}

void TDFeSSL::HTTPMethod(const std::string& Metodo, const std::string& Endereco) {
  FSSLHttpClass->HTTPMethod(Metodo, Endereco);
}

std::string TDFeSSL::HTTPGet(const std::string& Endereco) {
  // The transport is cleared before each request; the answer is read from DataResp afterwards, not
  // returned by HTTPMethod.
  FSSLHttpClass->Clear();
  FSSLHttpClass->HTTPMethod("GET", Endereco);
  return FSSLHttpClass->DataResp();
}

std::string TDFeSSL::HTTPPost(const std::string& Dados, const std::string& Endereco) {
  FSSLHttpClass->Clear();
  // The body goes into DataReq after Clear and before the method call that sends it.
  FSSLHttpClass->DataReq() = Dados;
  FSSLHttpClass->HTTPMethod("POST", Endereco);
  return FSSLHttpClass->DataResp();
}
