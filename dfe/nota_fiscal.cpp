/*
 * Keeps NF-e notes as a list, each note holding its own model (TNFe) with the texts made from it:
 * the original XML, the signed XML, the writer's alerts, validation errors and a file name. A note
 * reaches its component and settings through the owning list, so it needs the list for as long as
 * it lives. LoadFromString cuts a text into notes and reads each one into a fresh model with
 * defaults. GerarXML writes the model as the original text. Assinar writes, signs, copies the
 * signature back into the model and, for model 65, adds the QR code and writes again. Validation,
 * checking, saving, printing and mail use the signed text when there is one, and otherwise the
 * original.
 */
#include "dfe/nota_fiscal.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/texto_xml.h"
#include "dfe/webservices/webservice.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/timezone.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/gerador/leitor.h"
#include "nfe/leitura/nfe_xml_reader.h"
#include "nfe/proc/nota_do_documento.h"

namespace fs = std::filesystem;

namespace {

// Text lines as a string list gives them: each followed by CR LF.
std::string ComoTexto(const std::vector<std::string>& linhas) {
  // For example, {"a", "b"} gives "a\r\nb\r\n". An empty list gives "", which
  // ValidarRegrasdeNegocios takes as no errors.
  std::string texto;
  for (const std::string& linha : linhas) texto += linha + "\r\n";
  return texto;
}

std::string NaoSuportado(const std::string& forma) {
  return "A forma " + forma + " da NF-e não está disponível neste programa";
}

// A difference in the emission time this small is the clocks', not the note's.
constexpr double kToleranciaMinutos = 5;

// The business rules that the settings alone decide: environment, authorising state,
// layout version, and an emission time that is not in the future.
std::string ErrosDeRegraDeNegocio(const TNFe& nfe, TpcnVersaoDF versaoDF, TDUDeTipoAmbiente ambiente, int cUF,
                                  const TTimeZoneConf& fuso, const std::string& uf) {
  // Each rule that fails adds one line, so the result is empty only when all four pass.
  std::vector<std::string> erros;
  if (nfe.Ide.tpAmb != ambiente) erros.push_back("252-Rejeição: Ambiente informado diverge do Ambiente de recebimento");
  if (nfe.Ide.cUF != cUF) erros.push_back("226-Rejeição: Código da UF do Emitente diverge da UF autorizadora");
  bool ok = false;
  // Fails both when the number maps to another version and when it maps to none (ok false).
  if (pcnConversaoNFe::DblToVersaoDF(nfe.infNFe.Versao, ok) != versaoDF || !ok) {
    erros.push_back("239-Rejeição: Cabeçalho - Versão do arquivo XML não suportada");
  }
  // A zero value means the emission time was not filled in, so it is not checked.
  if (nfe.Ide.dEmi.value != 0) {
    int minutos = 0;
    // The offset written with the time wins; without one, the time zone settings give the offset
    // for that moment and UF.
    const std::string offset = nfe.Ide.dEmi.HasOffset() ? nfe.Ide.dEmi.offset : fuso.OffsetText(nfe.Ide.dEmi, uf);
    // "Z", or an offset that does not parse, counts as 0 minutes. If it parses to -180, 10:00
    // becomes 10:00 + 180/1440 days, which is 13:00 UTC.
    if (offset != "Z" && !base::TryParseUtcOffset(offset, minutos)) minutos = 0;
    const double emissaoUTC = nfe.Ide.dEmi.value - minutos / 1440.0;
    // TDateTime counts days, so 5/1440 is five minutes: an emission four minutes ahead of the
    // clock passes, and six minutes ahead gets 703.
    if (emissaoUTC > base::CurrentClock().UtcNow() + kToleranciaMinutos / 1440.0) {
      erros.push_back("703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
    }
  }
  return ComoTexto(erros);
}

}  // namespace

// ---- NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais& Collection) : FCollection(Collection), FNFe(std::make_unique<TNFe>()) {
  // Defaults come from the list's settings, so the collection must be set up before any note is
  // made.
  AplicarPadroes();
}

