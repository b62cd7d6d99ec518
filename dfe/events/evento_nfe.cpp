/*
 * Writes the envEvento batch request for NF-e events into XmlEnvio. GerarXml resets the alerts and
 * document, writes the root with idLote, and passes each event to GerarEvento, which builds the
 * event id, the evento element and, when a signature URI is set, its Signature. GerarInfEvento
 * writes the common header and then, with accent removal switched by AcentosPreservados for that
 * event only, GerarDetEvento dispatches on tpEvento to the layout helpers in the anonymous
 * namespace or to the tax-reform writer. The writer's options and alert list are shared by all
 * events in the batch; ObterNomeArquivo names the saved file from idLote or the first event's key.
 */
#include "dfe/events/evento_nfe.h"

#include <string_view>

#include "base/text.h"
#include "dfe/events/campos_evento.h"
#include "dfe/messages/leitura.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/xmlbase/campo.h"

using namespace DFeEventos;
using enum TDUDeTipoEvento;

namespace {

// Written as xCondUso only when authorisation is taPermite; its accents survive because
// PreservaAcentos is true for teAtorInteressadoNFe.
constexpr std::string_view kCondicaoUsoAtorInteressado =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

// The four recipient manifestations; DocumentoAutor uses this to keep their given document at full
// length.
bool ManifestacaoDestinatario(TDUDeTipoEvento tipo) {
  return tipo == teManifDestConfirmacao || tipo == teManifDestCiencia || tipo == teManifDestDesconhecimento ||
         tipo == teManifDestOperNaoRealizada;
}

// Kinds whose fixed texts the schemas spell with accents.
bool PreservaAcentos(TDUDeTipoEvento tipo) {
  // teCancGenerico is a reform kind left out, so its detail follows whatever accent setting the
  // writer already has.
  return tipo == teAtorInteressadoNFe || tipo == teCancConcFinanceira ||
         (EventoReformaTributaria(tipo) && tipo != teCancGenerico);
}

// Turns accent removal off for one event's detail and puts the earlier value back
// after it, so the switch never reaches the next event or batch.
class AcentosPreservados {
 public:
  // FAntes is read before any change, so the destructor restores the caller's value even when
  // preservar is false or the detail writer throws.
  AcentosPreservados(TDUDeXmlWriterOptions& opcoes, bool preservar)
      : FOpcoes(opcoes), FAntes(opcoes.RetirarAcentos) {
    if (preservar) FOpcoes.RetirarAcentos = false;
  }
  ~AcentosPreservados() { FOpcoes.RetirarAcentos = FAntes; }
  AcentosPreservados(const AcentosPreservados&) = delete;
  AcentosPreservados& operator=(const AcentosPreservados&) = delete;

