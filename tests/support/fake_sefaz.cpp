// The request side of the fake SEFAZ: its addresses and services table, the checks
// every request goes through, the choice of the scripted row, and the answer's
// envelope with the failure modes.
#include <libxml/tree.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_parse.h"
#include "support/esquema.h"
#include "support/fake_sefaz_interno.h"

namespace fakesefaz {
namespace {

// One service as SEFAZ publishes it: its WSDL name, the operation of its SOAP action,
// the root of its message and its result element.
struct Definicao {
  Servico servico;
  const char* wsdl;
  const char* operacao;
  const char* raiz;
  const char* resultado;
};

// Def searches this table linearly, and each Servico appears once. Result names that end in Result
// (Distribuicao, Csc) are wrapped by ComResultado in a matching Response element; the others use
// nfeResultMsg alone.
constexpr Definicao kServicos[] = {
    {Servico::Autorizacao, "NFeAutorizacao4", "nfeAutorizacaoLote", "enviNFe", "nfeResultMsg"},
    {Servico::RetAutorizacao, "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "consReciNFe", "nfeResultMsg"},
    {Servico::Consulta, "NFeConsultaProtocolo4", "nfeConsultaNF", "consSitNFe", "nfeResultMsg"},
    {Servico::Inutilizacao, "NFeInutilizacao4", "nfeInutilizacaoNF", "inutNFe", "nfeResultMsg"},
    {Servico::Status, "NFeStatusServico4", "nfeStatusServicoNF", "consStatServ", "nfeResultMsg"},
    {Servico::Evento, "NFeRecepcaoEvento4", "nfeRecepcaoEvento", "envEvento", "nfeResultMsg"},
    {Servico::Distribuicao, "NFeDistribuicaoDFe", "nfeDistDFeInteresse", "distDFeInt", "nfeDistDFeInteresseResult"},
    {Servico::Cadastro, "CadConsultaCadastro4", "consultaCadastro", "ConsCad", "nfeResultMsg"},
    {Servico::Csc, "CscNFCe", "admCscNFCe", "admCscNFCe", "admCscNFCeResult"},
};

// A Servico missing from kServicos throws std::logic_error.
const Definicao& Def(Servico servico) {
  for (const Definicao& d : kServicos)
    if (d.servico == servico) return d;
  throw std::logic_error("serviço desconhecido");
}

constexpr const char* kTipoConteudo = "application/soap+xml; charset=utf-8";

// The sections of the services table: the state's and the national environment's.
bool Nacional(const std::string& uf) { return uf == "AN"; }

// A SOAP 1.2 envelope in kNamespaceSoap. The body is inserted as it stands, so callers must give
// well-formed XML.
std::string EnvelopeResposta(const std::string& corpo) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kNamespaceSoap +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
         corpo + "</soap:Body></soap:Envelope>";
}

// codigo becomes the fault value soap:Sender or soap:Receiver, and the reason text is XML-encoded.
std::string FalhaSoap(const std::string& codigo, const std::string& texto) {
  return EnvelopeResposta("<soap:Fault><soap:Code><soap:Value>soap:" + codigo +
                          "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
                          base::XmlEncode(texto) + "</soap:Text></soap:Reason></soap:Fault>");
}

// The result element around the message: "nfeResultMsg" alone, "...Result" inside its
// "...Response", as the published services write them.
std::string ComResultado(Servico servico, const std::string& elemento, const std::string& conteudo) {
  const std::string ns = FakeSefaz::Namespace(servico);
  const std::string sufixo = "Result";
  // For example, nfeDistDFeInteresseResult gives nfeDistDFeInteresseResponse around
  // nfeDistDFeInteresseResult. The size check keeps a bare "Result" from producing an element
  // named only "Response".
  if (elemento.size() > sufixo.size() && elemento.ends_with(sufixo)) {
    const std::string resposta = elemento.substr(0, elemento.size() - sufixo.size()) + "Response";
    return "<" + resposta + " xmlns=\"" + ns + "\"><" + elemento + ">" + conteudo + "</" + elemento + "></" + resposta +
           ">";
  }
  return "<" + elemento + " xmlns=\"" + ns + "\">" + conteudo + "</" + elemento + ">";
}

// The SOAPAction header may arrive quoted. It is trimmed first, and then one surrounding pair of
// quotes is removed.
std::string SemAspas(std::string texto) {
  texto = base::Trim(texto);
  if (texto.size() >= 2 && texto.front() == '"' && texto.back() == '"') texto = texto.substr(1, texto.size() - 2);
  return texto;
}

// The NSU in decimal without leading zeros ("0" for zero or a text that is no number).
std::string NsuDecimal(const std::string& nsu) {
  // Non-digits are dropped first; "000000000000123" gives "123" and "000" gives "0".
  const std::string digitos = base::SomenteNumeros(nsu);
  const std::size_t p = digitos.find_first_not_of('0');
  return p == std::string::npos ? "0" : digitos.substr(p);
}

// The web service a key of the services table names (its name without the version);
// false for the keys of services the fake does not serve.
bool ServicoDaChave(const std::string& chave, Servico& servico) {
  struct Nome {
    const char* nome;
    Servico servico;
  };
  static const Nome kNomes[] = {
      {"NFESTATUSSERVICO", Servico::Status},          {"NFEAUTORIZACAO", Servico::Autorizacao},
      {"NFERETAUTORIZACAO", Servico::RetAutorizacao}, {"NFECONSULTAPROTOCOLO", Servico::Consulta},
      {"NFEINUTILIZACAO", Servico::Inutilizacao},     {"RECEPCAOEVENTO", Servico::Evento},
      {"EVENTOEPEC", Servico::Evento},                {"NFEDISTRIBUICAODFE", Servico::Distribuicao},
      {"NFECONSULTACADASTRO", Servico::Cadastro},     {"ADMINISTRARCSCNFCE", Servico::Csc},
  };
  // Only the part before the first underscore is compared, upper-cased: "NFeAutorizacao_4.00"
  // gives NFEAUTORIZACAO. RecepcaoEvento and EventoEPEC both map to Evento.
  const std::string nome = base::UpperCase(chave.substr(0, chave.find('_')));
  for (const Nome& n : kNomes) {
    if (nome != n.nome) continue;
    servico = n.servico;
    return true;
  }
  return false;
}

// The version of a key ("RecepcaoEvento_4.00" -> 400); 0 without one.
int VersaoDaChave(const std::string& chave) {
  const std::size_t p = chave.find('_');
  // The text after the first underscore is read as a decimal and scaled by 100 with rounding:
  // "4.00" gives 400 and "1.10" gives 110; text that is no number gives 0.
  return p == std::string::npos ? 0 : static_cast<int>(std::lround(std::atof(chave.substr(p + 1).c_str()) * 100));
}

// A section that holds addresses: model word, state or authority, environment
// ("NFCe_SVRS_H"); the others hold namespaces and SOAP actions.
bool SecaoDeEnderecos(const std::string& secao, std::string& modelo, std::string& uf, char& ambiente) {
  const std::size_t a = secao.find('_');
  const std::size_t b = secao.rfind('_');
  // The section needs at least two underscores and exactly one character after the last one.
  // "NFCe_SVRS_H" gives modelo NFCe, uf SVRS and ambiente H; "NFe_AN_P" gives uf AN.
  if (a == std::string::npos || b == a || b + 2 != secao.size()) return false;
  modelo = secao.substr(0, a);
  uf = secao.substr(a + 1, b - a - 1);
  ambiente = secao.back();
  return (modelo == "NFe" || modelo == "NFCe") && (ambiente == 'P' || ambiente == 'H');
}

// The state whose codes an answer of that section carries: the state's own, the
// national environment's, or, for an authority serving several states, the fake's.
std::string UfDaResposta(const std::string& autoridade, const std::string& ufDoFake) {
  // A two-letter state such as "SP" stays as it is, while a longer authority such as "SVRS"
  // answers with the fake's own state.
  if (autoridade == "AN") return autoridade;
  return autoridade.size() == 2 ? autoridade : ufDoFake;
}

// ---- checks

struct Verificacao {
  // Holds a reference to the request's failure list, so each check that fails appends its message
  // straight to it.
  std::vector<std::string>& falhas;
  void operator()(bool ok, const std::string& falha) const {
    if (!ok) falhas.push_back(falha);
  }
};

std::string PrimeirosErros(const std::vector<std::string>& erros) {
  // At most the first three messages are kept, joined with " | ".
  std::vector<std::string> primeiros(erros.begin(), erros.begin() + std::min<std::size_t>(erros.size(), 3));
  return base::Join(primeiros, " | ");
}

void ValidarEsquemas(xmlDocPtr mensagem, std::vector<std::string>& falhas) {
  xmlNodePtr raiz = xmlDocGetRootElement(mensagem);
  if (Nome(raiz, "admCscNFCe")) return;  // no schema published
  std::string prefixo(reinterpret_cast<const char*>(raiz->name));
  // The root element is ConsCad, but the schema files are spelled consCad.
  if (prefixo == "ConsCad") prefixo = "consCad";
  // A root without versao gives a name like "consStatServ_v.xsd". That file does not exist, so the
  // request is reported as having no published schema.
  const std::string esquema = prefixo + "_v" + Atributo(raiz, "versao") + ".xsd";
  if (!std::filesystem::exists(nfce_teste::PastaEsquemas() / esquema)) {
    falhas.push_back("versão \"" + Atributo(raiz, "versao") + "\" de " + prefixo + " sem esquema publicado");
    return;
  }
  const auto erros = nfce_teste::ValidarEsquema(mensagem, esquema);
  if (!erros.empty()) falhas.push_back("esquema " + esquema + ": " + PrimeirosErros(erros));
  if (!Nome(raiz, "envEvento")) return;
  // Each event's detail against the schema of its kind, as the event service does.
  for (xmlNodePtr evento : Filhos(raiz, "evento")) {
    // The detail is found through infEvento, and tpEvento comes from the same infEvento.
    xmlNodePtr det = Filho(Filho(evento, "infEvento"), "detEvento");
    const std::string tipo = TextoDe(evento, "infEvento/tpEvento");
    // The file is named by event type and the detail's versao: tpEvento 110111 with versao 1.00
    // gives e110111_v1.00.xsd. Details with no such file are not checked here.
    const std::string arquivo = "e" + tipo + "_v" + Atributo(det, "versao") + ".xsd";
    if (!det || !std::filesystem::exists(nfce_teste::PastaEsquemas() / arquivo)) continue;
    // The detail is copied into a document of its own so that it validates as a root element.
    Doc detalhe = Copiar(det);
    const auto errosDet = nfce_teste::ValidarEsquema(detalhe.get(), arquivo);
    if (!errosDet.empty()) falhas.push_back("esquema " + arquivo + ": " + PrimeirosErros(errosDet));
  }
}

// One signed unit of a request, together with the inf element its signature must reference and the
// CNPJ to compare with the signer's.
struct Assinado {
  xmlNodePtr documento;  // NFe, inutNFe, evento
  xmlNodePtr inf;        // infNFe, infInut, infEvento
  std::string cnpj;      // of the document, against the certificate's
};

// Only enviNFe, inutNFe and envEvento carry signed documents; any other root gives an empty list,
// and VerificarAssinaturas then checks nothing.
std::vector<Assinado> DocumentosAssinados(xmlNodePtr raiz) {
  std::vector<Assinado> docs;
  if (Nome(raiz, "enviNFe")) {
    for (xmlNodePtr nfe : Filhos(raiz, "NFe"))
      docs.push_back({nfe, Filho(nfe, "infNFe"), TextoDe(nfe, "infNFe/emit/CNPJ")});
  } else if (Nome(raiz, "inutNFe")) {
    docs.push_back({raiz, Filho(raiz, "infInut"), TextoDe(raiz, "infInut/CNPJ")});
  } else if (Nome(raiz, "envEvento")) {
    for (xmlNodePtr evento : Filhos(raiz, "evento"))
      docs.push_back({evento, Filho(evento, "infEvento"), TextoDe(evento, "infEvento/CNPJ")});
  }
  return docs;
}

// Every signature with the project's verifier, the reference of each to its own
// document, and its certificate: issued by the test authority, in force, of the
// document's company.
void VerificarAssinaturas(FakeSefaz::Estado& e, xmlNodePtr raiz, const std::string& texto,
                          std::vector<std::string>& falhas) {
  const std::vector<Assinado> docs = DocumentosAssinados(raiz);
  if (docs.empty()) return;
  Verificacao conferir{falhas};
  std::vector<std::string> certificados;
  for (const Assinado& d : docs) {
    const std::string nome(reinterpret_cast<const char*>(d.documento->name));
    xmlNodePtr assinatura = nullptr;
    // If several Signature children are in the XML-DSig namespace, the last one is used.
    for (xmlNodePtr f : Filhos(d.documento, "Signature"))
      if (Nome(f, "Signature", kNamespaceDSig)) assinatura = f;
    if (!assinatura) {
      falhas.push_back(nome + " sem assinatura");
      continue;
    }
    const std::string uri = Atributo(Filho(Filho(assinatura, "SignedInfo"), "Reference"), "URI");
    // The Reference must point at this document's own inf element. For example, infNFe Id
    // "NFe35..." needs URI "#NFe35...", so a signature over another element fails here.
    conferir(uri == "#" + Atributo(d.inf, "Id"),
             nome + ": a assinatura referencia \"" + uri + "\" e não \"#" + Atributo(d.inf, "Id") + "\"");
    certificados.push_back(TextoDe(assinatura, "KeyInfo/X509Data/X509Certificate"));
    std::string der;
    X509* x509 = nullptr;
    // The KeyInfo certificate is decoded with OpenSSL so that its issuer and expiry can be checked
    // apart from TDFeSSL. Base64 or DER that cannot be read leaves x509 null.
    if (base::TryDecodeBase64(certificados.back(), der)) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
      x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    }
    if (!x509) {
      falhas.push_back(nome + ": assinatura sem certificado legível");
      continue;
    }
    // Verifying with the root's public key accepts only certificates signed directly by the test
    // authority's root.
    EVP_PKEY* chaveAutoridade = X509_get0_pubkey(e.opcoes.autoridadeClientes->Raiz().X509Ptr());
    conferir(X509_verify(x509, chaveAutoridade) == 1,
             nome + ": certificado do assinante não foi emitido pela autoridade de teste");
    // A result above zero means notAfter is later than now.
    conferir(X509_cmp_current_time(X509_get0_notAfter(x509)) > 0, nome + ": certificado do assinante vencido");
    X509_free(x509);
    TDFeSSL& v = e.Verificador();
    try {
      v.CarregarCertificadoPublico(certificados.back());
      const std::string doCertificado = base::SomenteNumeros(v.CertCNPJ());
      const std::string doDocumento = base::SomenteNumeros(d.cnpj);
      // Only the first eight digits (the CNPJ-Base) are compared, and only when both sides have 14
      // digits. A CPF certificate or a document without a CNPJ passes this check.
      conferir(doCertificado.size() != 14 || doDocumento.size() != 14 ||
                   doCertificado.substr(0, 8) == doDocumento.substr(0, 8),
               nome + ": CNPJ-Base do certificado (" + doCertificado + ") difere do CNPJ-Base do documento (" +
                   doDocumento + ")");
    } catch (const base::Exception& ex) {
      falhas.push_back(nome + ": certificado do assinante: " + ex.Message());
    }
    // The certificate is unloaded after each document, so the shared verifier takes the next
    // document's certificate fresh.
    v.DescarregarCertificado();
  }
  // After the checks for each document, every signature in the serialised message is verified in
  // one call. dynamic_cast on a reference throws std::bad_cast if the class is not
  // TDFeSSLXmlSignLibXml2.
  auto& assinador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(e.Verificador().SSLXmlSignClass());
  std::string mensagem;
  int quantidade = 0;
  if (!assinador.VerificarTodasAssinaturas(texto, mensagem, quantidade))
    falhas.push_back("assinatura inválida: " + mensagem);
}

// tpAmb against the address's environment, and the model of the notes against the
// address's.
void VerificarAmbienteEModelo(const Pedido& p, xmlNodePtr raiz, std::vector<std::string>& falhas) {
  // Every tpAmb anywhere in the message is compared, not only the first, against the environment
  // of the section the request was posted to.
  const std::string ambiente(1, CodigoAmbiente(p.ambiente));
  for (xmlNodePtr tpAmb : Descendentes(raiz, "tpAmb"))
    if (Texto(tpAmb) != ambiente)
      falhas.push_back("tpAmb " + Texto(tpAmb) + " enviado ao ambiente " + std::string(1, p.ambiente) + " (tpAmb " +
                       ambiente + ")");
  // The national section skips the model check.
  if (Nacional(p.uf)) return;
  // The model code the address expects: 55 for NFe and 65 for anything else.
  const std::string modelo = p.modelo == "NFe" ? "55" : "65";
  std::vector<std::string> modelos;
  if (Nome(raiz, "enviNFe"))
    for (xmlNodePtr nfe : Filhos(raiz, "NFe")) modelos.push_back(TextoDe(nfe, "infNFe/ide/mod"));
  if (Nome(raiz, "inutNFe")) modelos.push_back(TextoDe(raiz, "infInut/mod"));
  if (Nome(raiz, "consSitNFe")) {
    const std::string chave = TextoDe(raiz, "chNFe");
    // In a 44-digit access key the model code is at offsets 20 and 21; a key of any other length
    // adds nothing to check.
    if (chave.size() == 44) modelos.push_back(chave.substr(20, 2));
  }
  for (const std::string& m : modelos)
    if (m != modelo) falhas.push_back("modelo " + m + " enviado ao endereço de " + p.modelo);
}

// The request key (see the header).
std::string ChaveDoPedido(const FakeSefaz::Estado& e, Servico servico, xmlNodePtr raiz) {
  // The key chooses which script row answers the request; an empty key matches only rows without a
  // key.
  switch (servico) {
    // Only the first NFe of the batch gives the key, as its infNFe Id without the prefix.
    case Servico::Autorizacao: return SemPrefixo(Atributo(Filho(Filho(raiz, "NFe"), "infNFe"), "Id"));
    case Servico::RetAutorizacao: {
      // A receipt stands for the first note of its batch. An unknown receipt, or one with no
      // notes, gives an empty key.
      const auto it = e.recibos.find(TextoDe(raiz, "nRec"));
      return it == e.recibos.end() || it->second.notas.empty() ? "" : it->second.notas.front().chave;
    }
    case Servico::Consulta: return TextoDe(raiz, "chNFe");
    case Servico::Inutilizacao: return SemPrefixo(Atributo(Filho(raiz, "infInut"), "Id"));
    case Servico::Evento: return TextoDe(Filho(raiz, "evento"), "infEvento/chNFe");
    case Servico::Distribuicao:
      if (xmlNodePtr c = Filho(raiz, "consChNFe")) return TextoDe(c, "chNFe");
      // NSUs are normalised, so "000000000000005" and "5" choose the same row.
      if (xmlNodePtr c = Filho(raiz, "consNSU")) return NsuDecimal(TextoDe(c, "NSU"));
      return NsuDecimal(TextoDe(raiz, "distNSU/ultNSU"));
    case Servico::Cadastro:
      // When infCons holds several identifiers, IE comes before CNPJ and CNPJ before CPF.
      for (const char* id : {"IE", "CNPJ", "CPF"})
        if (xmlNodePtr n = Filho(Filho(raiz, "infCons"), id)) return Texto(n);
      return "";
    case Servico::Status:
    case Servico::Csc: return "";
  }
  return "";
}

// The elements a row expects, each by local name with its text.
void ConferirEspera(const Caso& caso, xmlNodePtr raiz, std::vector<std::string>& falhas) {
  // An expectation passes when any descendant with that local name has exactly that text.
  // Otherwise the failure lists every value seen, or says the element is absent.
  for (const auto& [nome, valor] : caso.espera) {
    std::vector<std::string> vistos;
    bool achou = false;
    for (xmlNodePtr n : Descendentes(raiz, nome.c_str())) {
      vistos.push_back(Texto(n));
      achou = achou || Texto(n) == valor;
    }
    if (!achou)
      falhas.push_back("esperado <" + nome + ">" + valor + "</" + nome + ">, " +
                       (vistos.empty() ? std::string("ausente") : "veio " + base::Join(vistos, ", ")));
  }
}

}  // namespace

