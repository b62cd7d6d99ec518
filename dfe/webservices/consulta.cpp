/*
 * Queries the situation of one access key, decides which protocol sets the note's state, and
 * brings a loaded note of that key up to date. The overrides DefinirURL, DefinirServicoEAction and
 * DefinirDadosMsg build the request from FNFeChave. TratarResposta reads the answer with a
 * Conferencia hooked to the reader and runs ConferirResposta and ConferirSoDaChave before taking
 * anything. It then fills FProtocolo, FDhRecbto, FprotNFe, FretCancNFe and FprocEventoNFe.
 * AtualizarNota, BlocoDeEventos and SalvarEventos build the note's XML and files from those
 * fields, so they depend on TratarResposta having run first.
 */
#include "dfe/webservices/consulta.h"

#include <functional>
#include <memory>
#include <vector>

#include "base/format.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/nota_fiscal.h"
#include "dfe/webservices/nota_protocolada.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

TNFeConsulta::TNFeConsulta(TDUDeDFe* Dono, TNotasFiscais& Notas)
    : TNFeWebService(Dono), FNotasFiscais(Notas) {
  // Qualified so the call names this class's Clear. It sets the fixed status, layout and file
  // names, and creates the three result objects that later code dereferences without a null test.
  TNFeConsulta::Clear();
}

TNFeConsulta::~TNFeConsulta() = default;

void TNFeConsulta::SetNFeChave(const std::string& valor) {
  // Only a value equal to the stored key, which has no prefix, returns early; any other value is
  // stripped and checked.
  if (valor == FNFeChave) return;
  const std::string chave = DUDeDFeUtil::RetirarPrefixoChave(valor);
  // The message quotes the value as given, not the stripped one, and FNFeChave keeps its old value
  // when this raises.
  if (!DUDeDFeUtil::ConferirChaveDFe(chave)) throw EDUDeNFeException("Chave \"" + valor + "\" inválida.");
  FNFeChave = chave;
}

void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeConsulta;
  FPLayout = TLayOut::LayNfeConsulta;
  FPArqEnv = "ped-sit";
  FPArqResp = "sit";
  FProtocolo.clear();
  FDhRecbto = 0;
  FRetNFeDFe.clear();
  // Fresh result objects for each query, so nothing read from a previous answer carries over.
  FprotNFe = std::make_unique<TProcNFe>();
  FretCancNFe = std::make_unique<TRetCancNFe>();
  FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

std::string TNFeConsulta::PrefixoNomeArquivo() { return base::Trim(FNFeChave); }

// FPUFPedido is set in DefinirURL from the key, so the SOAP header names the key's state, not the
// configured one.
std::string TNFeConsulta::ElementoUFSoap() { return "<cUF>" + std::to_string(FPUFPedido) + "</cUF>"; }

void TNFeConsulta::DefinirURL() {
  const TGeralConfNFe& geral = ConfNFe().Geral();
  const TpcnModeloDF modelo = ModeloDaChave(FNFeChave);
  // The environment is the first loaded note's tpAmb even when that note is not the one of the
  // key; with no notes loaded it is the configured one.
  DefinirPedido(FNotasFiscais.Count() > 0 ? FNotasFiscais.Items(0).NFe().Ide.tpAmb : AmbienteConfigurado(),
                DUDeDFeUtil::ExtrairUFChave(FNFeChave));
  // The numeric state taken from the key goes back to its abbreviation, and the owner then maps it
  // to the state whose service answers.
  const std::string uf = NFeOwner()->UFDoServico(pcnConversao::cUFToUF(FPUFPedido));
  LerServicoDoLayout(modelo, uf, FPAmbientePedido, geral.VersaoDF());
}

void TNFeConsulta::DefinirServicoEAction() {
  const TGeralConfNFe& geral = ConfNFe().Geral();
  const bool bahia310 = ServicoDaBahia310(geral.ModeloDF() == TpcnModeloDF::moNFe);
  // Only the first name depends on ServicoDaBahia310; the version picks among the names inside
  // DefinirServicoDaVersao.
  DefinirServicoDaVersao(geral.VersaoDF(), bahia310 ? "NfeConsulta" : "NfeConsulta2", "NFeConsultaProtocolo4",
                         "nfeConsultaNF");
}

void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe consulta;
  consulta.tpAmb = FPAmbientePedido;
  consulta.chNFe = FNFeChave;
  consulta.Versao = FPVersaoServico;
  // The request carries the requested environment, the unprefixed key and the service version.
  FPDadosMsg = consulta.GerarXML();
}

