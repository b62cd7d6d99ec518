#include "app/services/emissor/emissor_dude.h"

#include <libxml/tree.h>

#include <atomic>
#include <cstdint>

#include "app/core/certificado.h"
#include "app/core/pastas.h"
#include "app/core/schemas.h"
#include "app/core/settings.h"
#include "base/base64.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "cloud/models/empresa.h"
#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/texto_xml.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/webservices.h"
#include "dfe_ssl/dfe_ssl.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xmlbase/signature_ids.h"

namespace app {
namespace {

constexpr int kModeloNFCe = 65;
std::atomic<std::int64_t> g_tempo_limite_sefaz_ms{20000};
constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The digest check of a protocol against the loaded note stays off for one
// consult or send, and is on again afterwards, however the step ends.
class DigestDesligado {
 public:
  explicit DigestDesligado(TGeralConfNFe& geral) : FGeral(geral) { FGeral.SetValidarDigest(false); }
  ~DigestDesligado() { FGeral.SetValidarDigest(true); }
  DigestDesligado(const DigestDesligado&) = delete;
  DigestDesligado& operator=(const DigestDesligado&) = delete;

 private:
  TGeralConfNFe& FGeral;
};

// A text parsed, freed with its holder; empty when the text does not parse.
using DocumentoLido = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;
DocumentoLido Ler(std::string_view xml) {
  try {
    return {nfe_xml::ParseMemory(xml), xmlFreeDoc};
  } catch (const std::exception&) {
    return {nullptr, xmlFreeDoc};
  }
}

bool Nome(const xmlNode* node, const char* nome) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST nome) == 0;
}

