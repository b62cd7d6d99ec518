// nfe_xml: NF-e XML chores from the command line, for the tests and for a maintainer.
//
//   nfe_xml rewrite FILE    reads the NFe, nfeProc or procNFe in FILE into the document
//                           model and writes it back to standard output, with the text
//                           options off (no accent removal, no blank collapsing)
//   nfe_xml validate FILE   validates FILE against the official schema for its root
//   nfe_xml sign FILE PFX PASSWORD [IDCSC CSC]
//                           signs the NFe, inutNFe or evento in FILE (replacing a
//                           signature it already holds) and writes the signed document
//                           to standard output. An NFe is signed the way the NF-e
//                           component signs it: written again from the model, and an
//                           NFC-e gets its QR code (which the CSC protects) and its
//                           consultation address from the shipped services table.
//   nfe_xml verify FILE     checks every signature in FILE, that every note, event
//                           and invalidation in it is covered by one, and that every
//                           protocol and event answer is its document's; prints, for
//                           each signature, the signer's certificate subject and
//                           validity (and says when it has expired)
//   nfe_xml check FILE...   validate and then verify, for many files in one process:
//                           one line per file on standard output, "ok FILE" or
//                           "falhou FILE", and a failure's reasons on standard error,
//                           each line headed by "FILE: "
//
// Exit 0 on success; on failure the reason goes to standard error and the exit is 1
// (2 for a wrong command line). A command is one entry of the table in main.
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/leitura.h"
#include "dfe/messages/proc_dfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/nota_protocolada.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/libxml2/arvore.h"
#include "dfe_ssl/libxml2/xmlsign.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_parse.h"
#include "support/esquema.h"