NotaFiscal::~NotaFiscal() = default;

TDUDeNFe& NotaFiscal::Componente() const { return FCollection.DUDeNFe(); }
TConfiguracoesNFe& NotaFiscal::Configuracoes() const { return FCollection.Configuracoes(); }
int NotaFiscal::Index() const { return FCollection.IndexOf(*this); }

// Fixed values first, then the ones the settings decide. LerXML runs this before reading, so
// fields the text has override these and fields it lacks keep them.
void NotaFiscal::AplicarPadroes() {
  const TConfiguracoesNFe& conf = Configuracoes();
  TNFe& nfe = *FNFe;
  nfe.Ide.tpNF = TTipoNFe::tnSaida;
  nfe.Ide.indPag = TpcnIndicadorPagamento::ipVista;
  nfe.Ide.verProc = "DUDeNFe";
  nfe.Emit.EnderEmit.xPais = "BRASIL";
  nfe.Emit.EnderEmit.cPais = 1058;
  nfe.Emit.EnderEmit.nro = "SEM NUMERO";
  nfe.Dest.EnderDest.xPais = "BRASIL";
  nfe.Dest.EnderDest.cPais = 1058;
  nfe.Ide.modelo = conf.Geral().ModeloDFCodigo();
  nfe.infNFe.Versao = pcnConversaoNFe::VersaoDFToDbl(conf.Geral().VersaoDF());
  nfe.Ide.tpAmb = conf.WebServices().Ambiente();
  nfe.Ide.tpEmis = conf.Geral().FormaEmissao();
  // tpImp changes only when a DANFE is linked; otherwise it keeps the model's value.
  if (const std::shared_ptr<IDUDeDANFE> danfe = Componente().DANFE()) nfe.Ide.tpImp = danfe->TipoDANFE();
}

// Copies the model's contents and the texts into this note, which keeps its own model and list.
// Copying a note onto itself does nothing.
void NotaFiscal::Assign(const NotaFiscal& origem) {
  if (&origem == this) return;
  *FNFe = *origem.FNFe;
  FXMLOriginal = origem.FXMLOriginal;
  FXMLAssinado = origem.FXMLAssinado;
  FAlertas = origem.FAlertas;
  FErroValidacao = origem.FErroValidacao;
  FErroValidacaoCompleto = origem.FErroValidacaoCompleto;
  FErroRegrasdeNegocios = origem.FErroRegrasdeNegocios;
  FNomeArq = origem.FNomeArq;
}

// The Id without its key prefix; it names the saved file and the mail attachment.
std::string NotaFiscal::NumID() const { return DUDeDFeUtil::RetirarPrefixoChave(FNFe->infNFe.ID); }
bool NotaFiscal::Confirmada() const { return TDUDeNFe::CstatConfirmada(cStat()); }
bool NotaFiscal::Processada() const { return TDUDeNFe::CstatProcessado(cStat()); }
bool NotaFiscal::Cancelada() const { return TDUDeNFe::CstatCancelada(cStat()); }

// The invariant: FXMLAssinado is empty, or it equals an original that reads as signed.
void NotaFiscal::SetXMLOriginal(const std::string& TextoXML) {
  FXMLOriginal = DUDeTextoXML::ParaUTF8(TextoXML);
  // A signed text is the signed XML as it stands, whatever prefix its Signature has:
  // taken for unsigned, it would be written again from the model and signed anew.
  if (DUDeTextoXML::Assinado(FXMLOriginal)) {
    FXMLAssinado = FXMLOriginal;
  } else {
    FXMLAssinado.clear();
  }
}

// Signs on demand: for an unsigned note, the first call writes, signs and may save a file, so it
// can throw.
const std::string& NotaFiscal::XMLAssinado() {
  if (FXMLAssinado.empty()) Assinar();
  return FXMLAssinado;
}