 private:
  TDUDeXmlWriterOptions& FOpcoes;
  bool FAntes;
};

// nSeqEvento with at least two digits: 1 gives "01", 100 gives "100".
std::string SequenciaNoId(int sequencia) {
  // Negation is done in long long so the most negative int cannot overflow; -5 gives "-05", 7
  // gives "07", 12 stays "12".
  const std::string digitos = std::to_string(sequencia < 0 ? -static_cast<long long>(sequencia) : sequencia);
  return (sequencia < 0 ? "-" : "") + (digitos.size() < 2 ? "0" + digitos : digitos);
}

// The author document: the given one, else the emitter's of the key. An individual
// emitter's CPF rides in the key's 14-digit field (series 910 to 969); the recipient
// manifestations are made by the recipient, whose document is what was given.
std::string DocumentoAutor(const TInfEvento& inf) {
  // The normalised given document wins; only when it is empty is the emitter's taken from the key.
  std::string documento = DUDeDFeUtil::CNPJCPFNormalizado(inf.CNPJ);
  if (documento.empty()) documento = DUDeDFeUtil::ExtrairCNPJCPFChave(inf.chNFe);
  const int serie = DUDeDFeUtil::ExtrairSerieChave(inf.chNFe);
  // The cut also applies to a given 14-character document: in series 910 to 969 the first three
  // characters are dropped, leaving 11, which CNPJouCPF then writes as CPF.
  if (documento.size() == 14 && serie >= 910 && serie <= 969 && !ManifestacaoDestinatario(inf.tpEvento))
    documento = documento.substr(3);
  return documento;
}

// CNPJ for 14 characters, CPF for anything else, each checked by its digits.
void CNPJouCPF(Campos& pai, std::string_view id_cnpj, std::string_view id_cpf, std::string_view documento) {
  // Length alone decides the branch, so an empty or malformed document goes down the CPF path with
  // its 11-character limits and digit check.
  if (documento.size() == 14) {
    pai.Texto(id_cnpj, "CNPJ", 14, 14, kObrigatorio, documento, "CNPJ(MF)");
    if (!DUDeDFeUtil::ConferirCNPJ(documento))
      pai.Alerta(id_cnpj, "CNPJ", "CNPJ(MF)", DUDeXmlBase::kMsgConteudoInvalido);
  } else {
    pai.Texto(id_cpf, "CPF", 11, 11, kObrigatorio, documento, "CPF");
    if (!DUDeDFeUtil::ConferirCPF(documento)) pai.Alerta(id_cpf, "CPF", "CPF", DUDeXmlBase::kMsgConteudoInvalido);
  }
}

void Protocolo(Campos& det, std::string_view id, std::string_view tag, std::string_view valor) {
  // Protocol numbers are accepted from 15 to 17 characters, all required.
  det.Texto(id, tag, 15, 17, kObrigatorio, valor);
}

void Justificativa(Campos& det, std::string_view id, std::int16_t ocorrencia, std::string_view valor) {
  // The caller decides occurrence: optional for teManifDestDesconhecimento, required for
  // cancellation, substitution and teManifDestOperNaoRealizada.
  det.Texto(id, "xJust", 15, 255, ocorrencia, valor);
}

// The EPEC recipient: foreign id, CNPJ or CPF.
void DocumentoDestinatario(Campos& dest, const TDestinatario& d) {
  // UF "EX" alone forces the foreign branch, so idEstrangeiro is written even when empty; CNPJ or
  // CPF is then skipped.
  if (!d.idEstrangeiro.empty() || d.UF == "EX") {
    dest.Texto("HP30", "idEstrangeiro", 5, 20, kObrigatorio, d.idEstrangeiro);
    return;
  }
  CNPJouCPF(dest, "HP28", "HP29", DUDeDFeUtil::CNPJCPFNormalizado(d.CNPJCPF));
}

void Valor(Campos& pai, std::string_view id, std::string_view tag, base::Currency valor, std::string_view descricao) {
  // Two decimal places, 1 to 15 characters, always required.
  pai.Decimal(TDUDeTipoCampo::tcDe2, id, tag, 1, 15, kObrigatorio, Variant(valor), descricao);
}

void EPEC(Campos& det, const TInfEvento& inf) {
  const TDetEvento& d = inf.detEvento;
  Autor(det, "HP20", d.cOrgaoAutor, "HP21", "1");
  VersaoAplicativo(det, "HP22", d.verAplic);
  // The emission offset is looked up by the author's organ code used as the state code.
  det.Texto("HP23", "dhEmi", 1, 50, kObrigatorio, DataHoraComFuso(d.dhEmi, d.cOrgaoAutor));
  det.Texto("HP24", "tpNF", 1, 1, kObrigatorio, pcnConversao::TpNFToStr(d.tpNF));
  det.Texto("HP25", "IE", 2, 14, kObrigatorio, d.IE);
  // Model 55 always gets dest, with IE and vST inside it; other models get dest only when UF and a
  // document are present, and carry vNF and vICMS directly in detEvento with no vST.
  if (DUDeDFeUtil::ExtrairModeloChave(inf.chNFe) == "55") {
    Campos dest = det.Grupo("dest");
    dest.Texto("HP27", "UF", 2, 2, kObrigatorio, d.dest.UF);
    DocumentoDestinatario(dest, d.dest);
    dest.Texto("HP31", "IE", 2, 14, kOpcional, d.dest.IE);
    Valor(dest, "HP32", "vNF", d.vNF, "Valor Total do DF-e");
    Valor(dest, "HP33", "vICMS", d.vICMS, "Valor do ICMS");
    Valor(dest, "HP34", "vST", d.vST, "Valor TOTAL Icms substituição Tributária");
    return;
  }
  if (!d.dest.UF.empty() && (!d.dest.CNPJCPF.empty() || !d.dest.idEstrangeiro.empty())) {
    Campos dest = det.Grupo("dest");
    dest.Texto("HP27", "UF", 2, 2, kObrigatorio, d.dest.UF);
    DocumentoDestinatario(dest, d.dest);
  }
  Valor(det, "HP32", "vNF", d.vNF, "Valor Total do DF-e");
  Valor(det, "HP33", "vICMS", d.vICMS, "Valor do ICMS");
}

void PedidoProrrogacao(Campos& det, const TDetEvento& d) {
  Protocolo(det, "HP20", "nProt", d.nProt);
  // Up to 990 items are allowed; each gets its numItem attribute and a two-decimal qtdeItem.
  det.Repetir(d.itemPedido, "itemPedido", 990, [](Campos& item, const TitemPedidoCollectionItem& i) {
    item.No()->SetAttribute("numItem", std::to_string(i.numItem));
    Valor(item, "HP22", "qtdeItem", i.qtdeItem, "");
  });
}

void CancelamentoSubstituicao(Campos& det, const TDetEvento& d) {
  Autor(det, "HP20", d.cOrgaoAutor, "HP21", "1");
  VersaoAplicativo(det, "HP22", d.verAplic);
  Protocolo(det, "HP23", "nProt", d.nProt);
  Justificativa(det, "HP24", kObrigatorio, d.xJust);
  det.Texto("HP25", "chNFeRef", 44, 44, kObrigatorio, d.chNFeRef, "Chave do DFe");
  // A malformed referenced key still gets written; only the alert marks it.
  if (!DUDeDFeUtil::ConferirChaveDFe(d.chNFeRef))
    det.Alerta("HP25", "chNFeRef", "", "Chave de NF-e Refenciada inválida");
}

void ComprovanteEntrega(Campos& det, const TDetEvento& d) {
  Autor(det, "HP20", d.cOrgaoAutor, "HP21", "1");
  VersaoAplicativo(det, "HP22", d.verAplic);
  // 25 characters is the 19 of the date-time plus 6 for the offset; an unset date gives the empty
  // text and falls short of that minimum.
  det.Texto("HP23", "dhEntrega", 25, 25, kObrigatorio, DataHoraComFuso(d.dhEntrega, d.cOrgaoAutor),
            "Data de emissão");
  det.Texto("HP24", "nDoc", 2, 20, kObrigatorio, d.nDoc);
  det.Texto("HP25", "xNome", 2, 60, kObrigatorio, d.xNome);
  // Six decimals: -90.000000 fits latitude's 10 characters, -180.000000 needs longitude's 11.
  det.Decimal(TDUDeTipoCampo::tcDe6, "HP26", "latGPS", 1, 10, kOpcional, Variant(d.latGPS));
  det.Decimal(TDUDeTipoCampo::tcDe6, "HP27", "longGPS", 1, 11, kOpcional, Variant(d.longGPS));
  det.Texto("HP28", "hashComprovante", 28, 28, kObrigatorio, d.hashComprovante);
  det.Texto("HP29", "dhHashComprovante", 25, 25, kObrigatorio, DataHoraComFuso(d.dhHashComprovante, d.cOrgaoAutor),
            "Data de emissão");
}

void AtorInteressado(Campos& det, const TDetEvento& d) {
  Autor(det, "HP20", d.cOrgaoAutor, "HP21", pcnConversaoNFe::TipoAutorToStr(d.tpAutor));
  VersaoAplicativo(det, "HP22", d.verAplic);
  // A limit of 1: extra authorised documents are still written, followed by the occurrence alert.
  det.Repetir(d.autXML, "autXML", 1, [](Campos& aut, const pcnEventoNFe::TautXMLCollectionItem& a) {
    aut.No()->AppendChild(aut.Escritor().AddNodeCNPJCPF("HP24", "HP25", a.CNPJCPF, true, true));
  });
  det.Texto("HP27", "tpAutorizacao", 1, 1, kOpcional, pcnConversaoNFe::AutorizacaoToStr(d.tpAutorizacao));
  // xCondUso appears only for taPermite, always with the fixed text.
  if (d.tpAutorizacao == TAutorizacao::taPermite)
    det.Texto("HP28", "xCondUso", 1, 255, kObrigatorio, kCondicaoUsoAtorInteressado);
}

void InsucessoEntrega(Campos& det, const TDetEvento& d) {
  // This layout has cOrgaoAutor without tpAutor, and uses P-prefixed ids.
  det.Inteiro("P20", "cOrgaoAutor", 1, 2, kObrigatorio, d.cOrgaoAutor);
  VersaoAplicativo(det, "P21", d.verAplic);
  // Unlike the other layouts, the offset comes from the state abbreviation d.UF rather than
  // cOrgaoAutor.
  det.Texto("P30", "dhTentativaEntrega", 1, 50, kObrigatorio, DataHoraComFuso(d.dhTentativaEntrega, d.UF));
  det.Inteiro("P31", "nTentativa", 3, 3, kOpcional, d.nTentativa);
  det.Texto("P32", "tpMotivo", 1, 1, kObrigatorio, pcnConversaoNFe::tpMotivoToStr(d.tpMotivo));
  // xJustMotivo is written only for tmOutro, and even then as optional.
  if (d.tpMotivo == TtpMotivo::tmOutro) det.Texto("P33", "xJustMotivo", 25, 250, kOpcional, d.xJustMotivo);
  det.Decimal(TDUDeTipoCampo::tcDe6, "P34", "latGPS", 1, 10, kOpcional, Variant(d.latGPS));
  det.Decimal(TDUDeTipoCampo::tcDe6, "P35", "longGPS", 1, 11, kOpcional, Variant(d.longGPS));
  // The hash is the Base64 text of a SHA-1 digest: 28 characters, like hashComprovante.
  det.Texto("P36", "hashTentativaEntrega", 28, 28, kObrigatorio, d.hashTentativaEntrega);
  // Optional here, so an unset hash time leaves the element out.
  det.Texto("P37", "dhHashTentativaEntrega", 25, 25, kOpcional, DataHoraComFuso(d.dhHashTentativaEntrega, d.UF));
}

// Called once per detPag entry through Repetir; the two conditional blocks are independent, so
// both can appear, and each is triggered by either of its fields being present.
void Pagamento(Campos& pag, const TdetPagCollectionItem& p) {
  pag.Texto("P22", "indPag", 1, 1, kOpcional, pcnConversaoNFe::IndicadorPagamentoToStr(p.indPag),
            "Indicador da forma de pagamento");
  pag.Texto("P23", "tPag", 2, 2, kObrigatorio, pcnConversaoNFe::FormaPagamentoToStr(p.tPag), "Forma de Pagamento");
  pag.Texto("P24", "xPag", 2, 60, kOpcional, p.xPag, "Descrição da forma de Pagamento");
  Valor(pag, "P25", "vPag", p.vPag, "Valor do Pagamento");
  pag.Data("P26", "dPag", 10, 10, kObrigatorio, p.dPag, "Data de pagamento do Documento de Arrecadação");
  if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
    pag.Texto("P28", "CNPJPag", 14, 14, kObrigatorio, p.CNPJPag, "CNPJ Transacional do Pagamento");
    pag.Texto("P29", "UFPag", 2, 2, kObrigatorio, p.UFPag,
              "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido");
    pag.Texto("P30", "CNPJIF", 14, 14, kOpcional, p.CNPJIF,
              "CNPJ da instituição financeira, de pagamento, adquirente ou subadquirente.");
    pag.Texto("P31", "tBand", 2, 2, kOpcional, pcnConversaoNFe::BandeiraCartaoToStr(p.tBand),
              "Bandeira da Operadora de Cartão");
    pag.Texto("P32", "cAut", 1, 128, kOpcional, p.cAut, "Número da Autorização");
  }
  if (!p.CNPJReceb.empty() || !p.UFReceb.empty()) {
    pag.Texto("P28", "CNPJReceb", 14, 14, kObrigatorio, p.CNPJReceb, "CNPJ do beneficiário do pagamento");
    pag.Texto("P29", "UFReceb", 2, 2, kObrigatorio, p.UFReceb,
              "UF do CNPJ do estabelecimento beneficiário do pagamento.");
  }
}

}  // namespace