// ---- fixed data

std::string NomeServico(Servico servico) {
  // Used as the prefix of each failure in Falhas.
  switch (servico) {
    case Servico::Autorizacao: return "Autorizacao";
    case Servico::RetAutorizacao: return "RetAutorizacao";
    case Servico::Consulta: return "Consulta";
    case Servico::Inutilizacao: return "Inutilizacao";
    case Servico::Status: return "Status";
    case Servico::Evento: return "Evento";
    case Servico::Distribuicao: return "Distribuicao";
    case Servico::Cadastro: return "Cadastro";
    case Servico::Csc: return "Csc";
  }
  return "";
}

// ---- state

FakeSefaz::Estado::Estado(Opcoes o)
    : opcoes(std::move(o)), servidor([this] {
        // The test server takes the client-certificate requirement and the client authority from
        // the fake's options.
        testsrv::Opcoes s;
        s.exigirCertificadoCliente = opcoes.exigirCertificadoCliente;
        s.autoridadeClientes = opcoes.autoridadeClientes;
        return s;
      }()) {}

std::string FakeSefaz::Estado::Agora() const {
  // A test clock, when one is given, replaces the real time in every timestamp and in the year of
  // the protocols.
  if (opcoes.relogio) return opcoes.relogio();
  // Brasília time, without daylight saving since 2019.
  const std::time_t agora = std::time(nullptr) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&agora, &tm);
  char texto[40];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return texto;
}

