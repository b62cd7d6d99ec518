/*
 * Builds the distDFeInt query and reads its answer. GerarXML picks one query form from the fields
 * that are set: a single NSU, a key, or the next page after ultNSU. LerXml checks the header and
 * the two NSUs, then for each docZip decodes the Base64, decompresses it under a shared page
 * budget, parses it and dispatches on its root element to the summary, processed-document or event
 * readers. GerarNomeArquivo and GerarPathDistribuicao then name each item's file through the
 * owner, and LerXMLFromFile saves the items when the owner asks for it. A docZip that fails
 * becomes an item holding only its identifiers and the error.
 */
#include "dfe/messages/distribuicao.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xml/xml_document.h"

using namespace DFeLeitura;

namespace {

std::string Campo(std::string_view nome, std::string_view valor) {
  // Only the value is XML-encoded; the element names come from this file and from the constructor.
  return "<" + std::string(nome) + ">" + base::XmlEncode(valor) + "</" + std::string(nome) + ">";
}

// An NSU as the schema wants it: at least fifteen digits; text that is not an
// integer is sent as zero.
std::string NSUFormatado(std::string_view texto) {
  // For example "123" becomes "000000000000123", and " 42 " is trimmed first, so it gives thirteen
  // zeros followed by 42.
  return base::IntToStrZero(base::StrToInt64Def(base::Trim(texto), 0), 15);
}

// ultNSU and maxNSU drive the next query: anything but a plain NSU must not pass for
// one (read as 0 it would restart the distribution from the beginning).
bool NSUValido(std::string_view texto) { return texto.size() <= 15 && base::IsAllDigits(texto); }

TDUDeTipoEvento TipoEvento(std::string_view codigo, std::string_view tipo_dfe) {
  bool ok = false;
  // The success flag is discarded, so an unknown code yields whatever the converter returns for
  // it.
  return pcnConversao::StrToTpEventoDFe(codigo, ok, tipo_dfe);
}

TTipoNFe TipoNF(std::string_view codigo) {
  bool ok = false;
  return pcnConversao::StrToTpNF(codigo, ok);
}

void ConferirNotaDoDocumento(std::string_view documento, std::string_view nome, const std::string& chave) {
  // A processed note is handed over, and saved, as the text that came: it must be the
  // note of the key it was summarised as, by the rule every path that takes a note's
  // text follows. The summary reads elements; the rule also reads what a reader of
  // the characters would take (another note's protocol or key in a comment, a
  // processing instruction or a CDATA section).
  const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(documento);
  if (lida.DaNota(chave)) return;
  throw EDUDeDFeException("Documento " + std::string(nome) + " da chave " +
                          (chave.empty() ? std::string("(não identificada)") : chave) +
                          " que não é só a NF-e dessa chave (" + lida.Descricao() + "): nomeia outro documento.");
}

}  // namespace

// ---- request ------------------------------------------------------------------

TDistDFeInt::TDistDFeInt(std::string_view Versao, std::string_view NameSpace, std::string_view tagGrupoMsg,
                         std::string_view tagconsChDFe, std::string_view tagchDFe, bool GerarcUFAutor)
    : FpVersao(Versao),
      FpNameSpace(NameSpace),
      FptagGrupoMsg(tagGrupoMsg),
      FptagconsChDFe(tagconsChDFe),
      FptagchDFe(tagchDFe),
      FpGerarcUFAutor(GerarcUFAutor) {}