// The text is stored before the model is reset, so FXMLOriginal keeps the text as read, converted
// to UTF-8.
bool NotaFiscal::LerXML(const std::string& TextoXML) {
  SetXMLOriginal(TextoXML);
  // A model read twice would keep the first reading's items and groups.
  *FNFe = TNFe();
  AplicarPadroes();
  TNFeXmlReader leitor(FNFe.get());
  leitor.Arquivo = FXMLOriginal;
  leitor.LerXml();
  return true;
}

std::string NotaFiscal::GerarXML() {
  // Whatever the writer produces becomes the original. If the model carries a signature (after
  // Assinar), that text reads as signed and FXMLAssinado follows it.
  SetXMLOriginal(EscreverXML());
  return FXMLOriginal;
}

std::string NotaFiscal::EscreverXML() {
  // Kept so that an Id changed by this write can rename the file that was already chosen.
  const std::string idAnterior = FNFe->infNFe.ID;
  const TConfiguracoesNFe& conf = Configuracoes();

  TNFeXmlWriter escritor(FNFe.get());
  TNFeXmlWriterOptions& opcoes = escritor.Opcoes();
  DUDeWebService::AplicarOpcoesWriter(opcoes, conf);
  opcoes.CamposFatObrigatorios = conf.Geral().CamposFatObrigatorios();
  opcoes.ForcarGerarTagRejeicao938 = conf.Geral().ForcarGerarTagRejeicao938();
  opcoes.ForcarGerarTagRejeicao906 = conf.Geral().ForcarGerarTagRejeicao906();
  opcoes.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios();
  opcoes.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios();
  escritor.IdCSRT = conf.RespTec().IdCSRT();
  escritor.CSRT = conf.RespTec().CSRT();

  escritor.GerarXml();
  // Renames only a note that already had a name. It keeps that folder and takes the new Id; with
  // no folder, the configured path is used.
  if (!FNomeArq.empty() && FNFe->infNFe.ID != idAnterior) {
    FNomeArq = CalcularNomeArquivoCompleto("", fs::path(FNomeArq).parent_path().string());
  }
  // Each write replaces the alerts of the write before it.
  FAlertas = ComoTexto(escritor.ListaDeAlertas);
  return escritor.Document().Xml();
}

void NotaFiscal::Assinar() {
  TDUDeNFe& componente = Componente();
  TDFeSSL& ssl = componente.SSL();
  if (!ssl.AntesDeAssinar()) ssl.ValidarCNPJCertificado(FNFe->Emit.CNPJCPF);

  // What the note had, for a failure half-way.
  const std::string xmlOriginal = FXMLOriginal;
  const std::string xmlAssinado = FXMLAssinado;
  const std::string alertas = FAlertas;
  const std::string nomeArq = FNomeArq;
  const TSignature assinatura = FNFe->signature;
  const TinfNFeSupl suplemento = FNFe->infNFeSupl;
  try {
    // The text to sign is the model's; whether it reads signed does not matter, as it
    // is signed now.
    const std::string xml = DUDeTextoXML::ParaUTF8(EscreverXML());
    // The signature covers infNFe. The signed text becomes both the original and the signed text,
    // so Validar and VerificarAssinatura see it.
    const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe", "", "", "", "", "");
    FXMLAssinado = assinado;
    FXMLOriginal = assinado;

    // Grupo is the whole text, so each field read is the first match in the document. Copying it
    // into the model lets later writes put the same signature block back.
    TLeitor leitor;
    leitor.Arquivo = assinado;
    leitor.Grupo = assinado;
    FNFe->signature.URI = leitor.rAtributo("Reference URI=");
    FNFe->signature.DigestValue = leitor.rCampo(TDUDeTipoCampo::tcStr, "DigestValue").AsString();
    FNFe->signature.SignatureValue = leitor.rCampo(TDUDeTipoCampo::tcStr, "SignatureValue").AsString();
    FNFe->signature.X509Certificate = leitor.rCampo(TDUDeTipoCampo::tcStr, "X509Certificate").AsString();

    // The QR code comes from the model after its signature fields are filled; urlChave is added
    // only from version 4.
    if (FNFe->Ide.modelo == 65) {
      FNFe->infNFeSupl.qrCode = componente.GetURLQRCode(*FNFe);
      if (FNFe->infNFe.Versao >= 4) {
        FNFe->infNFeSupl.urlChave =
            componente.GetURLConsultaNFCe(FNFe->Ide.cUF, FNFe->Ide.tpAmb, FNFe->infNFe.Versao);
      }
      // The writer puts the signature block back from the model, now with infNFeSupl.
      GerarXML();
    }
  } catch (...) {
    // Puts back everything saved above and rethrows, so the texts, alerts, name, signature and
    // supplement are as before the call.
    FXMLOriginal = xmlOriginal;
    FXMLAssinado = xmlAssinado;
    FAlertas = alertas;
    FNomeArq = nomeArq;
    FNFe->signature = assinatura;
    FNFe->infNFeSupl = suplemento;
    throw;
  }

  // Saving comes after the try, so if saving fails the note stays signed.
  const TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas()) {
    // Saves under the current name, or a computed one, which throws when the Id yields no usable
    // name.
    componente.Gravar(FNomeArq.empty() ? CalcularNomeArquivoCompleto() : FNomeArq, FXMLAssinado, "", true);
  }
}