std::string FakeSefaz::Estado::NovoProtocolo(char ambiente, const std::string& uf) {
  // Characters 2 and 3 of the timestamp are the year's last two digits. The protocol is the
  // environment code, the 2-digit UF code, that year and a 10-digit sequence: 15 digits in all.
  const std::string ano = Agora().substr(2, 2);
  return std::string(1, CodigoAmbiente(ambiente)) + base::IntToStrZero(CodigoUF(uf), 2) + ano +
         base::IntToStrZero(++sequencia, 10);
}

std::string FakeSefaz::Estado::NovoRecibo(char ambiente, const std::string& uf) {
  // The receipt is the 2-digit UF code, the environment code and a 12-digit sequence. It shares
  // sequencia with the protocols, so a fake never gives the same number twice.
  return base::IntToStrZero(CodigoUF(uf), 2) + std::string(1, CodigoAmbiente(ambiente)) +
         base::IntToStrZero(++sequencia, 12);
}

// Created on first use, with OpenSSL for cryptography and libxml2 for XML signatures.
TDFeSSL& FakeSefaz::Estado::Verificador() {
  if (!verificador) {
    verificador = std::make_unique<TDFeSSL>();
    verificador->SetSSLCryptLib(cryOpenSSL);
    verificador->SetSSLXmlSignLib(xsLibXml2);
  }
  return *verificador;
}