namespace {

struct Comando {
  std::string nome;
  std::vector<std::string> argumentos;
  std::function<int(const std::vector<std::string>&)> executar;
  // Arguments that may follow, all or none.
  std::vector<std::string> opcionais = {};
  // The last argument may be given any number of times (once at least).
  bool repetido = false;
};

std::string LerArquivo(const std::string& caminho) {
  std::string bytes;
  if (!base::TryReadFileBytes(caminho, bytes)) throw base::Exception("Não foi possível ler o arquivo " + caminho);
  return bytes;
}

int Reescrever(const std::vector<std::string>& a) {
  TNFe nfe;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = LerArquivo(a[0]);
  leitor.LerXml();
  TNFeXmlWriter escritor(&nfe);
  escritor.Opcoes().RetirarAcentos = false;
  escritor.Opcoes().RetirarEspacos = false;
  escritor.GerarXml();
  const std::string xml = escritor.Document().Xml();
  std::fwrite(xml.data(), 1, xml.size(), stdout);
  return 0;
}

// What the official schema for the document's root finds wrong in it; empty when it
// is valid.
std::vector<std::string> ErrosDeEsquema(const std::string& xml) {
  const std::string esquema = nfce_teste::EsquemaDoDocumento(xml);
  if (esquema.empty()) return {"Nenhum esquema conhecido para a raiz do documento"};
  return nfce_teste::ValidarEsquema(xml, esquema);
}

int Validar(const std::vector<std::string>& a) {
  const std::vector<std::string> mensagens = ErrosDeEsquema(LerArquivo(a[0]));
  for (const std::string& m : mensagens) std::cerr << m << "\n";
  return mensagens.empty() ? 0 : 1;
}

// The element that carries the signature and the element it signs, for the documents
// this utility signs: the first of them found in document order.
std::pair<std::string, std::string> ElementosAssinados(const std::string& xml) {
  static const std::pair<const char*, const char*> conhecidos[] = {
      {"NFe", "infNFe"}, {"inutNFe", "infInut"}, {"evento", "infEvento"}};
  DUDeLibXml2::DocPtr doc(nfe_xml::ParseMemory(xml));
  std::pair<std::string, std::string> achado;
  DUDeLibXml2::PercorrerElementos(xmlDocGetRootElement(doc.get()), [&](xmlNodePtr no) {
    for (const auto& [documento, assinado] : conhecidos) {
      if (DUDeLibXml2::EhElemento(no, documento)) {
        achado = {documento, assinado};
        return DUDeLibXml2::Passo::Parar;
      }
    }
    return DUDeLibXml2::Passo::Entrar;
  });
  if (achado.first.empty()) throw base::Exception("Nenhum NFe, inutNFe ou evento no documento");
  return achado;
}

// The note list of an NF-e component set up from the note itself: model, state and
// environment.
int AssinarNFe(const std::vector<std::string>& a, const std::string& xml) {
  TDUDeNFe componente;
  TConfiguracoesNFe& conf = componente.Configuracoes();
  conf.Geral().SetSSLLib(libOpenSSL);
  conf.Arquivos().SetSalvar(false);
  conf.Certificados().SetArquivoPFX(a[1]);
  conf.Certificados().SetSenha(a[2]);
  if (a.size() == 5) {
    conf.Geral().SetIdCSC(a[3]);
    conf.Geral().SetCSC(a[4]);
  }
  TNotasFiscais& notas = componente.NotasFiscais();
  if (!notas.LoadFromString(xml)) throw base::Exception("Nenhuma NFe no documento");
  NotaFiscal& nota = notas.Items(0);
  conf.Geral().SetModeloDF(nota.NFe().Ide.modelo == 65 ? TpcnModeloDF::moNFCe : TpcnModeloDF::moNFe);
  conf.WebServices().SetUF(pcnConversao::cUFToUF(nota.NFe().Ide.cUF));
  conf.WebServices().SetAmbiente(nota.NFe().Ide.tpAmb);
  nota.Assinar();
  const std::string& resultado = nota.XMLOriginal();
  std::fwrite(resultado.data(), 1, resultado.size(), stdout);
  return 0;
}

int Assinar(const std::vector<std::string>& a) {
  const std::string xml = LerArquivo(a[0]);
  const auto [documento, assinado] = ElementosAssinados(xml);
  if (documento == "NFe") return AssinarNFe(a, xml);
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetArquivoPFX(a[1]);
  ssl.SetSenha(a[2]);
  const std::string resultado = ssl.Assinar(xml, documento, assinado);
  std::fwrite(resultado.data(), 1, resultado.size(), stdout);
  return 0;
}

using DUDeLibXml2::FilhoElemento;

std::string TextoDe(xmlNodePtr no) { return base::Trim(DUDeLibXml2::Conteudo(no)); }

// A note's protocol (protNFe) checked against the note beside it, as the tasks check
// the protocol they join to a note: its key, its environment, and an authorisation's
// digVal, the note's digest. A protocol beside no note (a consultation answer) has
// nothing to disagree with. The reason it is not the note's; empty when it is.
std::string ConferirProtNFe(xmlNodePtr prot) {
  const xmlNodePtr processo = prot->parent;
  if (!processo || processo->type != XML_ELEMENT_NODE) return "";
  std::vector<xmlNodePtr> notas;
  for (xmlNodePtr n = processo->children; n; n = n->next)
    if (DUDeLibXml2::EhElemento(n, "NFe")) notas.push_back(n);
  if (notas.empty()) return "";
  const std::string grupo = reinterpret_cast<const char*>(processo->name);
  if (notas.size() > 1) return grupo + " com mais de uma NFe para o seu protNFe";

  const xmlNodePtr infNFe = FilhoElemento(notas[0], "infNFe", nullptr);
  const xmlNodePtr referencia = FilhoElemento(
      FilhoElemento(FilhoElemento(notas[0], "Signature", nullptr), "SignedInfo", nullptr), "Reference", nullptr);
  TDUDeNFe componente;
  NotaFiscal& nota = componente.NotasFiscais().Add();
  bool ok = false;
  nota.NFe().infNFe.ID = DUDeLibXml2::Atributo(infNFe, "Id");
  const xmlNodePtr ide = FilhoElemento(infNFe, "ide", nullptr);
  nota.NFe().Ide.tpAmb = pcnConversao::StrToTpAmb(TextoDe(FilhoElemento(ide, "tpAmb", nullptr)), ok);
  nota.NFe().signature.DigestValue = TextoDe(FilhoElemento(referencia, "DigestValue", nullptr));

  const xmlNodePtr inf = FilhoElemento(prot, "infProt", nullptr);
  auto campo = [inf](const char* nome) { return TextoDe(FilhoElemento(inf, nome, nullptr)); };
  TProcDFe protocolo("", "", "nfeProc", "NFe");
  protocolo.tpAmb = DFeLeitura::AmbienteLeniente(campo("tpAmb"));
  protocolo.tpAmbInformado = DFeLeitura::AmbienteInformado(campo("tpAmb"));
  protocolo.chDFe = campo("chNFe");
  protocolo.nProt = campo("nProt");
  protocolo.digVal = campo("digVal");
  protocolo.cStat = base::StrToIntDef(campo("cStat"), 0);
  try {
    DUDeNotaProtocolada::ConferirProtocolo(nota, protocolo);
  } catch (const std::exception& e) {
    return grupo + ": " + e.what();
  }
  return "";
}

// An event's answer (retEvento) checked against the event beside it, as the tasks take
// the answer of an event: its key, and, when it registers the event or names one, its
// type and sequence. An answer beside no event is an answer alone (a batch's answer, a
// consultation's) only in a file that holds no event nor note and outside an event's
// own wrapper: anywhere else it is set apart from the event it would answer, and the
// tasks take no answer that does not name the event they sent.
std::string ConferirRetEvento(xmlNodePtr ret, bool com_documento) {
  auto de = [](xmlNodePtr inf, const char* nome) { return TextoDe(FilhoElemento(inf, nome, nullptr)); };
  const xmlNodePtr resposta = FilhoElemento(ret, "infEvento", nullptr);
  const xmlNodePtr processo = ret->parent;
  const bool elemento = processo && processo->type == XML_ELEMENT_NODE;
  const xmlNodePtr evento = elemento ? FilhoElemento(processo, "evento", nullptr) : nullptr;
  if (!evento) {
    const bool no_proc = elemento && DUDeLibXml2::EhElemento(processo, "procEventoNFe");
    if (!com_documento && !no_proc) return "";
    const std::string chave = de(resposta, "chNFe");
    return "retEvento da chave " + (chave.empty() ? std::string("(ausente)") : chave) + " sem o evento a que responde " +
           (no_proc ? "no seu procEventoNFe" : "ao seu lado") + ": não se sabe de que documento é";
  }
  const xmlNodePtr pedido = FilhoElemento(evento, "infEvento", nullptr);
  const int cStat = base::StrToIntDef(de(resposta, "cStat"), 0);
  const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
  std::vector<std::string> diferentes;
  if (de(resposta, "chNFe") != de(pedido, "chNFe"))
    diferentes.push_back("chNFe " + (de(resposta, "chNFe").empty() ? std::string("(ausente)") : de(resposta, "chNFe")));
  for (const char* nome : {"tpEvento", "nSeqEvento"}) {
    const std::string valor = de(resposta, nome);
    if ((registrado || !valor.empty()) &&
        base::StrToIntDef(valor, -1) != base::StrToIntDef(de(pedido, nome), -2))
      diferentes.push_back(std::string(nome) + " " + (valor.empty() ? std::string("(ausente)") : valor));
  }
  if (diferentes.empty()) return "";
  return "retEvento não pertence ao evento " + de(pedido, "tpEvento") + " nSeqEvento " + de(pedido, "nSeqEvento") +
         " da chave " + de(pedido, "chNFe") + " (" + base::Join(diferentes, ", ") + " não confere)";
}

// Every protocol and event answer of the file against its document; the first reason
// one is not its document's, empty when all are. Then the rule the tasks follow of
// whose note a document is: a note's file is one note's (one protocol, of its key, no
// key beside it), every answer group in any file is one group naming one document,
// and no note, protocol or key stands where only the file's characters show it (a
// comment, a processing instruction, a CDATA section). A file of several notes is
// held to all of it but being one note's.
std::string ConferirProtocolos(const std::string& xml) {
  DUDeLibXml2::DocPtr doc(nfe_xml::ParseMemory(xml));
  const xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  bool com_documento = false;
  DUDeLibXml2::PercorrerElementos(raiz, [&](xmlNodePtr no) {
    com_documento = DUDeLibXml2::EhElemento(no, "evento") || DUDeLibXml2::EhElemento(no, "NFe");
    return com_documento ? DUDeLibXml2::Passo::Parar : DUDeLibXml2::Passo::Entrar;
  });
  std::string motivo;
  DUDeLibXml2::PercorrerElementos(raiz, [&](xmlNodePtr no) {
    if (DUDeLibXml2::EhElemento(no, "protNFe")) motivo = ConferirProtNFe(no);
    else if (DUDeLibXml2::EhElemento(no, "retEvento")) motivo = ConferirRetEvento(no, com_documento);
    return motivo.empty() ? DUDeLibXml2::Passo::Entrar : DUDeLibXml2::Passo::Parar;
  });
  if (!motivo.empty()) return motivo;
  // The rule reads the file's bytes as the tasks read a stored text; a file it cannot
  // read (an encoding it does not decode as the parser above did, bytes of UTF-16
  // without their byte-order mark) is one whose notes and protocols no task would
  // count as the parser counted them, so it is refused too, with the rule's reason.
  using TLeitura = pcnProcNFe::TNotaDoDocumento::TLeitura;
  const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(xml);
  const bool aceita = lida.Leitura == TLeitura::Nota || lida.Leitura == TLeitura::SemNota ||
                      (lida.Leitura == TLeitura::Recusada && lida.Lote);
  return aceita ? "" : "Documento recusado: " + lida.Descricao();
}

// Why the document's signatures, or a protocol or event answer beside its document,
// do not hold; empty when every one does, and then the number of signatures and their
// signers' certificates are given.
std::string ConferirAssinaturas(const std::string& xml, int& quantidade, std::vector<std::string>& signatarios) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  auto& verificador = dynamic_cast<TDFeSSLXmlSignLibXml2&>(ssl.SSLXmlSignClass());
  std::string motivo;
  quantidade = 0;
  if (!verificador.VerificarTodasAssinaturas(xml, motivo, quantidade))
    return motivo.empty() ? "Assinatura inválida" : motivo;
  signatarios = verificador.CertificadosDosSignatarios();
  // Signatures that verify say nothing of whose protocol stands beside the note.
  return ConferirProtocolos(xml);
}