namespace {

// An empty texto always comes with an erro.
struct ElementoNFe {
  std::string texto;
  std::string erro;
};

// The NFe element of the signed (or else the original) text, with the namespace.
ElementoNFe IsolarNFe(const std::string& xml, const std::string& ns) {
  ElementoNFe elemento{DUDeDFeUtil::IsolarElementoComNamespace(xml, "NFe", ns), ""};
  if (elemento.texto.empty()) elemento.erro = "NFe não encontrada no XML";
  return elemento;
}

}  // namespace

void NotaFiscal::Validar() {
  TDUDeNFe& componente = Componente();
  const std::string& xml = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  bool okVersao = false;
  bool okModelo = false;
  const TpcnVersaoDF versao = pcnConversaoNFe::DblToVersaoDF(FNFe->infNFe.Versao, okVersao);
  const TpcnModeloDF modelo = pcnConversaoNFe::StrToModeloDF(std::to_string(FNFe->Ide.modelo), okModelo);
  // The schema depends on whether the component treats this version, model and UF as the
  // authorisation service.
  const TLayOut layout = componente.EhAutorizacao(versao, modelo, FNFe->Ide.cUF) ? TLayOut::LayNfeAutorizacao
                                                                                  : TLayOut::LayNfeRecepcao;
  // If no NFe element is found, no schema check runs and the note fails with "NFe não encontrada".
  ElementoNFe elemento = IsolarNFe(xml, componente.GetNameSpaceURI());
  bool valido = false;
  if (!elemento.texto.empty()) {
    const std::string schema = componente.GerarNomeArqSchema(layout, FNFe->infNFe.Versao);
    valido = componente.SSL().Validar(elemento.texto, schema, elemento.erro);
  }
  if (valido) return;
  // Both messages are stored: the short one gives the note number and the alerts, and the full one
  // adds the validator's error. The setting decides which one is thrown.
  FErroValidacao = "Falha na validação dos dados da nota: " + std::to_string(FNFe->Ide.nNF) + "\r\n" + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + "\r\n" + elemento.erro;
  throw EDUDeNFeException(Configuracoes().Geral().ExibirErroSchema() ? FErroValidacaoCompleto : FErroValidacao);
}