// Created on first use with a certificate for a fixed CNPJ, issued by the clients' authority and
// packed as PKCS#12. SetSenha is given the same password the PKCS#12 was sealed with.
TDFeSSL& FakeSefaz::Estado::Assinador() {
  if (!assinador) {
    const std::string senha = "fake-sefaz";
    assinador = std::make_unique<TDFeSSL>();
    assinador->SetSSLCryptLib(cryOpenSSL);
    assinador->SetSSLXmlSignLib(xsLibXml2);
    assinador->SetDadosPFX(testpki::Pkcs12(
        opcoes.autoridadeClientes->Emitir(testpki::ECNPJ("EMITENTE DOS EVENTOS DO FAKE SEFAZ", "11222333000181")),
        senha));
    assinador->SetSenha(senha);
  }
  return *assinador;
}

// ---- the fake

FakeSefaz::FakeSefaz(Opcoes opcoes) : F(std::make_unique<Estado>(std::move(opcoes))) {
  nfe_xml::EnsureLibXml();
  // The shipped table, every web-service address pointed at the fake: a path of its
  // own for each section and key, so the fake knows which authority, model and
  // environment a request went to. Nothing else changes: no section is added, the
  // delegations and the namespace and SOAP action sections stay, and so do the
  // NFC-e's printed addresses (URL-QRCode, URL-ConsultaNFCe), which are no services.
  const std::string original = base::ReadFileBytes(NFCE_SERVICOS_INI);
  std::ostringstream tabela;
  std::string secao, modelo, uf;
  char ambiente = 'H';
  bool enderecos = false;
  const std::vector<std::string> linhas = base::Split(original, '\n');
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string linha = linhas[i];
    // A trailing CR is removed before parsing and written back afterwards, so the rewritten table
    // keeps the file's line endings.
    const bool cr = !linha.empty() && linha.back() == '\r';
    if (cr) linha.pop_back();
    const std::string texto = base::Trim(linha);
    if (texto.starts_with("[") && texto.ends_with("]")) {
      secao = texto.substr(1, texto.size() - 2);
      // Each section header resets enderecos. modelo, uf and ambiente change only for address
      // sections, and are used only while enderecos is true.
      enderecos = SecaoDeEnderecos(secao, modelo, uf, ambiente);
      // Every section is registered, even one without addresses, so Url can follow delegations
      // through it.
      F->secoes[secao];
    } else if (const std::size_t igual = texto.find('='); !texto.starts_with(";") && igual != std::string::npos) {
      const std::string chave = base::Trim(texto.substr(0, igual));
      std::string valor = base::Trim(texto.substr(igual + 1));
      // Only http and https values in address sections are redirected; URL-... keys keep their
      // printed addresses.
      const bool endereco = enderecos && !base::StartsText("URL-", chave) &&
                            (base::StartsText("https://", valor) || base::StartsText("http://", valor));
      if (endereco) {
        // Each key gets its own path, e.g. section NFCe_SVRS_H and key NFeStatusServico_4.00 give
        // /NFCe_SVRS_H/NFeStatusServico_4.00.
        valor = F->servidor.Url("/" + secao + "/" + chave);
        linha = chave + "=" + valor;
        Servico servico;
        // Keys the fake does not serve keep their rewritten address but get no route and no entry
        // in enderecos.
        if (ServicoDaChave(chave, servico)) {
          F->secoes[secao].enderecos.push_back({servico, VersaoDaChave(chave), valor});
          const std::string caminho = "/" + secao + "/" + chave;
          // Any other verb is recorded as failing.
          for (const char* verbo : {"POST", "GET", "PUT", "DELETE", "PATCH"})
            F->servidor.Rota(verbo, caminho,
                             [this, servico, uf, modelo, ambiente](const testsrv::Requisicao& r) {
                               return Atender(servico, uf, modelo, ambiente, r);
                             });
        }
      } else if (base::SameText(chave, "Usar")) {
        // Usar names the section whose addresses this one delegates to.
        F->secoes[secao].usar = valor;
      }
    }
    // A newline is written only between lines, so a file that has no final newline stays without
    // one.
    tabela << linha << (cr ? "\r" : "") << (i + 1 < linhas.size() ? "\n" : "");
  }
  F->tabela = tabela.str();
}

