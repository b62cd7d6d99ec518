#pragma once
// A fake SEFAZ for the tests of the web services and of the tasks that reach them: the
// HTTPS server of servidor_tls.h on 127.0.0.1 (ephemeral port, client certificate of
// the test authority demanded) serving every web-service address of the shipped
// services table, under
//   /<section>/<key>      (e.g. /NFCe_SVRS_H/NfeAutorizacao_4.00)
// with that table, its addresses pointed at the fake (TabelaServicos), for the
// component. Answers carry the codes of the fake's state (Opcoes::uf) when the section
// is an authority serving several states (SVRS, SVAN, SVC-AN, SVC-RS).
//
// Every request is checked as SEFAZ would check it, and recorded (Pedidos): the verb,
// the content type "application/soap+xml; charset=utf-8", the SOAPAction, the SOAP 1.2
// envelope and the body's message element in the service's WSDL namespace, the
// message's root element, its schema (resources/PL_010_V1.30), tpAmb against the
// address's environment, the model of the notes, text encoded twice in UTF-8 ("Ã§"),
// and for signed messages (enviNFe, inutNFe, envEvento) every signature with the
// project's verifier, the reference of each, the signer's certificate issued by the
// test authority and its CNPJ root against the document's (as SEFAZ, which refuses a
// note signed with another company's certificate). A request failing a check is
// answered with HTTP 500 and a SOAP fault naming the failures, which Falhas() lists;
// it uses up no row of the script.
//
// Answers come from a script of rows, in the manner of curl's test cases: each row
// names the service, optionally an access key, the elements the request must hold and
// the scripted answer, side by side:
//
//   fake.Roteiro({
//       {Servico::Autorizacao, chave, {{"indSinc", "1"}}, {.cStat = 103}},
//       {Servico::RetAutorizacao, chave, {}, {.cStat = 105}},
//       {Servico::RetAutorizacao, chave, {}, {.cStatProtocolo = 100}},
//   });
//
// A request takes the first unused row of its service whose key is its own, else the
// first unused one without key; once its rows are used up, the last one keeps
// answering. Without any row the service answers as SEFAZ would: success, built from
// the request and from what the fake remembers. The fake remembers the notes it
// authorised (their NFe and protNFe), the receipts it gave, the events it registered
// and the ranges it invalidated, so a consultation after an authorisation answers 100
// with that protocol, after a cancellation 101 with the event, and a second
// authorisation of a key gets 204.
//
// The request key of each service (what Caso::chave is compared with): the first
// note's access key (authorisation, and the receipt poll for the batch of that
// receipt), chNFe (consultation, events: the first event's), the digits of the
// invalidation's Id, the consChNFe key or else the NSU or ultNSU in decimal without
// leading zeros (distribution), the IE, CNPJ or CPF asked for (register), empty
// (status, CSC).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pki.h"
#include "support/servidor_tls.h"