// Reports by return value, not by exception; the list gathers FErroValidacao from the notes that
// fail.
bool NotaFiscal::VerificarAssinatura() {
  TDUDeNFe& componente = Componente();
  const std::string& xml = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  ElementoNFe elemento = IsolarNFe(xml, componente.GetNameSpaceURI());
  bool valida = false;
  if (!elemento.texto.empty()) {
    valida = componente.SSL().VerificarAssinatura(elemento.texto, elemento.erro, "infNFe", "", "", "", "");
  }
  if (!valida) {
    FErroValidacao =
        "Falha na validação da assinatura da nota: " + std::to_string(FNFe->Ide.nNF) + "\r\n" + elemento.erro;
  }
  return valida;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
  const TConfiguracoesNFe& conf = Configuracoes();
  // Only settings are compared; the result is empty when every rule passes.
  FErroRegrasdeNegocios =
      ErrosDeRegraDeNegocio(*FNFe, conf.Geral().VersaoDF(), conf.WebServices().Ambiente(),
                            conf.WebServices().UFCodigo(), conf.WebServices().TimeZoneConf(), conf.WebServices().UF());
  return FErroRegrasdeNegocios.empty();
}

// ---- files

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo, std::string PathArquivo) {
  if (NomeArquivo.empty()) {
    // The Id comes from the document: only its letters and digits make the name.
    const std::string id = base::SanitizeFileNamePart(NumID());
    // For example, an Id whose prefix is removed leaves "3519…" and gives "3519…-nfe.xml". An Id
    // with no letters or digits throws.
    if (id.empty()) throw EDUDeNFeException("ID Inválido. Impossível Salvar XML");
    NomeArquivo = id + "-nfe.xml";
  }
  // A name that already has a folder is returned as it is, and PathArquivo is ignored.
  if (fs::path(NomeArquivo).has_parent_path()) return NomeArquivo;
  if (PathArquivo.empty()) {
    TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
    // The folder is dated by the emission time or by now, as the settings say.
    const base::TDateTime data = arquivos.EmissaoPathNFe() ? FNFe->Ide.dEmi.value : base::Now();
    PathArquivo = arquivos.GetPathNFe(data, FNFe->Emit.CNPJCPF, FNFe->Emit.IE, FNFe->Ide.modelo);
  }
  return (fs::path(PathArquivo) / NomeArquivo).string();
}

bool NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // Writes the model only when there is no text yet; otherwise the existing text, signed or not,
  // is saved.
  if (FXMLOriginal.empty()) GerarXML();
  // The name is recorded before writing, so it changes even if the write fails.
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return Componente().Gravar(FNomeArq, FXMLOriginal, "", true);
}

bool NotaFiscal::GravarTXT(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // Takes the XML's name and folder with a .txt extension, creates the folders and writes the file
  // atomically.
  fs::path nome(CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo));
  nome.replace_extension(".txt");
  FNomeArq = nome.string();
  if (nome.has_parent_path()) fs::create_directories(nome.parent_path());
  base::WriteFileAtomic(nome, GerarTXT());
  return true;
}

bool NotaFiscal::GravarStream(std::ostream& Stream) {
  if (FXMLOriginal.empty()) GerarXML();
  Stream << FXMLOriginal;
  return true;
}

// ---- printing and mail

namespace {

std::shared_ptr<IDUDeDANFE> DANFEDaNota(TDUDeNFe& componente) {
  std::shared_ptr<IDUDeDANFE> danfe = componente.DANFE();
  // The message names the model the component handles.
  if (!danfe) throw EDUDeNFeException("Componente DA" + componente.GetNomeModeloDFe() + " não associado.");
  return danfe;
}

// The reports that number the notes from 1.
void InformarPosicao(IDUDeDANFE& danfe, int indice) {
  const std::string classe = danfe.NomeClasse();
  // These two report classes count from 1, the others from 0: the second note (index 1) is given 2
  // or 1.
  danfe.SetIndiceNota(classe == "TDUDeNFeDANFCEFR" || classe == "TDUDeNFeDANFEFR" ? indice + 1 : indice);
}

}  // namespace

// No position is given here, unlike the PDF calls.
void NotaFiscal::Imprimir() { DANFEDaNota(Componente())->ImprimirDANFE(FNFe.get()); }