const xmlNode* Filho(const xmlNode* pai, const char* nome) {
  for (const xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (Nome(n, nome)) return n;
  return nullptr;
}

// The first element of that name in the tree, depth first.
const xmlNode* Procurar(const xmlNode* node, const char* nome) {
  for (const xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (Nome(n, nome)) return n;
    if (const xmlNode* achado = Procurar(n->children, nome)) return achado;
  }
  return nullptr;
}

std::string Texto(const xmlNode* node) {
  xmlChar* conteudo = xmlNodeGetContent(node);
  std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
  xmlFree(conteudo);
  return base::Trim(texto);
}

bool GuidTexto(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hifen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hifen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A settings file name: relative ones are taken from the program's folder.
std::string ArquivoDasConfiguracoes(const std::string& nome) {
  const std::filesystem::path caminho(nome);
  return (caminho.is_absolute() ? caminho : TOstrelResources::GetInstance().AppPath() / caminho).string();
}

}  // namespace

bool StatusAutorizado(int status) { return status == 100 || status == 150; }

bool ProtocoloAutorizado(std::string_view xml) {
  // A protocol SEFAZ signed keeps the prefix it was signed with (ns2:protNFe).
  if (xml.find("protNFe") == std::string_view::npos) return false;
  const DocumentoLido doc = Ler(xml);
  if (!doc) return false;
  const xmlNode* prot = Procurar(xmlDocGetRootElement(doc.get()), "protNFe");
  const xmlNode* cstat = Filho(Filho(prot, "infProt"), "cStat");
  // A status is written in decimal digits: the integer reading would also take
  // "$64" or "+100" for an authorisation.
  const std::string texto = cstat ? Texto(cstat) : std::string();
  int status = 0;
  return base::IsAllDigits(texto) && base::TryStrToInt(texto, status) && StatusAutorizado(status);
}

std::string DigestValueNFe(std::string_view xml) {
  const DocumentoLido doc = Ler(xml);
  if (!doc) return {};
  const xmlNode* assinatura = Filho(Procurar(xmlDocGetRootElement(doc.get()), "NFe"), "Signature");
  const xmlNode* digest = Filho(Filho(Filho(assinatura, "SignedInfo"), "Reference"), "DigestValue");
  return digest ? Texto(digest) : std::string();
}

TOstrelRespostaInutilizacao LerRespostaInutilizacao(std::string_view xml) {
  TOstrelRespostaInutilizacao resposta;
  const DocumentoLido doc = Ler(xml);
  if (!doc) return resposta;
  const xmlNode* inf = Filho(Procurar(xmlDocGetRootElement(doc.get()), "retInutNFe"), "infInut");
  const auto numero = [inf](const char* nome) {
    const xmlNode* campo = Filho(inf, nome);
    const std::string texto = campo ? Texto(campo) : std::string();
    int valor = -1;
    return base::IsAllDigits(texto) && base::TryStrToInt(texto, valor) ? valor : -1;
  };
  const auto texto = [inf](const char* nome) {
    const xmlNode* campo = Filho(inf, nome);
    return campo ? Texto(campo) : std::string();
  };
  resposta.Status = numero("cStat");
  resposta.Ambiente = numero("tpAmb");
  resposta.UF = numero("cUF");
  resposta.CNPJ = texto("CNPJ");
  resposta.Ano = numero("ano");
  resposta.Modelo = numero("mod");
  resposta.Serie = numero("serie");
  resposta.NumeroInicial = numero("nNFIni");
  resposta.NumeroFinal = numero("nNFFin");
  resposta.Protocolo = texto("nProt");
  return resposta;
}

bool AssinaturaNFeConfere(std::string_view xml) {
  const std::string nfe = DUDeDFeUtil::IsolarElementoComNamespace(xml, "NFe", kNamespaceNFe);
  if (nfe.empty() || DigestValueNFe(nfe).empty()) return false;
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  std::string erro;
  try {
    return ssl.VerificarAssinatura(nfe, erro, "infNFe");
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Whether the text is, or may be, a signed note: an XML-DSig Signature element
// whatever its prefix, and also what the NF-e component has always taken for one (the
// text "<signature" in any letter case). Such a note goes as it was signed or not at
// all: it is never signed again.
bool TextoAssinado(std::string_view xml) {
  return DUDeTextoXML::Assinado(xml) || DUDeDFeUtil::XmlPossuiAssinatura(xml);
}

}  // namespace

bool AssinaturaNFeAlterada(std::string_view xml) { return TextoAssinado(xml) && !AssinaturaNFeConfere(xml); }

bool AssinaturaSoNoTexto(std::string_view xml) {
  if (!DUDeDFeUtil::XmlPossuiAssinatura(xml)) return false;
  bool assinatura = false;
  const nfe_xml::StreamResult leitura = nfe_xml::StreamElements(xml, [&](std::string_view nome, std::string_view ns) {
    assinatura = nome == "Signature" && ns == xmldsig::kNamespace;
    return !assinatura;
  });
  return leitura == nfe_xml::StreamResult::Complete && !assinatura;
}

std::filesystem::path CaminhoCertificadoNuvem(const std::string& id_empresa) {
  const std::string id = IdNormalizado(id_empresa);
  if (!GuidTexto(id)) throw base::Exception("Id de empresa inválido para o arquivo de certificado: " + id_empresa);
  return TOstrelResources::GetInstance().AppPath() / "Certificados" / (id + ".pfx");
}

void TOstrelComponentsEmissorDUDe::TempoLimiteSefaz(std::chrono::milliseconds value) {
  g_tempo_limite_sefaz_ms = value.count();
}

std::chrono::milliseconds TOstrelComponentsEmissorDUDe::TempoLimiteSefaz() {
  return std::chrono::milliseconds(g_tempo_limite_sefaz_ms.load());
}

TOstrelComponentsEmissorDUDe::TOstrelComponentsEmissorDUDe() = default;
TOstrelComponentsEmissorDUDe::~TOstrelComponentsEmissorDUDe() = default;

TDUDeNFe& TOstrelComponentsEmissorDUDe::DUDe() {
  if (!FDUDe) {
    FDUDe = std::make_unique<TDUDeNFe>();
    ConfigurarGeral();
    ConfigurarArquivos();
    ConfigurarWebServices();
    ConfigurarProxy();
  }
  return *FDUDe;
}

void TOstrelComponentsEmissorDUDe::ConfigurarGeral() {
  TGeralConfNFe& geral = FDUDe->Configuracoes().Geral();
  geral.SetSalvar(false);
  geral.SetExibirErroSchema(true);
  geral.SetRetirarAcentos(true);
  geral.SetFormaEmissao(TDUDeTipoEmissao::teNormal);
  geral.SetModeloDF(TpcnModeloDF::moNFCe);
  geral.SetVersaoDF(TpcnVersaoDF::ve400);
  geral.SetSSLLib(libOpenSSL);
  geral.SetSSLCryptLib(cryOpenSSL);
  geral.SetSSLHttpLib(httpOpenSSL);
  geral.SetSSLXmlSignLib(xsLibXml2);
  FDUDe->SSL().SetSSLType(LT_all);
}

void TOstrelComponentsEmissorDUDe::ConfigurarArquivos() {
  TArquivosConfNFe& arquivos = FDUDe->Configuracoes().Arquivos();
  arquivos.SetSepararPorCNPJ(false);
  arquivos.SetSepararPorModelo(false);
  arquivos.SetSepararPorIE(false);
  arquivos.SetSepararPorAno(false);
  arquivos.SetSepararPorMes(false);
  arquivos.SetSepararPorDia(false);
  arquivos.SetSalvar(false);
  arquivos.SetSalvarEvento(false);
  const auto esquemas = TOstrelResourcesEsquemas::PathEsquemas();
  CriarPastaDoPrograma(esquemas);
  // Notes and events are validated against the schemas the program carries, never
  // against what the shared folder holds.
  TOstrelResourcesEsquemas::Registrar();
  arquivos.SetPathSchemas(esquemas.string() + "/");
  // A services table of the deployment's own: the one the settings name, else one
  // beside the program; the start checked that no other account may replace it.
  arquivos.SetIniServicos(TOstrelResources::GetInstance().TabelaServicos().string());
}

void TOstrelComponentsEmissorDUDe::ConfigurarWebServices() {
  TWebServicesConf& ws = FDUDe->Configuracoes().WebServices();
  ws.SetVisualizar(false);
  ws.SetSalvar(false);
  ws.SetAjustaAguardaConsultaRet(false);
  ws.SetTimeOut(static_cast<int>(TempoLimiteSefaz().count()));
  ws.SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
  ws.TimeZoneConf().SetModoDeteccao(tzManual);
  ws.TimeZoneConf().SetTimeZoneStr("-03:00");
  const std::string& ca = TOstrelResources::GetInstance().SefazArquivoCA();
  if (!ca.empty()) ws.SetArquivoCA(ArquivoDasConfiguracoes(ca));
}

void TOstrelComponentsEmissorDUDe::ConfigurarProxy() {
  const auto& settings = TOstrelResources::GetInstance();
  if (settings.ProxyHost().empty()) return;
  TWebServicesConf& ws = FDUDe->Configuracoes().WebServices();
  ws.SetProxyHost(settings.ProxyHost());
  ws.SetProxyUser(settings.ProxyUsername());
  ws.SetProxyPass(settings.ProxyPassword());
  if (settings.ProxyPort() > 0) ws.SetProxyPort(std::to_string(settings.ProxyPort()));
}

void TOstrelComponentsEmissorDUDe::AtualizarCSC() {
  TGeralConfNFe& geral = DUDe().Configuracoes().Geral();
  const bool producao = FAmbiente == TNFCeAmbiente::taProducao;
  geral.SetIdCSC(producao ? FCscProdId : FCscHomId);
  geral.SetCSC(producao ? FCscProdCodigo : FCscHomCodigo);
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::Empresa(const TVelmoraModeloEmpresa& value) {
  FCscHomId = value.cscHomologacao.id;
  FCscHomCodigo = value.cscHomologacao.codigo;
  FCscProdId = value.cscProducao.id;
  FCscProdCodigo = value.cscProducao.codigo;
  DUDe().Configuracoes().WebServices().SetUF(value.endereco.uf);
  AtualizarCSC();
  return *this;
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::EmpresaLocal(const TOstrelModeloEmpresa& value) {
  FCscHomId = value.CscHomId;
  FCscHomCodigo = value.CscHomCodigo;
  FCscProdId = value.CscProdId;
  FCscProdCodigo = value.CscProdCodigo;
  DUDe().Configuracoes().WebServices().SetUF(value.UF);
  AtualizarCSC();
  return *this;
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::Ambiente(TNFCeAmbiente value) {
  FAmbiente = value;
  TWebServicesConf& ws = DUDe().Configuracoes().WebServices();
  ws.SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
  if (value == TNFCeAmbiente::taProducao) ws.SetAmbiente(TDUDeTipoAmbiente::taProducao);
  AtualizarCSC();
  return *this;
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::Certificado(const TVelmoraModeloInfoCertificado& info,
                                                                        const std::string& id_empresa) {
  const std::filesystem::path arquivo = CaminhoCertificadoNuvem(id_empresa);
  FCaminhoCertificado = arquivo.string();
  // Its folder holds one for each company, each its fetcher's: it is shared as the
  // program's folders are, so every account can fetch its own. An older file is
  // replaced whole.
  const std::string pfx = base::DecodeBase64(info.certificado);
  GravarCertificado(arquivo, pfx, base::Acesso::Compartilhada);
  UsarCertificado(FCaminhoCertificado, info.password, pfx);
  return *this;
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::CertificadoArquivo(const std::string& arquivo_pfx,
                                                                               const std::string& senha) {
  std::error_code ec;
  std::optional<std::string> pfx;
  if (std::filesystem::is_regular_file(arquivo_pfx, ec)) pfx = LerCertificado(arquivo_pfx);
  if (!pfx)
    throw base::Exception(base::Format(
        "Certificado deve apontar para o arquivo (.pfx ou .cert), não para uma pasta: %s", {arquivo_pfx}));
  return CertificadoArquivo(arquivo_pfx, senha, *pfx);
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::CertificadoArquivo(const std::string& arquivo_pfx,
                                                                               const std::string& senha,
                                                                               const std::string& dados_pfx) {
  UsarCertificado(arquivo_pfx, senha, dados_pfx);
  return *this;
}

// The component signs with the bytes read here, from the file the program's folders
// reached: it never opens the file again by its name, which a link could by then
// point elsewhere. The file's name stays in the settings, for what shows them.
void TOstrelComponentsEmissorDUDe::UsarCertificado(const std::string& arquivo_pfx, const std::string& senha,
                                                   const std::string& dados_pfx) {
  TCertificadosConf& certificados = DUDe().Configuracoes().Certificados();
  certificados.SetNumeroSerie("");
  certificados.SetDadosPFX("");
  certificados.SetArquivoPFX(arquivo_pfx);
  certificados.SetDadosPFX(dados_pfx);
  certificados.SetSenha(senha);
  DUDe().SSL().DescarregarCertificado();
}

TOstrelComponentsEmissorDUDe& TOstrelComponentsEmissorDUDe::CertificadoDoWindows(const std::string& senha) {
  const std::string numero_serie = DUDe().SSL().SelecionarCertificado();
  TCertificadosConf& certificados = DUDe().Configuracoes().Certificados();
  certificados.SetNumeroSerie(numero_serie);
  certificados.SetSenha(senha);
  return *this;
}

std::string TOstrelComponentsEmissorDUDe::ConsultarChave(const std::string& chave, const std::string& xml_envio) {
  FUltimoRetorno = {};
  TDUDeNFe& dude = DUDe();
  TOstrelRetornoSefaz ret;
  {
    DigestDesligado digest(dude.Configuracoes().Geral());
    if (!xml_envio.empty()) {
      dude.NotasFiscais().Clear();
      dude.NotasFiscais().LoadFromString(xml_envio, false);
      // A note stored unsigned is signed as Transmitir signs it before it goes: from
      // the same text, the same document, whose digest is the one an authorisation of
      // it names. So a note a run sent and could not record is recorded, with its XML,
      // by the next run's consultation, which would otherwise hold an unsigned note
      // that no authorisation can be shown to name.
      if (dude.NotasFiscais().Count() == 1 && dude.NotasFiscais().Items(0).XMLAssinadoAtual().empty() &&
          !TextoAssinado(xml_envio))
        dude.NotasFiscais().Assinar();
      dude.Consultar("", false);
    } else {
      dude.Consultar(chave, true);
    }
    const TNFeConsulta& consulta = dude.WebServices().Consulta();
    const TProcNFe& protocolo = consulta.protNFe();
    ret.Status = consulta.cStat();
    ret.Motivo = consulta.XMotivo();
    ret.Protocolo = protocolo.nProt;
    // A note authorised late (150) is as authorised as one answered with 100. The
    // answer's status alone proves nothing: an answer of 100 may come without a
    // protocol, or with one that denies the note or names another key.
    const std::string consultada = chave.empty() ? consulta.NFeChave() : chave;
    ret.Autorizada = StatusAutorizado(ret.Status) && StatusAutorizado(protocolo.cStat) &&
                     !base::Trim(protocolo.nProt).empty() && protocolo.chNFe == consultada &&
                     consulta.NFeChave() == consultada;
    // Its nfeProc is the document to keep: handed out only when it carries that
    // authorisation, never the bare note in its place, and only when the note
    // loaded is the one SEFAZ authorised, signed as issued.
    if (ret.Autorizada && dude.NotasFiscais().Count() > 0) {
      const std::string& xml = dude.NotasFiscais().Items(0).XMLAssinado();
      const bool mesma_nota = protocolo.digVal.empty() || DigestValueNFe(xml) == protocolo.digVal;
      if (ProtocoloAutorizado(xml) && mesma_nota && AssinaturaNFeConfere(xml)) ret.XmlAutorizado = xml;
    }
  }
  FUltimoRetorno = std::move(ret);
  return FUltimoRetorno.XmlAutorizado;
}

namespace {

// A note issued offline was signed and printed by the shop's emitter: the QR code
// the consumer holds carries that signature's digest. A loaded note whose signature
// verifies over its own infNFe goes as it was issued, validated but neither written
// again nor signed again. One whose signature does not verify was changed after it
// was issued, or damaged: signed again it would go out as another document under
// the shop's name, so it does not go. Only an unsigned note is signed, and so
// written from the model, before it goes.
void EnviarComoEmitida(TDUDeNFe& dude, const std::string& xml) {
  TNotasFiscais& notas = dude.NotasFiscais();
  if (notas.Count() == 1) {
    // What is checked is what goes: the signed text the list holds for the note,
    // which the send takes as it stands. A note the list holds unsigned would be
    // written from the model and signed; when the text given was signed, that is a
    // signed note signed again, and it does not go either.
    const std::string& assinado = notas.Items(0).XMLAssinadoAtual();
    if (!assinado.empty() || TextoAssinado(xml)) {
      // A text that only reads "<Signature" is unsigned: told as what it is, not as a
      // signature that does not verify.
      if (assinado.empty() && AssinaturaSoNoTexto(xml))
        throw base::Exception(
            "O XML traz o texto \"<Signature\" fora de uma assinatura (num comentário, por exemplo) e não está "
            "assinado; a NF-e não será assinada nem transmitida.");
      if (assinado.empty() || !AssinaturaNFeConfere(assinado))
        throw base::Exception(
            "A assinatura do XML não confere com o seu conteúdo (alterado depois da emissão ou danificado); a NF-e "
            "não será assinada de novo nem transmitida.");
      notas.Validar();
      dude.WebServices().Envia(1, true, false);
      return;
    }
  }
  dude.Enviar(1, false, true, false);
}

}  // namespace

TOstrelRetornoTransmissao TOstrelComponentsEmissorDUDe::Transmitir(const std::string& xml) {
  FUltimoRetorno = {};
  TDUDeNFe& dude = DUDe();
  TOstrelRetornoTransmissao ret;
  {
    DigestDesligado digest(dude.Configuracoes().Geral());
    dude.NotasFiscais().Clear();
    dude.NotasFiscais().LoadFromString(xml, false);
    try {
      EnviarComoEmitida(dude, xml);
    } catch (const EDUDeDFeExceptionTransporte&) {
      // SEFAZ stopped answering: a status of an earlier step (the receipt of a
      // batch whose result never came) says nothing of the note.
      throw;
    } catch (const EDUDeDFeException&) {
      // An answer of SEFAZ, even a refusal, is a result; without one the failure
      // is the caller's.
      if (dude.WebServices().Enviar().cStat() <= 0) throw;
    }
    const TNFeRecepcao& envio = dude.WebServices().Enviar();
    ret.Status = envio.cStat();
    ret.Motivo = envio.xMotivo();
    if (dude.NotasFiscais().Count() > 0) {
      NotaFiscal& nota = dude.NotasFiscais().Items(0);
      ret.Status = nota.NFe().procNFe.cStat;
      ret.Motivo = nota.NFe().procNFe.xMotivo;
      ret.Protocolo = nota.NFe().procNFe.nProt;
      ret.Autorizada = StatusAutorizado(ret.Status);
      // The nfeProc the authorisation built around the document that went, as it
      // went: written again from the model it would be another document.
      if (ret.Autorizada) ret.XmlAutorizado = nota.XMLOriginal();
    }
    if (ret.Status <= 0) {
      ret.Status = envio.cStat();
      ret.Motivo = envio.xMotivo();
    }
  }
  FUltimoRetorno = ret;
  return ret;
}

TOstrelRetornoInutilizacao TOstrelComponentsEmissorDUDe::Inutilizar(const std::string& cnpj,
                                                                    const std::string& justificativa, int ano,
                                                                    int serie, int numero_inicial,
                                                                    int numero_final) {
  FUltimoRetorno = {};
  TDUDeNFe& dude = DUDe();
  try {
    dude.WebServices().Inutiliza(cnpj, justificativa, ano, kModeloNFCe, serie, numero_inicial, numero_final);
  } catch (const EDUDeDFeException&) {
    if (dude.WebServices().Inutilizacao().cStat() <= 0) throw;
  }
  const TNFeInutilizacao& inutilizacao = dude.WebServices().Inutilizacao();
  TOstrelRetornoInutilizacao ret;
  ret.Status = inutilizacao.cStat();
  ret.Motivo = inutilizacao.xMotivo();
  ret.Protocolo = inutilizacao.Protocolo();
  ret.Xml = inutilizacao.XML_ProcInutNFe();
  ret.DataRecebimento = inutilizacao.dhRecbto();
  FUltimoRetorno.Status = ret.Status;
  FUltimoRetorno.Motivo = ret.Motivo;
  FUltimoRetorno.Protocolo = ret.Protocolo;
  return ret;
}

// A distribution's answer is the object it hands back; the kept answer is only
// emptied, so that nothing of the note consulted before outlives it.
const TRetDistDFeInt& TOstrelComponentsEmissorDUDe::ConsultarDistribuicaoDFePorNSU(const std::string& cnpj,
                                                                                   const std::string& ult_nsu) {
  FUltimoRetorno = {};
  TDUDeNFe& dude = DUDe();
  dude.DistribuicaoDFePorUltNSU(dude.Configuracoes().WebServices().UFCodigo(), cnpj, ult_nsu);
  return dude.WebServices().DistribuicaoDFe().retDistDFeInt();
}

const TRetDistDFeInt& TOstrelComponentsEmissorDUDe::ConsultarDistribuicaoDFePorChave(const std::string& cnpj,
                                                                                     const std::string& chave) {
  FUltimoRetorno = {};
  TDUDeNFe& dude = DUDe();
  dude.DistribuicaoDFePorChaveNFe(dude.Configuracoes().WebServices().UFCodigo(), cnpj, chave);
  return dude.WebServices().DistribuicaoDFe().retDistDFeInt();
}

}  // namespace app