FakeSefaz::~FakeSefaz() = default;

// Rows are appended after any already scripted, each with a use count of zero.
void FakeSefaz::Roteiro(std::vector<Caso> casos) {
  std::lock_guard<std::mutex> trava(F->trava);
  for (Caso& c : casos) F->roteiro.push_back({std::move(c), 0});
}

void FakeSefaz::LimparRoteiro() {
  std::lock_guard<std::mutex> trava(F->trava);
  F->roteiro.clear();
}

int FakeSefaz::Porta() const { return F->servidor.Porta(); }

std::string FakeSefaz::Url(Servico servico, const std::string& modelo, char ambiente, const std::string& uf) const {
  // Distribuicao without a uf goes to the national section NFe_AN_<ambiente>. Otherwise the
  // section is modelo_uf_ambiente, using the fake's own uf when none is given.
  const bool nacional = servico == Servico::Distribuicao && uf.empty();
  std::string secao = (nacional ? std::string("NFe") : modelo) + "_" + (nacional ? "AN" : uf.empty() ? F->opcoes.uf : uf) +
                      "_" + std::string(1, ambiente);
  // As the component looks an address up: the section, then the ones it delegates to.
  for (int passos = 0; passos < 10; ++passos) {
    const auto it = F->secoes.find(secao);
    if (it == F->secoes.end()) return "";
    const Estado::Endereco* melhor = nullptr;
    for (const Estado::Endereco& e : it->second.enderecos)
      if (e.servico == servico && e.versao <= 400 && (!melhor || e.versao > melhor->versao)) melhor = &e;
    if (melhor) return melhor->url;
    if (it->second.usar.empty()) return "";
    secao = it->second.usar;
  }
  return "";
}