std::string TDistDFeInt::GerarXML() const {
  // Punctuation is dropped first: "123.456.789-09" becomes "12345678909", eleven characters, which
  // is sent as a CPF.
  const std::string documento = base::SomenteLetrasNumeros(base::Trim(CNPJCPF));
  std::string interessado;
  // With no document at all, an empty CPF element is still sent.
  if (documento.empty())
    interessado = Campo("CPF", "");
  else if (documento.size() <= 11)
    interessado = Campo("CPF", base::PadLeft(documento, 11, '0'));
  else
    interessado = Campo("CNPJ", base::PadLeft(documento, 14, '0'));  // a longer one is cut to 14

  std::string consulta;
  // The query forms exclude each other and are tried in this order: a set NSU wins over a key, and
  // either one wins over the ultNSU page.
  if (!NSU.empty())
    consulta = "<consNSU><NSU>" + NSUFormatado(NSU) + "</NSU></consNSU>";
  else if (!Chave.empty())
    consulta = "<" + FptagconsChDFe + ">" + Campo(FptagchDFe, Chave) + "</" + FptagconsChDFe + ">";
  else
    consulta = "<distNSU><ultNSU>" + NSUFormatado(ultNSU) + "</ultNSU></distNSU>";

  std::string xml = "<distDFeInt";
  if (!FpNameSpace.empty()) xml += " " + FpNameSpace;
  xml += " versao=\"" + base::XmlEncode(FpVersao) + "\">" + Campo("tpAmb", pcnConversao::TpAmbToStr(tpAmb));
  // cUFAutor goes out only when the constructor asked for it and a state code above zero is set.
  if (FpGerarcUFAutor && cUFAutor > 0) xml += Campo("cUFAutor", std::to_string(cUFAutor));
  xml += interessado + consulta + "</distDFeInt>";
  // When the constructor gives a message-group tag, the request is wrapped in it; an empty tag
  // sends the request bare.
  if (FptagGrupoMsg.empty()) return xml;
  return "<" + FptagGrupoMsg + ">" + xml + "</" + FptagGrupoMsg + ">";
}

std::string TDistDFeInt::ObterNomeArquivo() const {
  // Named by the local time of the call, to the second.
  return base::FormatDateTime("yyyymmddhhnnss", base::Now()) + "-con-dist-dfe.xml";
}

// ---- answer -------------------------------------------------------------------

TRetDistDFeInt::TRetDistDFeInt(IDistribuicaoDFeOwner* Dono, std::string_view tpDFe)
    : FOwner(Dono), FptpDFe(tpDFe) {}

void TRetDistDFeInt::CarregarArquivo(const std::filesystem::path& CaminhoArquivo) {
  std::error_code erro;
  // The error_code overload keeps the check itself from throwing; a failed check, or a path that
  // is not a regular file, is reported as a missing file.
  if (!std::filesystem::is_regular_file(CaminhoArquivo, erro))
    throw EDUDeDFeException(base::Format("Arquivo: %s não encontrado.", {CaminhoArquivo.string()}));
  XmlRetorno = base::ReadFileBytes(CaminhoArquivo);
}

bool TRetDistDFeInt::LerXMLFromFile(const std::filesystem::path& CaminhoArquivo, std::string_view tpDFe) {
  FptpDFe = tpDFe;
  CarregarArquivo(CaminhoArquivo);
  const bool lido = LerXml();
  // Files are saved only when the read succeeded, an owner exists and the owner asks for saving;
  // items without XML or without a name are skipped.
  if (!lido || !FOwner || !FOwner->SalvarArquivos()) return lido;
  for (const auto& item : docZip) {
    if (!item->XML.empty() && !item->NomeArq.empty()) FOwner->Gravar(item->NomeArq, item->XML, "", true);
  }
  return lido;
}