void TEventoNFe::SetEvento(TInfEventoCollection&& eventos) {
  // Without this guard a self-move would clear the items before copying them; Extract(0) in a loop
  // moves them in order and empties the source.
  if (&eventos == &FEvento) return;
  FEvento.Clear();
  while (!eventos.Empty()) FEvento.Add(eventos.Extract(0));
}

void TEventoNFe::SetOpcoes(const TDUDeXmlWriterOptions& opcoes) {
  // Self-assignment is skipped; otherwise the values are copied into the writer's own options.
  if (&opcoes != &Opcoes()) Opcoes() = opcoes;
}

std::unique_ptr<TDUDeXmlWriterOptions> TEventoNFe::CreateOptions() {
  return std::make_unique<TDUDeXmlWriterOptions>();
}

bool TEventoNFe::GerarXml() {
  // Both are cleared so a repeated call neither accumulates alerts nor appends to the previous
  // tree.
  ListaDeAlertas.clear();
  Document().Clear();

  TDUDeXmlNode* envEvento = CreateElement("envEvento");
  envEvento->SetNamespace(DFeLeitura::kNamespaceNFe);
  envEvento->SetAttribute("versao", Versao);
  Document().SetRoot(envEvento);

  // Inteiro switches to the 64-bit type for batch numbers beyond 32 bits; up to 15 digits are
  // accepted.
  Campos(*this, envEvento).Inteiro("#1", "idLote", 1, 15, kObrigatorio, idLote, "Numero do Lote");
  for (const auto& item : FEvento) GerarEvento(envEvento, *item);
  // A batch over 20 events is still written in full; only the alert marks it.
  if (FEvento.Count() > 20) wAlerta("#1", "evento", "", AlertaOcorrencias(20));

  // Line breaks are stripped so the request is one line.
  XmlEnvio = base::RemoveLineBreaks(Document().Xml());
  return true;
}