void NotaFiscal::ImprimirPDF() {
  const std::shared_ptr<IDUDeDANFE> danfe = DANFEDaNota(Componente());
  InformarPosicao(*danfe, Index());
  danfe->ImprimirDANFEPDF(FNFe.get());
}

void NotaFiscal::ImprimirPDF(std::ostream& Stream) {
  const std::shared_ptr<IDUDeDANFE> danfe = DANFEDaNota(Componente());
  InformarPosicao(*danfe, Index());
  danfe->ImprimirDANFEPDF(Stream, FNFe.get());
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                             bool EnviaPDF, const std::vector<std::string>& sCC,
                             const std::vector<std::string>& Anexos, const std::vector<std::string>& sReplyTo,
                             bool ManterPDFSalvo, const std::vector<std::string>& sBCC) {
  // The XML goes as a stream, written from the model if there is no text yet; the PDF is a file
  // from ImprimirPDF.
  TDUDeNFe& componente = Componente();
  if (!componente.MAIL()) throw EDUDeNFeException("Componente DUDeMail não associado");
  std::stringstream xml;
  GravarStream(xml);
  std::vector<std::string> anexos = Anexos;
  std::string pdf;
  if (EnviaPDF) {
    ImprimirPDF();
    pdf = DANFEDaNota(componente)->ArquivoPDF();
    anexos.push_back(pdf);
  }
  // The PDF made for this mail goes with it, sent or not, unless the caller keeps it.
  const base::ScopeExit apagar([&] {
    std::error_code ec;
    if (!pdf.empty() && !ManterPDFSalvo) fs::remove(pdf, ec);
  });
  componente.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml,
                         base::SanitizeFileNamePart(NumID()) + "-nfe.xml", sReplyTo, sBCC);
}

// The INI and JSON forms always throw.
bool NotaFiscal::LerArqIni(const std::string& /*TextoIni*/) { throw EDUDeNFeException(NaoSuportado("INI")); }
std::string NotaFiscal::GerarNFeIni() { throw EDUDeNFeException(NaoSuportado("INI")); }
bool NotaFiscal::LerJSON(const std::string& /*TextoJSON*/) { throw EDUDeNFeException(NaoSuportado("JSON")); }
std::string NotaFiscal::GerarJSON() { throw EDUDeNFeException(NaoSuportado("JSON")); }

// ---- TNotasFiscais

namespace {

TDUDeNFe& ComponenteNFe(TDUDeDFe* Dono) {
  // Any owner that is not a TDUDeNFe makes the list's construction throw.
  auto* nfe = dynamic_cast<TDUDeNFe*>(Dono);
  if (!nfe) throw EDUDeNFeException("AOwner deve ser do tipo TDUDeNFe");
  return *nfe;
}

}  // namespace

TNotasFiscais::TNotasFiscais(TDUDeDFe* Dono) : FDUDeNFe(ComponenteNFe(Dono)) {}
TNotasFiscais::~TNotasFiscais() = default;

TConfiguracoesNFe& TNotasFiscais::Configuracoes() const { return FDUDeNFe.Configuracoes(); }

// Notes are held by unique_ptr, so their addresses stay fixed when others are inserted or erased,
// which IndexOf relies on.
NotaFiscal& TNotasFiscais::Add() { return *FItens.emplace_back(std::make_unique<NotaFiscal>(*this)); }

NotaFiscal& TNotasFiscais::Insert(int Index) {
  // Index equal to Count is allowed and appends the note.
  if (Index < 0 || Index > Count()) throw base::EArgumentOutOfRangeException();
  return **FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw base::EArgumentOutOfRangeException();
  return *FItens[static_cast<std::size_t>(Index)];
}

// Copies into the note already there, which keeps its place and its list.
void TNotasFiscais::SetItems(int Index, const NotaFiscal& Value) { Items(Index).Assign(Value); }

// Matches by address: a copy of a note, or a note from another list, gives -1.
int TNotasFiscais::IndexOf(const NotaFiscal& nota) const {
  for (std::size_t i = 0; i < FItens.size(); ++i) {
    if (FItens[i].get() == &nota) return static_cast<int>(i);
  }
  return -1;
}