namespace fakesefaz {

inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

enum class Servico {
  Autorizacao,     // enviNFe (also zipped, nfeDadosMsgZip)
  RetAutorizacao,  // consReciNFe
  Consulta,        // consSitNFe
  Inutilizacao,    // inutNFe
  Status,          // consStatServ
  Evento,          // envEvento (also the EPEC key of NFC-e)
  Distribuicao,    // distDFeInt, national environment
  Cadastro,        // ConsCad
  Csc,             // admCscNFCe
};

// The service's name in messages ("Autorizacao" ...).
std::string NomeServico(Servico servico);

enum class Falha {
  Nenhuma,
  Http500,       // HTTP 500 with a SOAP fault (Resposta::textoFalha), the request not processed
  SemResultado,  // HTTP 200 whose SOAP body holds no result element
  Silencio,      // nothing until Resposta::atrasoMs has passed, or until the fake ends
  QuedaConexao,  // the connection is cut instead of answering
  // A gateway in front of the service answers in its place, the request not processed:
  // Resposta::statusHttp with Resposta::paginaHttp (text/html; empty: no body).
  Gateway,
};

// An event: in an events answer, the outcome of the event sent in the same position;
// in a consultation answer, an event registered for the note (a procEventoNFe signed by
// the fake's own certificate).
struct Evento {
  std::string tpEvento = "110111";
  int nSeqEvento = 1;
  int cStat = 135;
  std::string xMotivo{};  // empty: the code's usual text
  // Cancellation: the justification; correction letter: the correction.
  std::string texto = "Cancelamento por erro na emissao";
};

// A docZip item of a distribution answer: the document, compressed and encoded by the
// fake.
struct Documento {
  std::string xml{};
  std::string schema{};  // empty: from the root element ("resNFe_v1.01.xsd" ...)
  std::string nsu{};     // empty: the one after the previous item's (or the request's)
};

// An infCad of a register answer.
struct Cadastro {
  std::string IE = "111222333444";
  std::string CNPJ = "11222333000181";
  std::string CPF{};  // in place of CNPJ when set
  std::string UF{};   // empty: the fake's state
  std::string xNome = "CONTRIBUINTE DE TESTE LTDA";
  int cSit = 1;
  int indCredNFe = 1;
  int indCredCTe = 4;
};

struct Csc {
  int idCsc = 1;
  std::string codigoCsc{};
};

// The scripted answer of a row. Every field has a neutral value: a row that sets
// nothing answers as SEFAZ would.
struct Resposta {
  int cStat = 0;          // of the answer; 0: what the service would say
  std::string xMotivo{};  // empty: the code's usual text (accents included, as SEFAZ writes them)
  // Of the protocol (authorisation, receipt poll, consultation); 0: 100, or what the
  // fake remembers for the key.
  int cStatProtocolo = 0;
  std::string xMotivoProtocolo{};
  // Consultation of a note the fake did not authorise: the signed NFe (or only its
  // DigestValue) the protocol carries.
  std::string nfe{};
  std::string digVal{};
  std::vector<Evento> eventos{};
  bool cancelamentoAntigo = false;  // consultation 101/151: retCancNFe instead of events
  std::vector<Documento> documentos{};
  std::string ultNSU{}, maxNSU{};  // distribution; empty: from the items
  std::vector<Cadastro> cadastros{};
  std::vector<Csc> cscs{};
  int tMed = 1;
  std::string xObs{};  // status
  // The answer message whole, in place of the one the fake builds.
  std::string mensagem{};
  // The form SEFAZ sends: the result element (empty: the service's, "nfeResultMsg" or
  // "...Result" inside "...Response"), the message's elements with the "ns2:" prefix,
  // the message XML-escaped inside the result element.
  std::string elementoResultado{};
  bool prefixoNs2 = false;
  bool escapada = false;
  Falha falha = Falha::Nenhuma;
  std::string textoFalha{};  // Http500: the fault's reason
  int statusHttp = 503;      // Gateway: the status
  std::string paginaHttp{};  // Gateway: the page
  int atrasoMs = 0;          // silence before the answer (Silencio without it: until the fake ends)
};

// One row: the expected request and the scripted answer.
struct Caso {
  Servico servico{};
  std::string chave{};  // empty: any request of the service
  // Elements the message must hold: local name and trimmed text. A request that lacks
  // one fails with HTTP 500, recorded like the other checks.
  std::vector<std::pair<std::string, std::string>> espera{};
  Resposta resposta{};
};

// What one request was, and what it got.
struct Pedido {
  Servico servico{};
  std::string uf{};      // of the address: the state or authority of its section ("SVRS", "AN")
  std::string modelo{};  // "NFe" or "NFCe", of the address
  char ambiente = 'H';   // 'P' or 'H', of the address
  std::string caminho{};
  std::string soapAction{};  // without the quotes
  std::string tipoConteudo{};
  std::string envelope{};
  std::string cabecalho{};  // the nfeCabecMsg content, when a header came
  std::string mensagem{};   // the message element (unzipped), as a document of its own
  std::string chave{};      // the request key (see above)
  std::string certificadoCliente{};
  std::vector<std::string> falhas{};  // the checks it failed; empty when it passed
  int status = 0;                     // HTTP status answered (0: none, connection cut)
  std::string resposta{};             // the envelope answered
};

struct Opcoes {
  std::string uf = "SP";
  bool exigirCertificadoCliente = true;
  // Issuer of the client certificates and of the signers' certificates.
  const testpki::Autoridade* autoridadeClientes = &testpki::Autoridade::Padrao();
  // dhRecbto and the other date-times of the answers; empty: now, Brasília time.
  std::function<std::string()> relogio{};
};

class FakeSefaz {
 public:
  explicit FakeSefaz(Opcoes opcoes = {});
  ~FakeSefaz();
  FakeSefaz(const FakeSefaz&) = delete;
  FakeSefaz& operator=(const FakeSefaz&) = delete;