void TEventoNFe::GerarEvento(TDUDeXmlNode* envEvento, TInfEventoCollectionItem& item) {
  TInfEvento& inf = item.InfEvento;
  // A full id is 2 + 6 (type) + 44 (key) + 2 (sequence) = 54 characters, which is why a shorter
  // one raises the alert; the id is stored in inf.id either way.
  const std::string id =
      "ID" + inf.TipoEvento() + DUDeDFeUtil::RetirarPrefixoChave(inf.chNFe) + SequenciaNoId(inf.nSeqEvento);
  inf.id = id;
  if (id.size() < 54) wAlerta("HP07", "ID", "", "ID de Evento inválido");

  // Every evento declares the namespace itself: the sending service cuts each one
  // out of the batch and signs it alone.
  TDUDeXmlNode* evento = CreateElement("evento");
  envEvento->AppendChild(evento);
  evento->SetNamespace(DFeLeitura::kNamespaceNFe);
  evento->SetAttribute("versao", Versao);

  // infEvento must precede Signature inside evento, so the signature is appended only after the
  // header and detail are complete.
  GerarInfEvento(evento, inf, id);
  if (!item.signature.URI.empty()) evento->AppendChild(GerarSignature(item.signature));
}

void TEventoNFe::GerarInfEvento(TDUDeXmlNode* evento, TInfEvento& inf, const std::string& id) {
  Campos campos(*this, evento);
  Campos infEvento = campos.Grupo("infEvento");
  infEvento.No()->SetAttribute("Id", id);

  // Read once and used both as cOrgao and as the state for the dhEvento offset.
  const int orgao = inf.cOrgao();
  infEvento.Inteiro("HP08", "cOrgao", 1, 2, kObrigatorio, orgao);
  infEvento.Texto("HP09", "tpAmb", 1, 1, kObrigatorio, pcnConversao::TpAmbToStr(inf.tpAmb),
                  "Identificação do Ambiente");
  CNPJouCPF(infEvento, "HP10", "HP11", DocumentoAutor(inf));
  infEvento.Texto("HP12", "chNFe", 44, 44, kObrigatorio, inf.chNFe, "Chave do DFe");
  if (!DUDeDFeUtil::ConferirChaveDFe(inf.chNFe)) infEvento.Alerta("HP12", "chNFe", "", "Chave de NF-e inválida");
  infEvento.Texto("HP13", "dhEvento", 1, 50, kObrigatorio, DataHoraComFuso(inf.dhEvento, orgao));
  // tpEvento is written as a number parsed from the kind's text; text that does not parse gives 0.
  infEvento.Inteiro("HP14", "tpEvento", 6, 6, kObrigatorio, base::StrToInt64Def(inf.TipoEvento(), 0));
  infEvento.Inteiro("HP15", "nSeqEvento", 1, 2, kObrigatorio, inf.nSeqEvento);
  infEvento.Texto("HP16", "verEvento", 1, 4, kObrigatorio, Versao);

  // The guard is created after the header fields, so only detEvento sees the switched accent
  // setting, and it is restored when this function returns.
  const AcentosPreservados acentos(Opcoes(), PreservaAcentos(inf.tpEvento));
  GerarDetEvento(infEvento.No(), inf);
}

