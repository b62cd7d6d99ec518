#pragma once
// The one door between the application and the NF-e component: it owns a component
// set up once for NFC-e 4.00 over OpenSSL and libxml2, takes the company's CSC and
// state, installs the company certificate, and offers the SEFAZ operations the task
// services use (consult by key, synchronous transmission, invalidation, DF-e
// distribution), turning answers and DF-e failures into result records, the last of
// which it keeps for the services to read.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/modelo.h"
#include "base/datetime.h"

class TDUDeNFe;
class TRetDistDFeInt;
class TVelmoraModeloEmpresa;
class TVelmoraModeloInfoCertificado;

namespace app {

// SEFAZ's answer to one consult or send, whole. The adapter keeps the last one as
// the one thing the services read: each operation empties it before it starts and
// fills it once at its end, so an operation that fails half-way leaves an empty
// answer, never what SEFAZ said of the note before.
struct TOstrelRetornoSefaz {
  int Status = 0;
  std::string Motivo;
  std::string Protocolo;
  std::string XmlAutorizado;  // the nfeProc, when authorised
  bool Autorizada = false;    // status 100 or 150
};
using TOstrelRetornoTransmissao = TOstrelRetornoSefaz;

struct TOstrelRetornoInutilizacao {
  int Status = 0;
  std::string Motivo;
  std::string Protocolo;
  std::string Xml;  // the request with SEFAZ's answer (ProcInutNFe)
  base::TDateTime DataRecebimento = 0;
};

// SEFAZ's answer to an invalidation (retInutNFe), read from the document that holds
// it (the ProcInutNFe, or the answer alone). Numbers it does not carry, or that are
// not decimal digits, are -1; everything is empty or -1 when the text holds none.
struct TOstrelRespostaInutilizacao {
  int Status = -1;
  int Ambiente = -1;  // tpAmb: 1 production, 2 homologation
  int UF = -1;        // cUF, the state's code
  std::string CNPJ;
  int Ano = -1;  // two digits, as SEFAZ writes it
  int Modelo = -1;
  int Serie = -1;
  int NumeroInicial = -1;
  int NumeroFinal = -1;
  std::string Protocolo;
};
TOstrelRespostaInutilizacao LerRespostaInutilizacao(std::string_view xml);

// Whether the status code is an authorisation: 100, or 150 (authorised late).
bool StatusAutorizado(int status);
// Whether the XML holds a note's protocol (protNFe) whose status is an
// authorisation. A denial or a rejection carries a protNFe too: the text "<protNFe"
// alone says nothing. Text that does not parse holds none.
bool ProtocoloAutorizado(std::string_view xml);
// The DigestValue of the NFe's own signature, the NFe bare or inside an nfeProc;
// empty when the text does not parse or its NFe is not signed.
std::string DigestValueNFe(std::string_view xml);
// Whether the NFe (bare or inside an nfeProc) is signed and its signature verifies
// over its own infNFe.
bool AssinaturaNFeConfere(std::string_view xml);
// Whether the text carries a signature that does not verify over its NFe's infNFe: an
// issued note edited afterwards, or damaged. A signature is an XML-DSig Signature
// element whatever its prefix, or whatever the NF-e component has always taken for
// one (the text "<signature" in any letter case).
// Such a note is never signed again: the consumer's QR code carries the digest of
// the note that was issued, which is no longer this one.
bool AssinaturaNFeAlterada(std::string_view xml);
// Whether the text reads "<signature" (in any letter case) while its parsed document
// holds no XML-DSig Signature element: the word stands in a comment, a CDATA section
// or an element of another namespace. AssinaturaNFeAlterada holds such a text too,
// and it is refused all the same, but no signature of it fails to verify: it is
// unsigned. A text that does not parse cannot say, and is not one.
bool AssinaturaSoNoTexto(std::string_view xml);

// The certificate file written from the cloud service's data for a company:
// AppPath/Certificados/<id>.pfx. The id is the company's GUID text (braces and case
// aside); anything else raises base::Exception, so the name cannot leave the folder.
std::filesystem::path CaminhoCertificadoNuvem(const std::string& id_empresa);

class TOstrelComponentsEmissorDUDe {
 public:
  // Creates nothing: the component is made on first use.
  TOstrelComponentsEmissorDUDe();
  ~TOstrelComponentsEmissorDUDe();
  TOstrelComponentsEmissorDUDe(const TOstrelComponentsEmissorDUDe&) = delete;
  TOstrelComponentsEmissorDUDe& operator=(const TOstrelComponentsEmissorDUDe&) = delete;