void TNotasFiscais::Clear() { FItens.clear(); }

bool TNotasFiscais::LoadFromString(const std::string& TextoXML, bool RegerarXML) {
  // The documents are cut out of the text read as its byte-order mark or declaration
  // says, whose own declaration goes: each one gets the UTF-8 declaration when read.
  // They are found as the rule of whose note a document is reads the text, as a parser
  // does, so that a text the rule reads as one note's gives this list that note: the
  // NFe elements (not markup written in a comment, an instruction or a CDATA section),
  // each with the nfeProc or procNFe it stands in.
  const std::string texto = DUDeTextoXML::SemDeclaracao(DUDeTextoXML::ParaUTF8(TextoXML));
  // Each part is a byte range [Inicio, Fim) of texto.
  const pcnProcNFe::TNotasDoTexto documentos = pcnProcNFe::NotasDoTexto(texto);
  if (!documentos.Erro.empty()) throw EDUDeNFeException("O XML das notas não pôde ser lido: " + documentos.Erro);

  // A text read in part gives no note: a note half read would be signed and sent
  // from a model without its content.
  const std::size_t antes = FItens.size();
  try {
    for (const pcnProcNFe::TNotasDoTexto::TTrecho& trecho : documentos.Trechos) {
      NotaFiscal& nota = Add();
      // Only base::Exception is turned into this message; anything else propagates as it is.
      // Either way the outer catch removes the new notes.
      try {
        nota.LerXML(texto.substr(trecho.Inicio, trecho.Fim - trecho.Inicio));
      } catch (const base::Exception& e) {
        throw EDUDeNFeException("O XML da nota não pôde ser lido: " + std::string(e.what()));
      }
      // Replaces the text as read with one written from the model.
      if (RegerarXML) nota.GerarXML();
    }
  } catch (...) {
    // Removes only the notes added by this call; notes already in the list stay.
    FItens.erase(FItens.begin() + static_cast<std::ptrdiff_t>(antes), FItens.end());
    throw;
  }
  // True whenever the list holds any note, so a text with no notes still returns true if the list
  // already had notes.
  return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool RegerarXML) {
  // Only the notes this call adds get the file's path as their name.
  const int antes = Count();
  if (!LoadFromString(base::ReadFileBytes(CaminhoArquivo), RegerarXML)) return false;
  for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return true;
}

bool TNotasFiscais::LoadFromStream(std::istream& Stream, bool RegerarXML) {
  // Clears any eof or fail state, then reads the whole stream from its start, wherever it stood.
  Stream.clear();
  Stream.seekg(0);
  std::ostringstream texto;
  texto << Stream.rdbuf();
  return LoadFromString(texto.str(), RegerarXML);
}

bool TNotasFiscais::LoadFromIni(const std::string& /*TextoIni*/) { throw EDUDeNFeException(NaoSuportado("INI")); }
bool TNotasFiscais::LoadFromJSON(const std::string& /*TextoJSON*/) {
  throw EDUDeNFeException(NaoSuportado("JSON"));
}

// Only the first note counts; with no notes the result is "".
std::string TNotasFiscais::GerarIni() { return Count() == 0 ? "" : Items(0).GerarNFeIni(); }
std::string TNotasFiscais::GerarJSON() { return Count() == 0 ? "" : Items(0).GerarJSON(); }

void TNotasFiscais::Assinar() {
  // Stops at the first note that throws; the notes before it stay signed.
  for (const auto& nota : FItens) nota->Assinar();
}

void TNotasFiscais::Validar() {
  for (const auto& nota : FItens) nota->Validar();
}