bool TRetDistDFeInt::LerXml() {
  // The whole answer is XML only when no document is: a page is tens of megabytes.
  XML.clear();
  const bool lido = LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz) {
    LerCabecalho(raiz, raiz, TLeituraAmbiente::Leniente);
    dhResp = DataHora(raiz, "dhResp");
    const std::string ultimo = Texto(raiz, "ultNSU");
    const std::string maximo = Texto(raiz, "maxNSU");
    // The answer is rejected before ultNSU and maxNSU are assigned, so the previous values stay
    // for the next query.
    if (!NSUValido(ultimo) || !NSUValido(maximo)) return false;
    ultNSU = ultimo;
    maxNSU = maximo;

    if (const TDUDeXmlNode* lote = Filho(raiz, "loteDistDFeInt")) {
      // docZip is cleared only when the answer carries a lot; an answer without one keeps the
      // items already there.
      docZip.Clear();
      // restante is the page budget: each document may unpack to at most the smaller of the
      // document cap and what is left. LerItem returns the size it decompressed, which never
      // exceeds the limit it was given, so the subtraction cannot go below zero; with a budget of
      // 10 MB, a first document of 4 MB caps the next one at 6 MB.
      std::size_t restante = TamanhoMaximoPagina;
      for (TDUDeXmlNode* zip : Filhos(lote, "docZip")) {
        TdocZipCollectionItem* item = docZip.New();
        try {
          // A failed document subtracts nothing, since the exception leaves before the
          // subtraction.
          restante -= LerItem(zip, *item, std::min(TamanhoMaximoDocumento, restante));
        } catch (const std::exception& e) {
          // This document only is lost; the item says so and keeps what identifies it.
          TdocZipCollectionItem ilegivel;
          // NSU, schema, SchemaTexto and InfZip are set at the start of LerItem, before anything
          // that can throw, so they are there to keep.
          ilegivel.NSU = item->NSU;
          ilegivel.schema = item->schema;
          ilegivel.SchemaTexto = item->SchemaTexto;
          ilegivel.InfZip = item->InfZip;
          ilegivel.Erro = e.what();
          if (ilegivel.Erro.empty()) ilegivel.Erro = "Documento ilegível.";
          *item = std::move(ilegivel);
        }
        // The page's document is the reader's own: the text of a docZip, once taken
        // (InfZip), is given back, so the page's Base64 is not held twice.
        while (zip->Childrens().Count() > 0) zip->Childrens().Remove(zip->Childrens()[0]);
      }
    }
    return true;
  });
  // When no document was read, XML falls back to the whole answer; otherwise it holds the last
  // document decompressed.
  if (XML.empty()) XML = XmlRetorno;
  return lido;
}

std::size_t TRetDistDFeInt::LerItem(const TDUDeXmlNode* zip, TdocZipCollectionItem& item, std::size_t limite) {
  // The identifiers are taken first, so a failure later in the read still leaves the document
  // identified.
  item.NSU = Atributo(zip, "NSU");
  item.SchemaTexto = Atributo(zip, "schema");
  item.schema = pcnConversao::StrToSchemaDFe(item.SchemaTexto);
  item.InfZip = std::string(base::TrimmedView(zip->Content()));
  // The Base64 text is trimmed before decoding, and limite caps the decompressed size.
  const std::string documento = DFeCompactacao::Descompactar(base::DecodeBase64(item.InfZip), limite);
  TDUDeXmlDocument xml;
  // Parsing is capped at kNosMaximosDoDocumento nodes.
  Carregar(xml, documento, kNosMaximosDoDocumento);
  XML = documento;

  const TDUDeXmlNode* raiz = xml.Root();
  const std::string nome = raiz->LocalName();
  const std::string k = base::LowerCase(FptpDFe);
  // The root name picks the reader; with tpDFe "NFe", "resNFe" is a summary, "resEvento" an event
  // summary, "nfeProc", "nfeOSProc" or "nfeSimpProc" (or "GTVeProc" for any type) a processed
  // document, and "procEventoNFe" a processed event. Any other root leaves item.XML empty and
  // fills nothing.
  if (nome == "res" + FptpDFe) {
    item.XML = ComDeclaracao(documento);
    LerResumoDFe(raiz, item.resDFe);
  } else if (nome == "resEvento") {
    item.XML = ComDeclaracao(documento);
    LerResumoEvento(raiz, item.resEvento);
  } else if (nome == k + "Proc" || nome == k + "OSProc" || nome == k + "SimpProc" || nome == "GTVeProc") {
    item.XML = ComDeclaracao(documento);
    LerDocumento(raiz, item.resDFe);
    if (FptpDFe == "NFe") ConferirNotaDoDocumento(documento, nome, item.resDFe.chDFe);
  } else if (nome == "procEvento" + FptpDFe) {
    // The event's XML is kept only when it holds an evento element; its returns are read either
    // way.
    if (Filho(raiz, "evento") || Filho(raiz, "evento" + FptpDFe)) item.XML = ComDeclaracao(documento);
    TPartesGuardadas partes(documento.size());
    LerEvento(raiz, item.procEvento, partes);
  }

  // The file name follows the schema attribute, not the root element that was just read.
  const std::string arquivo = GerarNomeArquivo(item);
  // A schema without a file name gives the item no NomeArq, and LerXMLFromFile then skips it.
  if (arquivo.empty()) return documento.size();
  const std::string pasta = GerarPathDistribuicao(item);
  item.NomeArq = pasta.empty() ? arquivo : (std::filesystem::path(pasta) / arquivo).string();
  return documento.size();
}