  // The CSC pairs and the state of the company, from the cloud service's record or
  // from the local row.
  TOstrelComponentsEmissorDUDe& Empresa(const TVelmoraModeloEmpresa& value);
  TOstrelComponentsEmissorDUDe& EmpresaLocal(const TOstrelModeloEmpresa& value);
  // The SEFAZ environment, and with it the CSC pair of that environment.
  TOstrelComponentsEmissorDUDe& Ambiente(TNFCeAmbiente value);

  // The three certificate sources. Certificado writes the PFX held by the cloud
  // service to CaminhoCertificadoNuvem (a certificate file, replaced whole, which the
  // shop's group reads, in a folder of the program shared as the others are) and
  // signs with the bytes it wrote.
  TOstrelComponentsEmissorDUDe& Certificado(const TVelmoraModeloInfoCertificado& info,
                                            const std::string& id_empresa);
  // Raises "Certificado deve apontar para o arquivo (.pfx ou .cert), não para uma
  // pasta: <path>" when the path is not an existing file. The file is read at once,
  // through the program's folders (LerCertificado): one this account cannot read
  // raises saying so.
  TOstrelComponentsEmissorDUDe& CertificadoArquivo(const std::string& arquivo_pfx, const std::string& senha);
  // The same with the file's bytes already read.
  TOstrelComponentsEmissorDUDe& CertificadoArquivo(const std::string& arquivo_pfx, const std::string& senha,
                                                   const std::string& dados_pfx);
  // The Windows certificate store: not available with the OpenSSL provider, whose
  // DF-e exception reaches the caller.
  TOstrelComponentsEmissorDUDe& CertificadoDoWindows(const std::string& senha);

  // The note with its protocol (nfeProc) when SEFAZ answers that it is authorised
  // (100 or 150) and the consult was made with its XML; empty text otherwise. With
  // XML, the key written in it is consulted; without, `chave`. The whole answer is
  // UltimoRetorno. The note counts as authorised only when the answer carries a
  // protocol of `chave` with an authorisation status and a protocol number; the
  // nfeProc is handed out only when the loaded note's signature verifies and its
  // digest is the one the protocol names. An XML without signature is signed first,
  // as Transmitir signs it.
  std::string ConsultarChave(const std::string& chave, const std::string& xml_envio);
  // Sends the note synchronously, as batch 1. A signed note goes as it was signed,
  // byte for byte, validated but neither written nor signed again; an unsigned one is
  // signed first. A signed note whose signature does not verify (AssinaturaNFeAlterada)
  // raises base::Exception before anything is sent.
  TOstrelRetornoTransmissao Transmitir(const std::string& xml);
  // Invalidates the range of model 65.
  TOstrelRetornoInutilizacao Inutilizar(const std::string& cnpj, const std::string& justificativa, int ano, int serie,
                                        int numero_inicial, int numero_final);
  // The component's own answer object, valid until the next distribution call or
  // until the adapter is freed.
  const TRetDistDFeInt& ConsultarDistribuicaoDFePorNSU(const std::string& cnpj, const std::string& ult_nsu);
  const TRetDistDFeInt& ConsultarDistribuicaoDFePorChave(const std::string& cnpj, const std::string& chave);

  // The answer of the last consult, send or invalidation; empty while an operation
  // runs, after one that failed without an answer, and after a distribution.
  const TOstrelRetornoSefaz& UltimoRetorno() const { return FUltimoRetorno; }
  int UltimoStatus() const { return FUltimoRetorno.Status; }
  const std::string& UltimoMotivo() const { return FUltimoRetorno.Motivo; }
  const std::string& UltimoProtocolo() const { return FUltimoRetorno.Protocolo; }
  TNFCeAmbiente AmbienteAtual() const { return FAmbiente; }
  const std::string& CaminhoCertificado() const { return FCaminhoCertificado; }

  // The component, created and set up on first use.
  TDUDeNFe& DUDe();

  // SEFAZ's bound for the components set up from then on: an exchange in which
  // nothing moves for this long ends, and none lasts more than three times it.
  // 20 seconds unless changed.
  static void TempoLimiteSefaz(std::chrono::milliseconds value);
  static std::chrono::milliseconds TempoLimiteSefaz();

 private:
  void ConfigurarGeral();
  void ConfigurarArquivos();
  void ConfigurarWebServices();
  void ConfigurarProxy();
  void AtualizarCSC();
  void UsarCertificado(const std::string& arquivo_pfx, const std::string& senha, const std::string& dados_pfx);

  std::unique_ptr<TDUDeNFe> FDUDe;
  std::string FCscHomId;
  std::string FCscHomCodigo;
  std::string FCscProdId;
  std::string FCscProdCodigo;
  TNFCeAmbiente FAmbiente = TNFCeAmbiente::taProducao;
  std::string FCaminhoCertificado;
  TOstrelRetornoSefaz FUltimoRetorno;
};

}  // namespace app