// For example, Status gives kNamespaceNFe + "/wsdl/NFeStatusServico4"; SoapAction appends the
// operation, plus "ZIP" for the zipped form.
std::string FakeSefaz::Namespace(Servico servico) { return std::string(kNamespaceNFe) + "/wsdl/" + Def(servico).wsdl; }

std::string FakeSefaz::SoapAction(Servico servico, bool zipado) {
  return Namespace(servico) + "/" + Def(servico).operacao + (zipado ? "ZIP" : "");
}

std::string FakeSefaz::PemAutoridade() const { return F->opcoes.autoridadeClientes->Raiz().Pem(); }

std::string FakeSefaz::TabelaServicos() const { return F->tabela; }

std::vector<Pedido> FakeSefaz::Pedidos() const {
  std::lock_guard<std::mutex> trava(F->trava);
  return F->pedidos;
}

bool FakeSefaz::AguardarPedidos(std::size_t n) const {
  std::unique_lock<std::mutex> trava(F->trava);
  // Waits up to one minute, under the same lock Atender uses, for at least n recorded requests; it
  // returns false on timeout.
  return F->novoPedido.wait_for(trava, std::chrono::minutes(1), [&] { return F->pedidos.size() >= n; });
}

std::vector<Pedido> FakeSefaz::Pedidos(Servico servico) const {
  std::vector<Pedido> todos = Pedidos();
  // Filters a copy taken under the lock, so the caller's list does not change as new requests
  // arrive.
  std::erase_if(todos, [servico](const Pedido& p) { return p.servico != servico; });
  return todos;
}

std::vector<std::string> FakeSefaz::Falhas() const {
  std::vector<std::string> falhas;
  for (const Pedido& p : Pedidos())
    for (const std::string& f : p.falhas) falhas.push_back(NomeServico(p.servico) + " " + p.caminho + ": " + f);
  return falhas;
}

void FakeSefaz::LimparPedidos() {
  std::lock_guard<std::mutex> trava(F->trava);
  F->pedidos.clear();
}

testsrv::Servidor& FakeSefaz::Servidor() { return F->servidor; }

void FakeSefaz::RegistrarNota(const std::string& nfeAssinada, int cStat) {
  Doc doc = Ler(nfeAssinada);
  xmlNodePtr nfe = xmlDocGetRootElement(doc.get());
  // A nfeProc is accepted, and the NFe inside it is registered.
  if (Nome(nfe, "nfeProc")) nfe = Filho(nfe, "NFe");
  if (!Nome(nfe, "NFe")) throw std::invalid_argument("RegistrarNota: o texto não é uma NFe");
  std::lock_guard<std::mutex> trava(F->trava);
  // The key comes from the infNFe Id without its prefix, and the digest from the signature's
  // DigestValue; both go into the protNFe.
  const NotaDoLote nota{SemPrefixo(Atributo(Filho(nfe, "infNFe"), "Id")),
                        TextoDe(nfe, "Signature/SignedInfo/Reference/DigestValue"), Serializar(nfe)};
  // tpAmb 1 gives production; any other value gives homologation.
  const char ambiente = TextoDe(nfe, "infNFe/ide/tpAmb") == "1" ? 'P' : 'H';
  const std::string protNFe =
      F->ProtNFe(ambiente, nota.chave, nota.digVal, cStat, Motivo(Servico::Autorizacao, cStat), F->opcoes.uf);
  // The note is kept together with its protNFe and cStat, as built under the lock.
  F->Lembrar(nota, protNFe, cStat);
}

std::string FakeSefaz::ProtNFe(const std::string& chave) const {
  std::lock_guard<std::mutex> trava(F->trava);
  const auto it = F->notas.find(chave);
  return it == F->notas.end() ? "" : it->second.protNFe;
}

std::string FakeSefaz::ProcNFe(const std::string& chave) const {
  std::lock_guard<std::mutex> trava(F->trava);
  return F->ProcNFe(chave);
}

std::string FakeSefaz::ResNFe(const std::string& chave, int cSitNFe) const {
  std::lock_guard<std::mutex> trava(F->trava);
  return F->ResNFe(chave, cSitNFe);
}

std::string FakeSefaz::ResEvento(const std::string& chave, const Evento& evento) const {
  std::lock_guard<std::mutex> trava(F->trava);
  return F->ResEvento(chave, evento);
}

std::string FakeSefaz::ProcEventoNFe(const std::string& chave, const Evento& evento) const {
  std::lock_guard<std::mutex> trava(F->trava);
  // The state comes from the key's first two digits; an unknown code falls back to the fake's own
  // state. The environment is always homologation here.
  const std::string uf = pcnConversao::cUFToUF(std::atoi(chave.substr(0, 2).c_str()));
  return F->ProcEvento('H', uf.empty() ? F->opcoes.uf : uf, chave, evento);
}

// ---- one request