void TRetDistDFeInt::LerResumoDFe(const TDUDeXmlNode* raiz, TresDFe& res) const {
  bool ok = false;
  res.chDFe = Texto(raiz, "ch" + FptpDFe);
  res.CNPJCPF = CNPJCPF(raiz);
  res.xNome = Texto(raiz, "xNome");
  res.IE = Texto(raiz, "IE");
  res.dhEmi = DataHora(raiz, "dhEmi");
  res.tpNF = TipoNF(Texto(raiz, "tpNF"));
  res.vNF = Moeda(raiz, "vNF");
  res.digVal = Texto(raiz, "digVal");
  res.dhRecbto = DataHora(raiz, "dhRecbto");
  res.nProt = Texto(raiz, "nProt");
  // The conversion's success flag is discarded.
  res.cSitDFe = pcnConversao::StrToSituacaoDFe(Texto(raiz, "cSit" + FptpDFe), ok);
}

void TRetDistDFeInt::LerResumoEvento(const TDUDeXmlNode* raiz, TresEvento& res) const {
  res.chDFe = Texto(raiz, "ch" + FptpDFe);
  res.CNPJCPF = CNPJCPF(raiz);
  res.cOrgao = Inteiro(raiz, "cOrgao");
  res.dhEvento = DataHora(raiz, "dhEvento");
  res.tpEvento = TipoEvento(Texto(raiz, "tpEvento"), FptpDFe);
  res.nSeqEvento = Inteiro(raiz, "nSeqEvento");
  res.xEvento = Texto(raiz, "xEvento");
  res.dhRecbto = DataHora(raiz, "dhRecbto");
  res.nProt = Texto(raiz, "nProt");
}

void TRetDistDFeInt::LerDocumento(const TDUDeXmlNode* raiz, TresDFe& res) const {
  const bool cte = FptpDFe == "CTe";
  const TDUDeXmlNode* documento = nullptr;
  if (cte) {
    // A CT-e processed document may hold any of the three kinds; the first one present is read.
    for (const char* nome : {"CTe", "CTeOS", "CTeSimp"})
      if (!documento) documento = Filho(raiz, nome);
  } else {
    documento = Filho(raiz, FptpDFe);
  }
  const TDUDeXmlNode* grupo = Filho(documento, cte ? std::string("infCte") : "inf" + FptpDFe);
  if (documento && grupo) {
    const std::string id = Atributo(grupo, "Id");
    // The key is the last 44 characters of Id, so the prefix is dropped: "NFe" followed by 44
    // digits gives the 44 digits.
    res.chDFe = id.size() > 44 ? id.substr(id.size() - 44) : id;
    const TDUDeXmlNode* ide = Filho(grupo, "ide");
    res.dhEmi = DataHora(ide, "dhEmi");
    // A document that carries only the date dEmi falls back to it when dhEmi reads as zero.
    if (res.dhEmi == 0) res.dhEmi = Data(ide, "dEmi");
    res.tpNF = TipoNF(Texto(ide, "tpNF"));
    const TDUDeXmlNode* emit = Filho(grupo, "emit");
    res.CNPJCPF = CNPJCPF(emit);
    res.xNome = Texto(emit, "xNome");
    res.IE = Texto(emit, "IE");
    if (const TDUDeXmlNode* total = Filho(grupo, "total")) res.vNF = Moeda(Filho(total, "ICMSTot"), "vNF");
    // When both groups are present, the CT-e service value overrides the note total.
    if (const TDUDeXmlNode* prestacao = Filho(grupo, "vPrest")) res.vNF = Moeda(prestacao, "vTPrest");
  }
  // The summary takes the first protocol's first fields: a document whose protocol
  // is not one infProt naming this document alone would be read as authorised by a
  // protocol of another, or of two. It is not read.
  const std::vector<TDUDeXmlNode*> protocolos = Filhos(raiz, "prot" + FptpDFe);
  if (!protocolos.empty()) {
    const std::string tag_chave = "ch" + FptpDFe;
    const TDUDeXmlNode* unico =
        protocolos.size() == 1 ? pcnProcNFe::GrupoUnico(protocolos.front(), "infProt", {tag_chave}) : nullptr;
    // When any protocol element is present, there must be exactly one, with a single infProt
    // naming a single key equal to the document's; otherwise the whole item fails, and LerXml
    // turns it into an unreadable item.
    if (!unico || res.chDFe.empty() || Texto(unico, tag_chave) != res.chDFe) {
      throw EDUDeDFeException("Documento " + raiz->LocalName() + " da chave " +
                              (res.chDFe.empty() ? std::string("(não identificada)") : res.chDFe) +
                              " com protocolo que não é um só infProt com uma só " + tag_chave +
                              ", a do documento: nomeia outro documento.");
    }
  }
  if (const TDUDeXmlNode* inf = Filho(Filho(raiz, "prot" + FptpDFe), "infProt")) {
    res.digVal = Texto(inf, "digVal");
    res.dhRecbto = DataHora(inf, "dhRecbto");
    res.nProt = Texto(inf, "nProt");
    // Only these four statuses set the situation; any other leaves cSitDFe as it was.
    switch (Inteiro(inf, "cStat")) {
      case 100: res.cSitDFe = TSituacaoDFe::snAutorizado; break;
      case 101: res.cSitDFe = TSituacaoDFe::snCancelado; break;
      case 110: res.cSitDFe = TSituacaoDFe::snDenegado; break;
      case 132: res.cSitDFe = TSituacaoDFe::snEncerrado; break;
      default: break;
    }
  }
}