void TNFeConsulta::PrepararIntegrador() {
  TNFeWebService::PrepararIntegrador();
  if (const std::shared_ptr<IDUDeIntegrador> integrador = FPDFeOwner->Integrador()) {
    integrador->SetParametro("versaoDados", pcnConversaoNFe::VersaoDFToStr(ConfNFe().Geral().VersaoDF()));
    // The second argument is true only when the configured environment code is 2.
    integrador->SetMetodo("NfeConsulta2Soap12", FPConfiguracoes->WebServices().AmbienteCodigo() == 2);
  }
}

// The reader takes the first protocol, cancellation and key of each group; what the
// note and its files would keep is each element whole. So the answer must name the key
// asked for alone, wherever a key stands, and each of its groups must be one: what each
// document the answer is read in holds is noted as it is read (no document of the
// whole answer is held), and checked once it is read.
struct TNFeConsulta::Conferencia {
  // The set starts with the key asked for, so any other key counted in the answer shows up when
  // ConferirSoDaChave checks it.
  explicit Conferencia(const std::string& chave) : chaves({chave}) {}

  // Receives each document the reader reads (raiz) and, when there is one, the part just read
  // (parte). The flags are combined with &&, so once one turns false it stays false for the rest
  // of the answer.
  void operator()(const TDUDeXmlNode* raiz, const TDUDeXmlNode* parte) {
    chaves.Contar(raiz);
    // Only the first text found outside the fields is kept, since one finding is enough for the
    // answer to be refused.
    if (textoForaDosCampos.empty()) textoForaDosCampos = DFeLeitura::TextoForaDosCampos(raiz);
    // With no part, only the root-level checks above apply.
    if (!parte) return;
    const std::string_view nome = parte->LocalNameView();
    if (nome == "protNFe") {
      // Counted rather than flagged: a second protNFe makes the count 2, which ConferirSoDaChave
      // refuses.
      ++protocolos;
    } else if (nome == "retCancNFe") {
      cancelamentoDeUmGrupo = cancelamentoDeUmGrupo && pcnProcNFe::GrupoUnico(parte, "infCanc", {"chNFe"});
    } else if (nome == "procEventoNFe") {
      const std::vector<TDUDeXmlNode*> eventos = DFeLeitura::Filhos(parte, "evento");
      const std::vector<TDUDeXmlNode*> registros = DFeLeitura::Filhos(parte, "retEvento");
      // True only with exactly one evento and one retEvento, each holding a single infEvento group
      // with a single chNFe.
      const bool um_so = eventos.size() == 1 && registros.size() == 1 &&
                         pcnProcNFe::GrupoUnico(eventos.front(), "infEvento", {"chNFe"}) &&
                         pcnProcNFe::GrupoUnico(registros.front(), "infEvento", {"chNFe"});
      // The event itself must name the note: a registration may leave its key out.
      eventosDaChave = eventosDaChave && um_so &&
                       DFeLeitura::Texto(DFeLeitura::Filho(eventos.front(), "infEvento"), "chNFe") ==
                           chaves.Primeira();
    }
  }

  DUDeNotaProtocolada::TChavesDaResposta chaves;
  std::string textoForaDosCampos;
  int protocolos = 0;
  // These flags start true, so an answer with no cancellation or events passes these checks.
  bool cancelamentoDeUmGrupo = true;
  bool eventosDaChave = true;
};