namespace {

// The envelope's checks, and the message it carries as a document of its own
// (unzipped, or out of the wrapper element some services add); none when it could not
// be had.
Doc MensagemDoEnvelope(Servico servico, bool cadastroMT, const testsrv::Requisicao& r, Pedido& p) {
  Verificacao conferir{p.falhas};
  const std::string ns = FakeSefaz::Namespace(servico);
  Doc envelope;
  try {
    // An envelope that does not parse stops the checks at once, and no message is returned.
    envelope = Ler(r.corpo);
  } catch (const base::Exception& e) {
    p.falhas.push_back("o envelope não é XML: " + e.Message());
    return nullptr;
  }
  xmlNodePtr env = xmlDocGetRootElement(envelope.get());
  conferir(Nome(env, "Envelope", kNamespaceSoap), std::string("a raiz não é o Envelope de ") + kNamespaceSoap);
  std::vector<xmlNodePtr> partes = Filhos(env);
  // An optional Header must come first. Once it is taken out, exactly one SOAP 1.2 Body must
  // remain, so a Header placed after the Body, or any extra element, fails.
  xmlNodePtr cabecalho = !partes.empty() && Nome(partes.front(), "Header", kNamespaceSoap) ? partes.front() : nullptr;
  if (cabecalho) partes.erase(partes.begin());
  xmlNodePtr corpo = partes.size() == 1 && Nome(partes.front(), "Body", kNamespaceSoap) ? partes.front() : nullptr;
  conferir(corpo, "o Envelope não tem exatamente um Header opcional e um Body SOAP 1.2");
  if (cabecalho) {
    xmlNodePtr cab = Filho(cabecalho, "nfeCabecMsg");
    conferir(Nome(cab, "nfeCabecMsg", ns.c_str()), "o Header não tem nfeCabecMsg no namespace " + ns);
    // The Header's children are kept as serialised text in the request record.
    for (xmlNodePtr n : Filhos(cab)) p.cabecalho += Serializar(n);
  }
  const std::vector<xmlNodePtr> elementos = Filhos(corpo);
  xmlNodePtr elemento = elementos.size() == 1 ? elementos.front() : nullptr;
  // Reported only when a Body exists, so a missing Body is not reported twice.
  conferir(!corpo || elemento, "o Body não tem exatamente um elemento");
  if (!elemento) return nullptr;

  // Only Autorizacao accepts the zipped form, nfeDadosMsgZip.
  const bool zipado = servico == Servico::Autorizacao && Nome(elemento, "nfeDadosMsgZip");
  const std::string esperado = zipado                             ? "nfeDadosMsgZip"
                               : servico == Servico::Distribuicao ? "nfeDistDFeInteresse"
                               : cadastroMT                       ? "consultaCadastro"
                                                                  : "nfeDadosMsg";
  conferir(Nome(elemento, esperado.c_str(), ns.c_str()),
           "elemento do Body " + std::string(reinterpret_cast<const char*>(elemento->name)) + "; esperado " + esperado +
               " no namespace " + ns);
  // SOAPAction is compared only when the header is present; Atender reports its absence.
  if (r.Tem("SOAPAction"))
    conferir(p.soapAction == FakeSefaz::SoapAction(servico, zipado),
             "SOAPAction \"" + p.soapAction + "\"; esperado \"" + FakeSefaz::SoapAction(servico, zipado) + "\"");

  if (zipado) {
    try {
      std::string gz;
      // The content is Base64 once line breaks are removed, then gunzipped and parsed. Any
      // exception along the way becomes a failure, and no message is returned.
      if (!base::TryDecodeBase64(base::RemoveLineBreaks(Texto(elemento)), gz))
        throw base::Exception("o conteúdo não é Base64");
      return Ler(Gunzip(gz));
    } catch (const std::exception& e) {
      p.falhas.push_back("nfeDadosMsgZip ilegível: " + std::string(e.what()));
      return nullptr;
    }
  }
  // Distribuicao and MT's Cadastro nest nfeDadosMsg inside the operation element; other services
  // carry the message directly inside it.
  xmlNodePtr dados = Nome(elemento, "nfeDistDFeInteresse") || Nome(elemento, "consultaCadastro")
                         ? Filho(elemento, "nfeDadosMsg")
                         : elemento;
  const std::vector<xmlNodePtr> filhos = Filhos(dados);
  conferir(filhos.size() == 1, "a mensagem não tem exatamente um elemento");
  // The single message element is copied into a document of its own, so it is checked with its own
  // root.
  return filhos.size() == 1 ? Copiar(filhos.front()) : nullptr;
}

// UTF-8 text encoded once more: a letter such as "ç" (C3 A7) read as two Latin-1
// characters and encoded again gives "Ã§" (C3 83 C2 A7); Portuguese text never holds
// "Ã" or "Â" followed by a character of U+0080 to U+00BF.
bool DuasVezesUtf8(std::string_view texto) {
  return texto.find("\xC3\x83\xC2") != std::string_view::npos || texto.find("\xC3\x82\xC2") != std::string_view::npos;
}

// The row of the request: the first unused one of its key, else the first unused one
// without key; once they are used up, the last of them.
Linha* EscolherLinha(std::vector<Linha>& roteiro, Servico servico, const std::string& chave) {
  // The first pass looks at rows whose key equals the request's, the second at rows without a key.
  // For example, with two rows for key K, the first request uses row one, the second uses row two,
  // and later ones reuse row two.
  for (bool daChave : {true, false}) {
    if (daChave && chave.empty()) continue;
    Linha* ultima = nullptr;
    Linha* livre = nullptr;
    for (Linha& l : roteiro) {
      if (l.caso.servico != servico || l.caso.chave != (daChave ? chave : "")) continue;
      ultima = &l;
      if (!livre && l.usos == 0) livre = &l;
    }
    if (livre || ultima) return livre ? livre : ultima;
  }
  return nullptr;
}

}  // namespace