int Verificar(const std::vector<std::string>& a) {
  int quantidade = 0;
  std::vector<std::string> signatarios;
  const std::string motivo = ConferirAssinaturas(LerArquivo(a[0]), quantidade, signatarios);
  if (!motivo.empty()) {
    std::cerr << motivo << "\n";
    return 1;
  }
  std::cout << quantidade << (quantidade == 1 ? " assinatura válida" : " assinaturas válidas") << "\n";
  // A valid signature says who signed and whether that certificate still holds, not
  // that the signer is who the document claims.
  for (std::size_t i = 0; i < signatarios.size(); ++i) {
    TDFeSSL leitor;
    leitor.SetSSLCryptLib(cryOpenSSL);
    if (!leitor.CarregarCertificadoPublico(signatarios[i])) continue;
    const TDadosCertificado& dados = leitor.DadosCertificado();
    std::cout << "Assinatura " << i + 1 << ": " << dados.SubjectName() << "\n  Validade: de "
              << base::FormatDateTime("dd/mm/yyyy hh:nn:ss", dados.DataInicioValidade()) << " a "
              << base::FormatDateTime("dd/mm/yyyy hh:nn:ss", dados.DataVenc());
    if (dados.DataVenc() < base::Now()) std::cout << " (certificado VENCIDO)";
    std::cout << "\n";
  }
  return 0;
}