bool TNFeConsulta::TratarResposta() {
  // The result element is looked for under each of these names, covering the different service
  // versions.
  ExtrairRetorno({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
  TRetConsSitNFe resposta(FPVersaoServico);
  Conferencia conferencia(FNFeChave);
  // std::ref makes the reader call this local object, whose counts ConferirResposta reads
  // afterwards; a copy would leave it empty.
  resposta.AoLer = std::ref(conferencia);
  // The reader reads the answer in place: it goes back before anything can raise.
  resposta.XmlRetorno = std::move(FPRetWS);
  const bool lido = resposta.LerXml();
  FPRetWS = std::move(resposta.XmlRetorno);
  ConferirLeitura(lido && resposta.cStat != 0, resposta);
  // Every check runs before the header and result fields are taken, so a refused answer changes
  // none of them.
  ConferirResposta(resposta, conferencia);
  FPCabecalho = resposta.Cabecalho();
  FPMsg = XMotivo();

  // The protocol that decides the note's state: an old-style cancellation, else the
  // last cancellation event, else the authorisation.
  bool achouProtocolo = false;
  if (resposta.retCancNFe.cStat > 0) {
    *FretCancNFe = resposta.retCancNFe;
    FProtocolo = resposta.retCancNFe.nProt;
    FDhRecbto = resposta.retCancNFe.dhRecbto;
    FPMsg = resposta.xMotivo;
    achouProtocolo = true;
  }
  // The generic protocol is copied field by field into the NF-e protocol object that protNFe()
  // exposes.
  const TProcDFe& prot = resposta.protNFe;
  TProcNFe& protNFe = *FprotNFe;
  protNFe.PathNFe = prot.PathDFe;
  protNFe.PathRetConsReciNFe = prot.PathRetConsReciDFe;
  protNFe.PathRetConsSitNFe = prot.PathRetConsSitDFe;
  protNFe.tpAmb = prot.tpAmb;
  protNFe.verAplic = prot.verAplic;
  protNFe.chNFe = prot.chDFe;
  protNFe.dhRecbto = prot.dhRecbto;
  protNFe.nProt = prot.nProt;
  protNFe.digVal = prot.digVal;
  protNFe.cStat = prot.cStat;
  protNFe.xMotivo = prot.xMotivo;
  protNFe.cMsg = prot.cMsg;
  protNFe.xMsg = prot.xMsg;
  // The version is the answer header's, not the protocol's.
  protNFe.Versao = versao();

  if (resposta.procEventoNFe && resposta.procEventoNFe->Count() > 0) {
    // The collection moves only when it has events; otherwise the empty one made by Clear stays.
    FprocEventoNFe = std::move(resposta.procEventoNFe);
    for (const auto& item : *FprocEventoNFe) {
      for (const auto& ret : item->RetEventoNFe.retEvento) {
        const TRetInfEvento& inf = ret->RetInfEvento;
        // Only cancellation and substitute-cancellation events count, and the loop keeps the last
        // one. For example, with two cancellation registrations, the second one's nProt and
        // dhRegEvento are what remain.
        if (inf.tpEvento != TDUDeTipoEvento::teCancelamento && inf.tpEvento != TDUDeTipoEvento::teCancSubst) continue;
        FProtocolo = inf.nProt;
        FDhRecbto = inf.dhRegEvento;
        FPMsg = inf.xMotivo;
        achouProtocolo = true;
      }
    }
  }
  // The authorisation is used only when no cancellation was found and it has an nProt.
  if (!achouProtocolo && !protNFe.nProt.empty()) {
    FProtocolo = protNFe.nProt;
    FDhRecbto = protNFe.dhRecbto;
    FPMsg = protNFe.xMotivo;
  }

  // Without an owner, the answer counts as handled whatever its status.
  if (!FPDFeOwner) return true;
  // Any status other than processed or cancelled returns false, but the result fields above are
  // already filled.
  if (!TDUDeNFe::CstatProcessado(cStat()) && !TDUDeNFe::CstatCancelada(cStat())) return false;

  if (FNotasFiscais.Count() > 0) {
    // Only a loaded note whose key matches is updated; if none matches, nothing more happens.
    if (NotaFiscal* nota = DUDeNotaProtocolada::NotaDaChave(FNotasFiscais, FNFeChave)) AtualizarNota(*nota, resposta);
  } else if (FExtrairEventos && ConfNFe().Arquivos().SalvarEvento()) {
    SalvarEventos();
  }
  return true;
}

void TNFeConsulta::ConferirResposta(const TRetConsSitNFe& resposta, const Conferencia& conferencia) const {
  ConferirAmbienteDaResposta(resposta, FPAmbientePedido);
  // The answer, its protocol and its cancellation must all be about the key asked
  // for: a protocol of another note would pair this note with it.
  const auto conferirChave = [this](const std::string& chave, const char* onde) {
    const std::string respondida = DUDeDFeUtil::RetirarPrefixoChave(chave);
    if (respondida.empty() || respondida == FNFeChave) return;
    throw EDUDeNFeException(std::string("Resposta da consulta com ") + onde + " " + respondida +
                            " para a chave consultada " + FNFeChave + ".");
  };
  conferirChave(resposta.chNfe, "chNFe");
  if (!resposta.XMLprotNFe.empty()) {
    conferirChave(resposta.protNFe.chDFe, "protocolo da chave");
    if (DUDeDFeUtil::RetirarPrefixoChave(resposta.protNFe.chDFe).empty())
      throw EDUDeNFeException("Protocolo da resposta da consulta sem chNFe para a chave consultada " + FNFeChave +
                              ".");
    ConferirAmbienteDaResposta(resposta.protNFe.tpAmb, resposta.protNFe.tpAmbInformado, FPAmbientePedido);
    // nProt and digVal are required only for a processed status, not for rejections.
    if (TDUDeNFe::CstatProcessado(resposta.protNFe.cStat)) {
      if (base::Trim(resposta.protNFe.nProt).empty())
        throw EDUDeNFeException("Protocolo de autorização da chave " + FNFeChave + " sem nProt.");
      if (base::Trim(resposta.protNFe.digVal).empty())
        throw EDUDeNFeException("Protocolo de autorização da chave " + FNFeChave + " sem digVal.");
    }
  }
  // The cancellation key is checked only under the same cStat > 0 test that TratarResposta uses to
  // take the cancellation.
  if (resposta.retCancNFe.cStat > 0) conferirChave(resposta.retCancNFe.chNFE, "cancelamento da chave");
  ConferirSoDaChave(resposta, conferencia);
}

void TNFeConsulta::ConferirSoDaChave(const TRetConsSitNFe& resposta, const Conferencia& conferencia) const {
  // The keys counted by Conferencia are passed to Conferir with 1.
  conferencia.chaves.Conferir(1);
  const std::string deQuem = "Resposta da consulta da chave " + FNFeChave;
  if (!conferencia.textoForaDosCampos.empty())
    DUDeNotaProtocolada::RecusarTextoForaDosCampos(conferencia.textoForaDosCampos, deQuem);
  const auto recusar = [&deQuem](const std::string& motivo) {
    throw EDUDeNFeException(deQuem + " com " + motivo + ".");
  };
  // When the protocol is present, it must be a single infProt with a single chNFe equal to the key
  // asked for.
  if (!resposta.XMLprotNFe.empty() && !pcnProcNFe::ProtocoloSoDoDocumento(resposta.XMLprotNFe, "chNFe", FNFeChave))
    recusar("protocolo que não é um só infProt com uma só chNFe");
  // The checks run in this order, so the message shown is the first failing one's.
  if (conferencia.protocolos > 1) recusar("mais de um protNFe");
  if (!conferencia.cancelamentoDeUmGrupo) recusar("retCancNFe que não é um só infCanc");
  if (!conferencia.eventosDaChave) recusar("procEventoNFe que não é um só evento desta chave com um só registro");
}

void TNFeConsulta::AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta) {
  const TGeralConfNFe& geral = ConfNFe().Geral();
  const TProcNFe& prot = *FprotNFe;
  bool atualizar = !resposta.XMLprotNFe.empty();
  // Example: protocol present, status 101, AtualizarXMLCancelado off, so atualizar is false. Then,
  // if the authorisation's cStat is 100, the next line sets it back to true.
  if (TDUDeNFe::CstatCancelada(cStat()) && !geral.AtualizarXMLCancelado()) atualizar = false;
  if (!atualizar && TDUDeNFe::CstatProcessado(prot.cStat)) atualizar = true;

  TProcNFe& proc = nota.NFe().procNFe;
  // The note takes the header's status and the chosen protocol (the cancellation's, when one was
  // found). digVal still comes from the authorisation, and the XML is generated again.
  if (atualizar && TDUDeNFe::CstatCancelada(cStat()) && geral.AtualizarXMLCancelado()) {
    if (!resposta.XMLprotNFe.empty()) {
      // The protocol is checked against the note only when the answer carries one.
      DUDeNotaProtocolada::ConferirProtocolo(nota, resposta.protNFe, resposta.XMLprotNFe);
    }
    proc.cStat = cStat();
    proc.tpAmb = TpAmb();
    proc.verAplic = verAplic();
    proc.chNFe = resposta.chNfe;
    proc.xMotivo = XMotivo();
    proc.dhRecbto = FDhRecbto;
    proc.nProt = FProtocolo;
    proc.digVal = prot.digVal;
    proc.Versao = versao();
    nota.GerarXML();
  } else if (atualizar && !resposta.XMLprotNFe.empty()) {
    // Uses the header version, or the service version when the header has none.
    DUDeNotaProtocolada::ProtocolarNota(*NFeOwner(), nota, resposta.protNFe, resposta.XMLprotNFe,
                                        versao().empty() ? FPVersaoServico : versao());
    // A cancelled note keeps its authorised nfeProc, but not the authorisation's
    // status: it would pass for a confirmed note.
    if (TDUDeNFe::CstatCancelada(cStat())) proc.cStat = cStat();
  } else {
    // Otherwise only the status is copied to the note.
    proc.cStat = cStat();
  }

  const std::string eventos = BlocoDeEventos();
  if (!eventos.empty()) {
    const std::string& xml = nota.XMLOriginal();
    std::string conteudo;
    // Takes what lies between the nfeProc start tag and its end tag. For "<nfeProc
    // versao=\"4.00\">X</nfeProc>", abertura is the first '>' and conteudo is "X". If either tag
    // is missing, procNFe is written empty.
    const std::size_t inicio = xml.find("<nfeProc");
    const std::size_t fim = xml.rfind("</nfeProc>");
    if (inicio != std::string::npos && fim != std::string::npos) {
      const std::size_t abertura = xml.find('>', inicio);
      if (abertura != std::string::npos && abertura < fim) conteudo = xml.substr(abertura + 1, fim - abertura - 1);
    }
    // The version goes into an attribute, so it is XML-encoded.
    FRetNFeDFe = std::string(DFeLeitura::kDeclaracaoXML) + "<NFeDFe><procNFe versao=\"" + base::XmlEncode(versao()) +
                 "\">" + conteudo + "</procNFe>" + eventos + "</NFeDFe>";
  }

  TArquivosConfNFe& arquivos = ConfNFe().Arquivos();
  // FRetNFeDFe stays in memory even when no file is written.
  if (!arquivos.Salvar() || !atualizar) return;
  const TNFe& nfe = nota.NFe();
  // The folder date is the emission date when folders are set by emission; otherwise it is now.
  const std::string pasta = arquivos.GetPathNFe(arquivos.EmissaoPathNFe() ? nfe.Ide.dEmi.value : base::Now(),
                                                nfe.Emit.CNPJCPF, nfe.Emit.IE, nfe.Ide.modelo);
  if (!FRetNFeDFe.empty()) NFeOwner()->Gravar(FNFeChave + "-NFeDFe.xml", FRetNFeDFe, pasta, true);
  DUDeNotaProtocolada::GravarNota(*NFeOwner(), nota);
  // Called here, but inside SalvarEventos the files are written only when event saving is
  // configured.
  if (FExtrairEventos) SalvarEventos();
}

std::string TNFeConsulta::BlocoDeEventos() const {
  std::string bloco;
  // Each event's XML without its declaration, concatenated; empty when there are no events.
  for (const auto& item : *FprocEventoNFe) bloco += DUDeTextoXML::SemDeclaracao(item->RetEventoNFe.XML);
  return bloco;
}

void TNFeConsulta::SalvarEventos() {
  TArquivosConfNFe& arquivos = ConfNFe().Arquivos();
  if (!arquivos.SalvarEvento()) return;
  for (const auto& item : *FprocEventoNFe) {
    const TRetEventoNFe& evento = item->RetEventoNFe;
    const std::string xml = DUDeTextoXML::SemDeclaracao(evento.XML);
    // Events without XML write no file.
    if (xml.empty()) continue;
    // The name comes from the answer: only its letters and digits.
    std::string prefixo = DFeLeitura::ParteNomeArquivo(DUDeDFeUtil::RetirarPrefixoChave(evento.InfEvento.id));
    // With no usable id, the file is named after the current time.
    if (prefixo.empty()) prefixo = base::FormatDateTime("yyyymmddhhnnss", base::Now());
    // The CNPJ comes from the answer too, so only its letters and digits go into the path; the
    // folder takes the event's date.
    const std::string pasta = arquivos.GetPathEvento(evento.InfEvento.tpEvento,
                                                     DFeLeitura::ParteNomeArquivo(evento.InfEvento.CNPJ), "",
                                                     base::DateOf(evento.InfEvento.dhEvento));
    NFeOwner()->Gravar(prefixo + "-procEventoNFe.xml", xml, pasta, true);
  }
}

std::string TNFeConsulta::MensagemDeLog() {
  // The key fills both the identifier and the access key lines.
  return base::Format(
      "Versão Layout: %s \r\nIdentificador: %s \r\nAmbiente: %s \r\nVersão Aplicativo: %s \r\nStatus Código: %s "
      "\r\nStatus Descrição: %s \r\nUF: %s \r\nChave Acesso: %s \r\nRecebimento: %s \r\nProtocolo: %s \r\nDigest "
      "Value: %s \r\n",
      {versao(), FNFeChave, AmbienteRespondido(), verAplic(), std::to_string(cStat()), XMotivo(),
       pcnConversao::cUFToUF(cUF()), FNFeChave, DUDeWebService::DataHoraParaLog(FDhRecbto), FProtocolo,
       FprotNFe->digVal});
}