bool TRetDistDFeInt::LerEvento(const TDUDeXmlNode* raiz, TprocEvento& proc, TPartesGuardadas& partes) const {
  const TDUDeXmlNode* evento = Filho(raiz, "evento");
  if (!evento) evento = Filho(raiz, "evento" + FptpDFe);
  // Without an evento element nothing is read and false is returned; LerItem does not look at this
  // result.
  if (!evento) return false;
  const TDUDeXmlNode* inf = Filho(evento, "infEvento");
  proc.Id = Atributo(inf, "Id");
  proc.tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
  proc.CNPJ = CNPJCPF(inf);
  proc.chDFe = Texto(inf, "ch" + FptpDFe);
  proc.dhEvento = DataHora(inf, "dhEvento");
  proc.tpEvento = TipoEvento(Texto(inf, "tpEvento"), FptpDFe);
  proc.nSeqEvento = Inteiro(inf, "nSeqEvento");
  proc.verEvento = Texto(inf, "verEvento");

  if (const TDUDeXmlNode* det = Filho(inf, "detEvento")) {
    TprocEvento_DetEvento& d = proc.detEvento;
    d.versao = Atributo(det, "versao");
    d.nProt = Texto(det, "nProt");
    d.xJust = Texto(det, "xJust");
    d.xCorrecao = Texto(det, "xCorrecao");
    d.descEvento = Texto(det, "descEvento");
    d.tpAutor = Inteiro(det, "tpAutor");
    d.verAplic = Texto(det, "verAplic");
    if (const TDUDeXmlNode* cte = Filho(det, "CTe")) {
      bool ok = false;
      d.CTe.chCTe = Texto(cte, "chCTe");
      d.CTe.modal = pcnConversao::StrToModal(Texto(cte, "modal"), ok);
      d.CTe.dhEmi = DataHora(cte, "dhEmi");
      d.CTe.nProt = Texto(cte, "nProt");
      d.CTe.dhRecbto = DataHora(cte, "dhRecbto");
    }
    if (const TDUDeXmlNode* emit = Filho(det, "emit")) {
      d.emit.CNPJ = Texto(emit, "CNPJ");
      d.emit.IE = Texto(emit, "IE");
      d.emit.xNome = Texto(emit, "xNome");
    }
    // Cleared first, so a reused item keeps no earlier entries.
    d.itensAverbados.Clear();
    for (const TDUDeXmlNode* averbado : Filhos(det, "itensAverbados")) {
      TitensAverbadosCollectionItem* item = d.itensAverbados.New();
      item->dhEmbarque = DataHora(averbado, "dhEmbarque");
      item->dhAverbacao = DataHora(averbado, "dhAverbacao");
      item->nDue = Texto(averbado, "nDue");
      item->nItem = Inteiro(averbado, "nItem");
      item->nItemDue = Inteiro(averbado, "nItemDue");
      item->qItem = Decimal(averbado, "qItem");
      item->motAlteracao = Inteiro(averbado, "motAlteracao");
    }
  }

  // Both spellings of the return element are read into the same RetinfEvento, the plain one first.
  for (const std::string& nome : {std::string("retEvento"), "retEvento" + FptpDFe}) {
    const TDUDeXmlNode* ret = Filho(Filho(raiz, nome), "infEvento");
    if (ret) LerRetInfEvento(ret, proc.RetinfEvento, partes, FptpDFe);
  }
  return true;
}