  // ---- script
  void Roteiro(std::vector<Caso> casos);  // appended to the rows already there
  void LimparRoteiro();

  // ---- addresses
  int Porta() const;
  // The address the services table gives for the service in the section of the model,
  // the state or authority and the environment, following the delegations as the
  // component does ("" when it gives none). modelo "NFe" or "NFCe", ambiente 'P' or
  // 'H'; uf empty: the fake's state (for the distribution: the national NF-e section).
  std::string Url(Servico servico, const std::string& modelo = "NFCe", char ambiente = 'H',
                  const std::string& uf = "") const;
  // The shipped services table with every web-service address at the fake (CR LF
  // lines): each address becomes https://127.0.0.1:<port>/<section>/<key>; sections,
  // delegations, namespaces, SOAP actions and the NFC-e's printed addresses stay as
  // shipped. So a test looks up what a shop looks up: an NFC-e of Bahia authorises at
  // SVRS, a contingency send goes to SVC-AN or SVC-RS, the distribution to the national
  // NF-e section, and a service the table has not for a state fails as it would.
  std::string TabelaServicos() const;
  // The WSDL namespace of the service and the SOAP action the fake demands.
  static std::string Namespace(Servico servico);
  static std::string SoapAction(Servico servico, bool zipado = false);
  // The test authority's root certificate (PEM), for the client's ArquivoCA.
  std::string PemAutoridade() const;

  // ---- what came
  std::vector<Pedido> Pedidos() const;
  std::vector<Pedido> Pedidos(Servico servico) const;
  // Waits until n requests are recorded (a client that gave up on a silent answer may
  // be back before the fake has recorded the request); false after a minute without.
  bool AguardarPedidos(std::size_t n) const;
  // Every failed check as "<service> <path>: <failure>".
  std::vector<std::string> Falhas() const;
  void LimparPedidos();
  testsrv::Servidor& Servidor();

  // ---- what the fake remembers
  // A note authorised earlier (cStat 100, 150, or a denial), as though by this fake.
  void RegistrarNota(const std::string& nfeAssinada, int cStat = 100);
  // The protNFe and the nfeProc of a note the fake authorised; empty when unknown.
  std::string ProtNFe(const std::string& chave) const;
  std::string ProcNFe(const std::string& chave) const;

  // ---- documents for distribution items
  // A resNFe of the key (emitter from the key, the protocol the fake remembers when it
  // has one), with cSitNFe 1, 2 or 3.
  std::string ResNFe(const std::string& chave, int cSitNFe = 1) const;
  std::string ResEvento(const std::string& chave, const Evento& evento = {}) const;
  // An event of the key signed by the fake's own certificate, with its registration.
  std::string ProcEventoNFe(const std::string& chave, const Evento& evento = {}) const;

  struct Estado;

 private:
  testsrv::Resposta Atender(Servico servico, const std::string& uf, const std::string& modelo, char ambiente,
                            const testsrv::Requisicao& r);

  std::unique_ptr<Estado> F;
};

}  // namespace fakesefaz