// Each file as validate and then verify would take it. Every line is written whole at
// once, so the lines of several of these run side by side into one pipe never mix.
int Conferir(const std::vector<std::string>& arquivos) {
  int resultado = 0;
  for (const std::string& arquivo : arquivos) {
    std::vector<std::string> motivos;
    try {
      const std::string xml = LerArquivo(arquivo);
      motivos = ErrosDeEsquema(xml);
      if (motivos.empty()) {
        int quantidade = 0;
        std::vector<std::string> signatarios;
        if (std::string motivo = ConferirAssinaturas(xml, quantidade, signatarios); !motivo.empty())
          motivos.push_back("verify: " + motivo);
      } else {
        for (std::string& m : motivos) m = "validate: " + m;
      }
    } catch (const std::exception& e) {
      motivos.push_back(e.what());
    }
    for (const std::string& m : motivos) {
      std::string linhas;
      for (const std::string& linha : base::Split(base::TrimRight(m), '\n')) linhas += arquivo + ": " + linha + "\n";
      std::cerr << linhas << std::flush;
    }
    std::cout << (motivos.empty() ? "ok " : "falhou ") + arquivo + "\n" << std::flush;
    if (!motivos.empty()) resultado = 1;
  }
  return resultado;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Comando> comandos = {
      {"rewrite", {"FILE"}, Reescrever},
      {"validate", {"FILE"}, Validar},
      {"sign", {"FILE", "PFX", "PASSWORD"}, Assinar, {"IDCSC", "CSC"}},
      {"verify", {"FILE"}, Verificar},
      {"check", {"FILE"}, Conferir, {}, true},
  };
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const Comando& c : comandos) {
    if (args.empty() || args[0] != c.nome) continue;
    const std::size_t n = args.size() - 1;
    const bool repeticao = c.repetido && n > c.argumentos.size();
    if (n != c.argumentos.size() && n != c.argumentos.size() + c.opcionais.size() && !repeticao) break;
    try {
      return c.executar(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "uso:\n";
  for (const Comando& c : comandos) {
    std::cerr << "  nfe_xml " << c.nome;
    for (const std::string& a : c.argumentos) std::cerr << " " << a;
    if (!c.opcionais.empty()) std::cerr << " [" << base::Join(c.opcionais, " ") << "]";
    if (c.repetido) std::cerr << "...";
    std::cerr << "\n";
  }
  return 2;
}