void TNotasFiscais::GerarNFe() {
  for (const auto& nota : FItens) nota->GerarXML();
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
  Erros.clear();
  if (FItens.empty()) {
    // An empty list fails with a message instead of passing.
    Erros = "Nenhuma " + FDUDeNFe.GetNomeModeloDFe() + " carregada";
    return false;
  }
  bool resultado = true;
  for (const auto& nota : FItens) {
    if (!nota->VerificarAssinatura()) {
      resultado = false;
      Erros += nota->ErroValidacao() + "\r\n";
    }
  }
  return resultado;
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  bool resultado = true;
  for (const auto& nota : FItens) {
    if (nota->ValidarRegrasdeNegocios()) continue;
    resultado = false;
    // A message already gathered is not added again: two notes with the wrong environment give one
    // entry.
    if (Erros.find(nota->ErroRegrasdeNegocios()) == std::string::npos) Erros += nota->ErroRegrasdeNegocios() + "\r\n";
  }
  return resultado;
}

bool TNotasFiscais::GravarXML(const std::string& CaminhoArquivo) {
  const fs::path caminho(CaminhoArquivo);
  const std::string nome = caminho.filename().string();
  // A path that ends in a file name takes one note. Without a file name, each note gets its
  // Id-based name in that folder, or in the configured folder when the path is empty.
  if (!nome.empty() && Count() > 1) {
    // Each note would replace the one before it, leaving only the last.
    FDUDeNFe.GerarException("Não é possível gravar " + std::to_string(Count()) + " notas em um único arquivo: " +
                            CaminhoArquivo);
    return false;
  }
  for (const auto& nota : FItens) {
    // Stops at the first note that fails; notes already saved stay.
    if (!nota->GravarXML(nome, caminho.parent_path().string())) return false;
  }
  return true;
}

bool TNotasFiscais::GravarTXT(const std::string& CaminhoArquivo) {
  if (FItens.empty()) return false;
  // For example, two notes give "NOTA FISCAL|2", then every non-blank line of each note's text,
  // with CR removed and CR LF added back.
  std::string texto = "NOTA FISCAL|" + std::to_string(Count()) + "\r\n";
  for (const auto& nota : FItens) {
    for (const std::string& linha : base::Split(base::ReplaceAll(nota->GerarTXT(), "\r", ""), '\n')) {
      if (!linha.empty()) texto += linha + "\r\n";
    }
  }
  const fs::path arquivo =
      CaminhoArquivo.empty() ? fs::path(Configuracoes().Arquivos().PathSalvar()) / "NFe.TXT" : fs::path(CaminhoArquivo);
  if (arquivo.has_parent_path()) fs::create_directories(arquivo.parent_path());
  base::WriteFileAtomic(arquivo, texto);
  return true;
}

namespace {

std::shared_ptr<IDUDeDANFE> DANFEDaLista(TDUDeNFe& componente) {
  std::shared_ptr<IDUDeDANFE> danfe = componente.DANFE();
  if (!danfe) throw EDUDeNFeException("Componente DANFE não associado.");
  return danfe;
}

}  // namespace

// These calls pass no note (nullptr) to the report.
void TNotasFiscais::Imprimir() { DANFEDaLista(FDUDeNFe)->ImprimirDANFE(nullptr); }
void TNotasFiscais::ImprimirCancelado() { DANFEDaLista(FDUDeNFe)->ImprimirDANFECancelado(nullptr); }
void TNotasFiscais::ImprimirResumido() { DANFEDaLista(FDUDeNFe)->ImprimirDANFEResumido(nullptr); }
void TNotasFiscais::ImprimirPDF() { DANFEDaLista(FDUDeNFe)->ImprimirDANFEPDF(nullptr); }
void TNotasFiscais::ImprimirPDF(std::ostream& Stream) { DANFEDaLista(FDUDeNFe)->ImprimirDANFEPDF(Stream, nullptr); }
void TNotasFiscais::ImprimirResumidoPDF() { DANFEDaLista(FDUDeNFe)->ImprimirDANFEResumidoPDF(nullptr); }
void TNotasFiscais::ImprimirResumidoPDF(std::ostream& Stream) {
  DANFEDaLista(FDUDeNFe)->ImprimirDANFEResumidoPDF(Stream, nullptr);
}