testsrv::Resposta FakeSefaz::Atender(Servico servico, const std::string& uf, const std::string& modelo, char ambiente,
                                     const testsrv::Requisicao& r) {
  // The whole request is handled under the lock, so requests are checked and answered one at a
  // time and the use counts stay consistent.
  std::lock_guard<std::mutex> trava(F->trava);
  Pedido p;
  p.servico = servico;
  p.uf = uf;
  p.modelo = modelo;
  p.ambiente = ambiente;
  p.caminho = r.caminho;
  p.soapAction = SemAspas(r.Cabecalho("SOAPAction"));
  p.tipoConteudo = r.Cabecalho("Content-Type");
  p.envelope = r.corpo;
  p.certificadoCliente = r.certificadoCliente;
  Verificacao conferir{p.falhas};
  const Definicao& def = Def(servico);

  conferir(r.verbo == "POST", "verbo " + r.verbo + "; o serviço só aceita POST");
  conferir(base::Trim(p.tipoConteudo) == kTipoConteudo,
           "tipo de conteúdo \"" + p.tipoConteudo + "\"; esperado \"" + kTipoConteudo + "\"");
  conferir(r.Tem("SOAPAction"), "sem cabeçalho SOAPAction");
  // For Cadastro, an answer with the state MT means the message must come wrapped in
  // consultaCadastro.
  const std::string ufResposta = UfDaResposta(uf, F->opcoes.uf);
  const Doc mensagem = MensagemDoEnvelope(servico, servico == Servico::Cadastro && ufResposta == "MT", r, p);
  xmlNodePtr raiz = mensagem ? xmlDocGetRootElement(mensagem.get()) : nullptr;
  if (raiz) {
    p.mensagem = Serializar(raiz);
    // The checks run only when the message root is the service's element in the NF-e namespace.
    if (Nome(raiz, def.raiz, kNamespaceNFe)) {
      ValidarEsquemas(mensagem.get(), p.falhas);
      VerificarAssinaturas(*F, raiz, p.mensagem, p.falhas);
      VerificarAmbienteEModelo(p, raiz, p.falhas);
      p.chave = ChaveDoPedido(*F, servico, raiz);
    } else {
      p.falhas.push_back("mensagem " + std::string(reinterpret_cast<const char*>(raiz->name)) + "; esperado " +
                         def.raiz + " no namespace " + kNamespaceNFe);
    }
  } else if (p.falhas.empty()) {
    // A message that could not be had, with no reason already recorded, still makes the request
    // fail.
    p.falhas.push_back("sem mensagem");
  }
  // Both the raw body and the message are checked, so text inside a zipped message is covered too.
  conferir(!DuasVezesUtf8(r.corpo) && !DuasVezesUtf8(p.mensagem),
           "texto codificado duas vezes em UTF-8 (\"Ã\" seguido de um caractere de controle ou sinal Latin-1, como "
           "em \"Ã§\")");

  Linha* linha = EscolherLinha(F->roteiro, servico, p.chave);
  // Expectations are checked even on a row whose uses have run out.
  if (linha && raiz) ConferirEspera(linha->caso, raiz, p.falhas);
  // A request that fails its checks leaves the script as it was.
  if (linha && p.falhas.empty()) ++linha->usos;
  // A request with no matching row answers with a default Resposta.
  static const Resposta kPadrao{};
  const Resposta& roteiro = linha ? linha->caso.resposta : kPadrao;

  testsrv::Resposta http;
  // Failed checks take precedence over any failure the row scripts, and are answered as a Sender
  // fault.
  if (!p.falhas.empty()) {
    http.status = 500;
    http.corpo = FalhaSoap("Sender", "Falha na verificação do pedido: " + base::Join(p.falhas, "; "));
  } else if (roteiro.falha == Falha::Http500) {
    http.status = 500;
    http.corpo = FalhaSoap("Receiver", roteiro.textoFalha.empty() ? "Erro interno no servidor" : roteiro.textoFalha);
  } else if (roteiro.falha == Falha::Gateway) {
    http.status = roteiro.statusHttp;
    http.corpo = roteiro.paginaHttp;
    http.tipo = "text/html";
  } else {
    // The work is done also for the failures that strike after it (silence, a cut
    // connection, no result element), as a real server would have done it.
    std::string conteudo = !roteiro.mensagem.empty()
                               ? roteiro.mensagem
                               : F->Responder(Contexto{servico, ufResposta, modelo, ambiente, raiz, roteiro});
    // A message given by the row is used as it stands; otherwise Responder builds the answer. The
    // ns2 prefix and the escaping apply to either.
    if (roteiro.prefixoNs2) conteudo = ComPrefixoNs2(conteudo);
    if (roteiro.escapada) conteudo = base::XmlEncode(conteudo);
    const std::string elementoResultado = roteiro.elementoResultado.empty() ? def.resultado : roteiro.elementoResultado;
    http.corpo = EnvelopeResposta(
        roteiro.falha == Falha::SemResultado ? "" : ComResultado(servico, elementoResultado, conteudo));
    http.atrasoMs = roteiro.atrasoMs;
    // Silence without a delay of its own holds the answer for ten minutes.
    if (roteiro.falha == Falha::Silencio && http.atrasoMs <= 0) http.atrasoMs = 10 * 60 * 1000;
    http.derrubarConexao = roteiro.falha == Falha::QuedaConexao;
  }
  // A cut connection is recorded with status 0 and an empty answer.
  p.status = http.derrubarConexao ? 0 : http.status;
  p.resposta = http.derrubarConexao ? "" : http.corpo;
  F->pedidos.push_back(std::move(p));
  // notify_all wakes AguardarPedidos once the record is in the list.
  F->novoPedido.notify_all();
  return http;
}

}  // namespace fakesefaz