std::string TRetDistDFeInt::GerarNomeArquivo(const TdocZipCollectionItem& Item) const {
  using enum TSchemaDFe;
  const std::string chave = ParteNomeArquivo(Item.resDFe.chDFe);
  // Processed events are named by their Id without the key prefix, filtered to a file-name part.
  const std::string evento = ParteNomeArquivo(DUDeDFeUtil::RetirarPrefixoChave(Item.procEvento.Id));
  switch (Item.schema) {
    case schresNFe:
      return chave + "-resNFe.xml";
    case schresEvento:
      // Event summaries are named by the event code, the raw key and nSeqEvento in two digits,
      // keeping digits only; nSeqEvento 1 becomes "01".
      return base::SomenteNumeros(pcnConversao::TpEventoToStr(Item.resEvento.tpEvento) + Item.resEvento.chDFe +
                                  base::IntToStrZero(Item.resEvento.nSeqEvento, 2)) +
             "-resEventoNFe.xml";
    case schprocNFe:
      return chave + "-nfe.xml";
    case schprocEventoNFe:
      return evento + "-procEventoNFe.xml";
    case schprocCTe:
    case schprocCTeOS:
    case schprocGTVe:
    case schprocCTeSimp:
      // Every CT-e family schema, GTV-e included, shares the "-cte.xml" suffix.
      return chave + "-cte.xml";
    case schprocEventoCTe:
      return evento + "-procEventoCTe.xml";
    case schprocMDFe:
      return chave + "-mdfe.xml";
    case schprocEventoMDFe:
      return evento + "-procEventoMDFe.xml";
    default:
      return {};
  }
}

std::string TRetDistDFeInt::GerarPathDistribuicao(const TdocZipCollectionItem& Item) const {
  using enum TSchemaDFe;
  switch (Item.schema) {
    case schresEvento:
      // Event summaries and processed events are filed by the event's date, and every other schema
      // by the emission date.
      return GerarPathDistribuicao(Item, Item.resEvento.dhEvento);
    case schprocEventoNFe:
    case schprocEventoCTe:
    case schprocEventoMDFe:
      return GerarPathDistribuicao(Item, Item.procEvento.dhEvento);
    default:
      return GerarPathDistribuicao(Item, Item.resDFe.dhEmi);
  }
}

std::string TRetDistDFeInt::GerarPathDistribuicao(const TdocZipCollectionItem& Item, base::TDateTime Data) const {
  // Without an owner there is no folder, and LerItem uses the file name alone.
  if (!FOwner) return {};
  using enum TSchemaDFe;
  // The folder levels come from the answer too: letters and digits only.
  const TresDFe& res = Item.resDFe;
  // The name and IE levels come from resDFe for every schema, events included; for event schemas
  // only the CNPJ/CPF level comes from the event.
  const std::string nome = ParteNomeArquivo(res.xNome);
  const std::string ie = ParteNomeArquivo(res.IE);
  switch (Item.schema) {
    case schresNFe:
    case schprocNFe:
    case schprocCTe:
    case schprocCTeOS:
    case schprocGTVe:
    case schprocCTeSimp:
    case schprocMDFe:
      return FOwner->GetPathDownload(nome, ParteNomeArquivo(res.CNPJCPF), ie, Data);
    case schresEvento:
      return FOwner->GetPathDownloadEvento(Item.resEvento.tpEvento, nome,
                                           ParteNomeArquivo(Item.resEvento.CNPJCPF), ie, Data);
    case schprocEventoNFe:
    case schprocEventoCTe:
    case schprocEventoMDFe:
      return FOwner->GetPathDownloadEvento(Item.procEvento.tpEvento, nome, ParteNomeArquivo(Item.procEvento.CNPJ),
                                           ie, Data);
    default:
      return {};
  }
}