void TEventoNFe::GerarDetEvento(TDUDeXmlNode* no, const TInfEvento& inf) {
  const Campos infEvento(*this, no);
  // Reform kinds have their own writer and skip the switch below entirely.
  if (EventoReformaTributaria(inf.tpEvento)) {
    GerarDetReformaTributaria(infEvento, Versao, inf);
    return;
  }
  const TDetEvento& d = inf.detEvento;
  // Each case opens detEvento with its own descEvento id: HP19 for most kinds, P19 for the
  // financial-conciliation pair.
  auto abrir = [&](std::string_view id_desc) { return AbrirDetEvento(infEvento, Versao, id_desc, inf); };
  switch (inf.tpEvento) {
    case teCCe: {
      Campos det = abrir("HP19");
      det.Texto("HP20", "xCorrecao", 15, 1000, kObrigatorio, d.xCorrecao);
      det.Texto("HP20a", "xCondUso", 1, 5000, kObrigatorio, d.xCondUso());
      return;
    }
    case teCancelamento: {
      Campos det = abrir("HP19");
      Protocolo(det, "HP20", "nProt", d.nProt);
      Justificativa(det, "HP21", kObrigatorio, d.xJust);
      return;
    }
    case teManifDestConfirmacao:
    case teManifDestCiencia:
      // These two manifestations carry only descEvento, so the returned handle is not needed.
      abrir("HP19");
      return;
    case teManifDestDesconhecimento: {
      Campos det = abrir("HP19");
      Justificativa(det, "HP20", kOpcional, d.xJust);
      return;
    }
    case teManifDestOperNaoRealizada: {
      Campos det = abrir("HP19");
      Justificativa(det, "HP20", kObrigatorio, d.xJust);
      return;
    }
    case teEPECNFe: {
      Campos det = abrir("HP19");
      EPEC(det, inf);
      return;
    }
    case tePedProrrog1:
    case tePedProrrog2: {
      Campos det = abrir("HP19");
      PedidoProrrogacao(det, d);
      return;
    }
    case teCanPedProrrog1:
    case teCanPedProrrog2: {
      Campos det = abrir("HP19");
      det.Texto("HP20", "idPedidoCancelado", 54, 54, kObrigatorio, d.idPedidoCancelado);
      Protocolo(det, "HP21", "nProt", d.nProt);
      return;
    }
    case teCancSubst: {
      Campos det = abrir("HP19");
      CancelamentoSubstituicao(det, d);
      return;
    }
    case teComprEntregaNFe: {
      Campos det = abrir("HP19");
      ComprovanteEntrega(det, d);
      return;
    }
    case teCancComprEntregaNFe: {
      Campos det = abrir("HP19");
      Autor(det, "HP20", d.cOrgaoAutor, "HP21", "1");
      VersaoAplicativo(det, "HP22", d.verAplic);
      Protocolo(det, "HP23", "nProtEvento", d.nProtEvento);
      return;
    }
    case teAtorInteressadoNFe: {
      Campos det = abrir("HP19");
      AtorInteressado(det, d);
      return;
    }
    case teInsucessoEntregaNFe: {
      Campos det = abrir("HP19");
      InsucessoEntrega(det, d);
      return;
    }
    case teCancInsucessoEntregaNFe: {
      Campos det = abrir("HP19");
      det.Inteiro("P20", "cOrgaoAutor", 1, 2, kObrigatorio, d.cOrgaoAutor);
      VersaoAplicativo(det, "P21", d.verAplic);
      Protocolo(det, "HP23", "nProtEvento", d.nProtEvento);
      return;
    }
    case teConcFinanceira: {
      Campos det = abrir("P19");
      VersaoAplicativo(det, "P20", d.verAplic);
      // Up to 100 payment groups, each written by Pagamento in list order.
      det.Repetir(d.detPag, "detPag", 100, Pagamento);
      return;
    }
    case teCancConcFinanceira: {
      Campos det = abrir("P19");
      VersaoAplicativo(det, "P22", d.verAplic);
      Protocolo(det, "P23", "nProtEvento", d.nProtEvento);
      return;
    }
    default:
      // Kinds outside the switch get no detEvento element at all.
      return;  // no detail layout
  }
}

std::string TEventoNFe::ObterNomeArquivo(TDUDeTipoEvento tpEvento) const {
  const std::string lote = std::to_string(idLote);
  // The key comes from outside data: only its letters and digits reach the file name.
  auto chave = [this] { return DFeLeitura::ParteNomeArquivo(FEvento.Items(0)->InfEvento.chNFe); };
  switch (tpEvento) {
    case teCCe: return lote + "-cce.xml";
    case teCancelamento:
    case teCancSubst: return lote + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada: return lote + "-man-des.xml";
    case teEPECNFe: return chave() + "-ped-epec.xml";
    case tePedProrrog1:
    case tePedProrrog2: return chave() + "-ped-prorr.xml";
    case teCanPedProrrog1:
    case teCanPedProrrog2: return chave() + "-can-prorr.xml";
    case teComprEntregaNFe: return chave() + "-comp-entr.xml";
    case teCancComprEntregaNFe: return chave() + "-can-entr.xml";
    case teAtorInteressadoNFe: return chave() + "-ator-inter.xml";
    // Every kind not named above throws, including the reform kinds, delivery failure and
    // financial conciliation.
    default: throw EventoException("Obter nome do arquivo de Evento não Implementado!");
  }
}
