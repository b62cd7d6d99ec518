/*
 * Reads NF-e event messages into TRetEventoNFe and gives the text of event kinds. LerXml hands the
 * parsed root to a callback that picks a branch by the root's name. The event branches go through
 * LerInfEvento, which sets tpEvento before LerDetEvento switches on it to choose which item groups
 * to read, and through LerRetorno, which fills the header and adds one retEvento entry per
 * infEvento through LerRetInfEvento. DescEvento gives a short text and falls back on the long one
 * from DescricaoTipoEvento. BytesDosItens weighs the item lists a read filled against the shortest
 * text that could carry them, and names the first list past its layout's count.
 */
#include "dfe/messages/eventos.h"

#include <exception>

#include "base/text.h"
#include "dfe/messages/leitura.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/conteudo.h"

using namespace DFeLeitura;

// An absent or empty xCondUso still leaves the fixed CC-e condition-of-use text, so after a read
// the field is never empty.
void TDetEvento::SetxCondUso(std::string_view valor) {
  FxCondUso = valor.empty() ? std::string(kCondicaoUsoCCe) : std::string(valor);
}

// A cOrgao of 0, which LerInfEvento stores when the element is missing, falls back on the key's
// first two characters. A chNFe starting with "35" gives 35; an empty key or a non-numeric start
// gives 0.
int TInfEvento::cOrgao() const {
  if (FcOrgao != 0) return FcOrgao;
  return base::StrToIntDef(chNFe.substr(0, 2), 0);
}

std::string TInfEvento::TipoEvento() const { return pcnConversao::TpEventoToStr(tpEvento); }

// Kinds with a short text of their own return it here; every other kind falls through to the long
// description below.
std::string TInfEvento::DescEvento() const {
  using enum TDUDeTipoEvento;
  switch (tpEvento) {
    case teCCe: return "Carta de Correcao";
    case teCancelamento: return "Cancelamento";
    case teManifDestConfirmacao: return "Confirmacao da Operacao";
    case teManifDestCiencia: return "Ciencia da Operacao";
    case teManifDestDesconhecimento: return "Desconhecimento da Operacao";
    case teManifDestOperNaoRealizada: return "Operacao nao Realizada";
    case teEncerramento: return "Encerramento";
    case teEPEC:
    case teEPECNFe: return "EPEC";
    case teInclusaoCondutor: return "Inclusao Condutor";
    case teMultiModal: return "Registro Multimodal";
    case teRegistroPassagem: return "Registro de Passagem";
    case teRegistroPassagemBRId: return "Registro de Passagem BRId";
    case teRegistroPassagemNFe: return "Registro de Passagem NF-e";
    case teAtualizacaoDataPrevisaoEntrega: return "Atualização da Data de Previsão de Entrega";
    default: break;
  }
  // Past these, the short and the long description are the same text.
  const std::string longa = DescricaoTipoEvento(tpEvento);
  // teCancGenerico is checked after the switch because its short text differs from its long one,
  // "Evento de Cancelamento".
  if (tpEvento == teCancGenerico) return "Cancelamento de Evento";
  // A kind DescricaoTipoEvento does not know gives "" here. The test is on the exact default text,
  // so changing that text in DescricaoTipoEvento changes this result.
  return longa == "Não Definido" ? std::string() : longa;
}

// The long description of each known kind. Any other kind gets "Não Definido", which DescEvento
// compares against, so the two functions must change together.
std::string DescricaoTipoEvento(TDUDeTipoEvento TipoEvento) {
  using enum TDUDeTipoEvento;
  switch (TipoEvento) {
    case teCCe: return "CARTA DE CORREÇÃO ELETRÔNICA";
    case teCancelamento: return "CANCELAMENTO DE NF-e";
    case teManifDestConfirmacao: return "CONFIRMAÇÃO DA OPERAÇÃO";
    case teManifDestCiencia: return "CIÊNCIA DA OPERAÇÃO";
    case teManifDestDesconhecimento: return "DESCONHECIMENTO DA OPERAÇÃO";
    case teManifDestOperNaoRealizada: return "OPERAÇÃO NÃO REALIZADA";
    case teEncerramento: return "ENCERRAMENTO";
    case teEPEC:
    case teEPECNFe: return "EPEC";
    case teInclusaoCondutor: return "INCLUSAO CONDUTOR";
    case teMultiModal: return "REGISTRO MULTIMODAL";
    case teRegistroPassagem: return "REGISTRO DE PASSAGEM";
    case teRegistroPassagemBRId: return "REGISTRO DE PASSAGEM BRId";
    case teRegistroCTe: return "CT-e Autorizado para NF-e";
    case teRegistroPassagemNFeCancelado: return "Registro de Passagem para NF-e Cancelado";
    case teRegistroPassagemNFeRFID: return "Registro de Passagem para NF-e RFID";
    case teCTeCancelado: return "CT-e Cancelado";
    case teMDFeCancelado:
    case teMDFeCancelado2: return "MDF-e Cancelado";
    case teVistoriaSuframa: return "Vistoria SUFRAMA";
    case tePedProrrog1:
    case tePedProrrog2: return "Pedido de Prorrogacao";
    case teCanPedProrrog1:
    case teCanPedProrrog2: return "Cancelamento de Pedido de Prorrogacao";
    case teEventoFiscoPP1:
    case teEventoFiscoPP2:
    case teEventoFiscoCPP1:
    case teEventoFiscoCPP2: return "Evento Fisco";
    case teRegistroPassagemNFe: return "REGISTRO DE PASSAGEM NF-e";
    case teConfInternalizacao: return "Confirmacao de Internalizacao da Mercadoria na SUFRAMA";
    case teCTeAutorizado: return "CT-e Autorizado";
    case teMDFeAutorizado:
    case teMDFeAutorizado2: return "MDF-e Autorizado";
    case teCancSubst: return "Cancelamento por substituicao";
    case teComprEntrega: return "Comprovante de Entrega do CT-e";
    case teComprEntregaNFe: return "Comprovante de Entrega da NF-e";
    case teCancComprEntregaNFe: return "Cancelamento Comprovante de Entrega da NF-e";
    case teAtorInteressadoNFe: return "Ator interessado na NF-e";
    case teInsucessoEntregaNFe: return "Insucesso na Entrega da NF-e";
    case teCancInsucessoEntregaNFe: return "Cancelamento Insucesso na Entrega da NF-e";
    case teConcFinanceira: return "ECONF";
    case teCancConcFinanceira: return "Cancelamento Conciliação Financeira";
    case teCancGenerico: return "Evento de Cancelamento";
    case tePagIntegLibCredPresAdq:
      return "Informação de efetivo pagamento integral para liberar crédito presumido do adquirente";
    case teImporALCZFM: return "Importação em ALC/ZFM não convertida em isenção";
    case tePerecPerdaRouboFurtoTranspContratFornec:
      return "Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor";
    case teFornecNaoRealizPagAntec: return "Fornecimento não realizado com pagamento antecipado";
    case teSolicApropCredPres: return "Solicitação de Apropriação de crédito presumido";
    case teDestItemConsPessoal: return "Destinação de item para consumo pessoal";
    case tePerecPerdaRouboFurtoTranspContratAqu:
      return "Perecimento, perda, roubo ou furto durante o transporte contratado pelo adquirente";
    case teAceiteDebitoApuracaoNotaCredito: return "Aceite de débito na apuração por emissão de nota de crédito";
    case teImobilizacaoItem: return "Imobilização de Item";
    case teSolicApropCredCombustivel: return "Solicitação de Apropriação de Crédito de Combustível";
    case teSolicApropCredBensServicos:
      return "Solicitação de Apropriação de Crédito para bens e serviços que dependem de atividade do adquirente";
    case teManifPedTransfCredIBSSucessao:
      return "Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de Sucessão";
    case teManifPedTransfCredCBSSucessao:
      return "Manifestação sobre Pedido de Transferência de Crédito de CBS em Operação de Sucessão";
    default: return "Não Definido";
  }
}

namespace {

// The success flag is dropped: whatever StrToTpEventoNFe gives for an unknown code is stored as
// the kind.
TDUDeTipoEvento TipoEventoNFe(std::string_view codigo) {
  bool ok = false;
  return pcnConversaoNFe::StrToTpEventoNFe(codigo, ok);
}

// "01" is cp01: the code's number is the value's position; anything else is none.
TcCredPres CreditoPresumido(std::string_view codigo) {
  // The text is trimmed and read as a number: " 02 " gives 2 and so the value at position 2. Text
  // that is not a number gives 0, the first value. A negative number, or one at or past the enum's
  // count, gives cpNenhum.
  const int numero = base::StrToIntDef(base::Trim(codigo), 0);
  if (numero < 0 || numero >= static_cast<int>(conversao::kQuantidade<TcCredPres>)) return TcCredPres::cpNenhum;
  return static_cast<TcCredPres>(numero);
}

void LerIBSCBS(const TDUDeXmlNode* no, TgIBSgCBS& grupo) {
  // A missing gIBS or gCBS leaves the group as it was.
  if (!no) return;
  grupo.cCredPres = CreditoPresumido(Texto(no, "cCredPres"));
  grupo.pCredPres = Decimal(no, "pCredPres");
  grupo.vCredPres = Decimal(no, "vCredPres");
}

// Appends one item per group of that name, numbered by position from 1, with the
// values every tax-reform group shares; ler fills the rest from the group and its
// gControleEstoque (nullptr when absent).
template <class Lista, class Ler>
void LerGrupos(const TDUDeXmlNode* det, std::string_view nome, Lista& lista, Ler ler) {
  // Positions restart at 1 on each call and follow document order; no nItem attribute of the group
  // is read.
  int posicao = 0;
  for (const TDUDeXmlNode* grupo : Filhos(det, nome)) {
    auto* item = lista.New();
    item->nItem = ++posicao;
    // The gControleEstoque node may be nullptr. Each reader passes it on to the field readers as
    // is.
    ler(*item, grupo, Filho(grupo, "gControleEstoque"));
  }
}

}  // namespace

// Reads the fields of every event kind, whatever the kind, so fields the event lacks come out
// empty or zero. The guarded enum fields keep their defaults when their text is absent, while
// tpMotivo is converted even from empty text. Every conversion flag in ok is ignored.
void TRetEventoNFe::LerDetEvento(const TDUDeXmlNode* det) {
  TDetEvento& d = InfEvento.detEvento;
  bool ok = false;
  d.descEvento = Texto(det, "descEvento");
  d.xCorrecao = Texto(det, "xCorrecao");
  d.SetxCondUso(Texto(det, "xCondUso"));
  d.nProt = Texto(det, "nProt");
  d.xJust = Texto(det, "xJust");
  d.cOrgaoAutor = Inteiro(det, "cOrgaoAutor");
  if (const std::string autor = Texto(det, "tpAutor"); !autor.empty())
    d.tpAutor = pcnConversaoNFe::StrToTipoAutor(autor, ok);
  d.verAplic = Texto(det, "verAplic");
  d.dhEmi = DataHora(det, "dhEmi");
  if (const std::string tipo = Texto(det, "tpNF"); !tipo.empty()) d.tpNF = pcnConversao::StrToTpNF(tipo, ok);
  d.IE = Texto(det, "IE");
  d.dhEntrega = DataHora(det, "dhEntrega");
  d.nDoc = Texto(det, "nDoc");
  d.xNome = Texto(det, "xNome");
  d.latGPS = Decimal(det, "latGPS");
  d.longGPS = Decimal(det, "longGPS");
  d.hashComprovante = Texto(det, "hashComprovante");
  d.dhHashComprovante = DataHora(det, "dhHashComprovante");
  d.nProtEvento = Texto(det, "nProtEvento");
  d.idPedidoCancelado = Texto(det, "idPedidoCancelado");
  if (const std::string aut = Texto(det, "tpAutorizacao"); !aut.empty())
    d.tpAutorizacao = pcnConversaoNFe::StrToAutorizacao(aut, ok);
  d.dhTentativaEntrega = DataHora(det, "dhTentativaEntrega");
  d.nTentativa = Inteiro(det, "nTentativa");
  d.tpMotivo = pcnConversaoNFe::StrTotpMotivo(Texto(det, "tpMotivo"), ok);
  d.xJustMotivo = Texto(det, "xJustMotivo");
  d.hashTentativaEntrega = Texto(det, "hashTentativaEntrega");
  d.dhHashTentativaEntrega = DataHora(det, "dhHashTentativaEntrega");

  // vNF, vICMS and vST are read from inside dest, so they stay as they were when dest is absent.
  if (const TDUDeXmlNode* dest = Filho(det, "dest")) {
    d.dest.UF = Texto(dest, "UF");
    d.dest.CNPJCPF = CNPJCPF(dest);
    d.dest.idEstrangeiro = Texto(dest, "idEstrangeiro");
    d.dest.IE = Texto(dest, "IE");
    d.vNF = Moeda(dest, "vNF");
    d.vICMS = Moeda(dest, "vICMS");
    d.vST = Moeda(dest, "vST");
  }
  // Only the first autXML is taken, so the list gets at most one entry, the count BytesDosItens
  // holds it to.
  if (const TDUDeXmlNode* aut = Filho(det, "autXML")) d.autXML.New()->CNPJCPF = CNPJCPF(aut);
  // Each itemPedido adds an entry: numItem comes from the attribute, read as digits, and qtdeItem
  // from a child element.
  for (const TDUDeXmlNode* item : Filhos(det, "itemPedido")) {
    auto* novo = d.itemPedido.New();
    novo->numItem = DUDeXmlBase::LerInteiroDigitos(Atributo(item, "numItem"));
    novo->qtdeItem = Moeda(item, "qtdeItem");
  }
  for (const TDUDeXmlNode* pag : Filhos(det, "detPag")) {
    auto* novo = d.detPag.New();
    novo->indPag = pcnConversaoNFe::StrToIndicadorPagamento(Texto(pag, "indPag"));
    if (const std::string t = Texto(pag, "tPag"); !t.empty()) novo->tPag = pcnConversaoNFe::StrToFormaPagamento(t, ok);
    novo->xPag = Texto(pag, "xPag");
    novo->vPag = Moeda(pag, "vPag");
    novo->dPag = Data(pag, "dPag");
    novo->CNPJPag = Texto(pag, "CNPJPag");
    novo->UFPag = Texto(pag, "UFPag");
    novo->CNPJIF = Texto(pag, "CNPJIF");
    if (const std::string b = Texto(pag, "tBand"); !b.empty()) novo->tBand = pcnConversaoNFe::StrToBandeiraCartao(b, ok);
    novo->cAut = Texto(pag, "cAut");
    novo->CNPJReceb = Texto(pag, "CNPJReceb");
    novo->UFReceb = Texto(pag, "UFReceb");
  }

  using enum TDUDeTipoEvento;
  using No = const TDUDeXmlNode*;
  // vIBS and vCBS, shared by the groups that carry them directly.
  auto valores = [](auto& item, No grupo) {
    item.vIBS = Decimal(grupo, "vIBS");
    item.vCBS = Decimal(grupo, "vCBS");
  };
  // The kind read by LerInfEvento picks the one list that is filled. Groups of other kinds present
  // in detEvento are not read.
  switch (InfEvento.tpEvento) {
    case teCancSubst:
      d.chNFeRef = Texto(det, "chNFeRef");
      break;
    case teCancGenerico:
      d.tpEventoAut = Texto(det, "tpEventoAut");
      d.nProtEvento = Texto(det, "nProtEvento");
      break;
    case teImporALCZFM:
      // This gConsumo fills FgConsumoZFM. It is kept apart from d.gConsumo, which the same element
      // name fills for teDestItemConsPessoal.
      LerGrupos(det, "gConsumo", d.FgConsumoZFM, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qtde = Decimal(estoque, "qtde");
        item.gControleEstoque.unidade = Texto(estoque, "unidade");
      });
      break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
      // Here gControleEstoque also carries vIBS and vCBS, which the purchaser's case below does
      // not read. BytesDosItens counts those extra fields for this list.
      LerGrupos(det, "gPerecimento", d.FgPerecimentoForn, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qPerecimento = Decimal(estoque, "qPerecimento");
        item.gControleEstoque.uPerecimento = Texto(estoque, "uPerecimento");
        item.gControleEstoque.vIBS = Decimal(estoque, "vIBS");
        item.gControleEstoque.vCBS = Decimal(estoque, "vCBS");
      });
      break;
    case teFornecNaoRealizPagAntec:
      LerGrupos(det, "gItemNaoFornecido", d.FgItemNaoFornecido, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qNaoFornecida = Decimal(estoque, "qNaoFornecida");
        item.gControleEstoque.uNaoFornecida = Texto(estoque, "uNaoFornecida");
      });
      break;
    case teSolicApropCredPres:
      // These groups have no gControleEstoque: each item has vBC and the two subgroups that
      // LerIBSCBS reads.
      LerGrupos(det, "gCredPres", d.gCredPres, [&](auto& item, No grupo, No) {
        item.vBC = Decimal(grupo, "vBC");
        LerIBSCBS(Filho(grupo, "gIBS"), item.gIBS);
        LerIBSCBS(Filho(grupo, "gCBS"), item.gCBS);
      });
      break;
    case teDestItemConsPessoal:
      LerGrupos(det, "gConsumo", d.gConsumo, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qConsumo = Decimal(estoque, "qConsumo");
        item.gControleEstoque.uConsumo = Texto(estoque, "uConsumo");
        // When the group has no DFeReferenciado, referenciado is nullptr and is handed to Inteiro
        // and Texto as is.
        No referenciado = Filho(grupo, "DFeReferenciado");
        item.DFeReferenciado.nItem = Inteiro(referenciado, "nItem");
        item.DFeReferenciado.chaveAcesso = Texto(referenciado, "chaveAcesso");
      });
      break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
      LerGrupos(det, "gPerecimento", d.gPerecimento, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qPerecimento = Decimal(estoque, "qPerecimento");
        item.gControleEstoque.uPerecimento = Texto(estoque, "uPerecimento");
      });
      break;
    case teAceiteDebitoApuracaoNotaCredito:
    case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
      // These three kinds answer with the same single indAceitacao field.
      d.indAceitacao = DUDeDFe::Conversao::StrToIndAceitacao(Texto(det, "indAceitacao"));
      break;
    case teImobilizacaoItem:
      LerGrupos(det, "gImobilizacao", d.gImobilizacao, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qImobilizado = Decimal(estoque, "qImobilizado");
        item.gControleEstoque.uImobilizado = Texto(estoque, "uImobilizado");
      });
      break;
    case teSolicApropCredCombustivel:
      LerGrupos(det, "gConsumoComb", d.gConsumoComb, [&](auto& item, No grupo, No estoque) {
        valores(item, grupo);
        item.gControleEstoque.qComb = Decimal(estoque, "qComb");
        item.gControleEstoque.uComb = Texto(estoque, "uComb");
      });
      break;
    case teSolicApropCredBensServicos:
      LerGrupos(det, "gCredito", d.gCredito, [&](auto& item, No grupo, No) {
        item.vCredIBS = Decimal(grupo, "vCredIBS");
        item.vCredCBS = Decimal(grupo, "vCredCBS");
      });
      break;
    case teAtualizacaoDataPrevisaoEntrega:
      d.dPrevEntrega = Data(det, "dPrevEntrega");
      break;
    default:
      break;
  }
}

void TRetEventoNFe::LerInfEvento(const TDUDeXmlNode* inf) {
  // A missing infEvento leaves InfEvento as it was.
  if (!inf) return;
  InfEvento.id = Atributo(inf, "Id");
  // A missing cOrgao stores 0, which cOrgao() then turns into the key's first two digits.
  InfEvento.SetcOrgao(Inteiro(inf, "cOrgao"));
  InfEvento.tpAmb = AmbienteLeniente(Texto(inf, "tpAmb"));
  InfEvento.CNPJ = CNPJCPF(inf);
  InfEvento.chNFe = Texto(inf, "chNFe");
  InfEvento.dhEvento = DataHora(inf, "dhEvento");
  // tpEvento must be set before detEvento is read, since LerDetEvento switches on it.
  InfEvento.tpEvento = TipoEventoNFe(Texto(inf, "tpEvento"));
  InfEvento.nSeqEvento = Inteiro(inf, "nSeqEvento");
  InfEvento.versaoEvento = Texto(inf, "verEvento");
  if (const TDUDeXmlNode* det = Filho(inf, "detEvento")) LerDetEvento(det);
}

void TRetEventoNFe::LerRetorno(const TDUDeXmlNode* no, TPartesGuardadas& partes) {
  // The header is read from this element, passed as both node arguments, with
  // TLeituraAmbiente::SeInformado.
  LerCabecalho(no, no, TLeituraAmbiente::SeInformado);
  idLote = Inteiro64(no, "idLote");
  cOrgao = Inteiro(no, "cOrgao");
  // A second read of the same object lists the new answer's registrations only.
  retEvento.Clear();
  // A retEvento without infEvento adds no entry.
  for (const TDUDeXmlNode* ret : Filhos(no, "retEvento")) {
    const TDUDeXmlNode* inf = Filho(ret, "infEvento");
    // No tpDFe is passed here, so the declaration's default kind word picks the key tag.
    if (inf) LerRetInfEvento(inf, retEvento.New()->RetInfEvento, partes);
  }
}

void LerRetInfEvento(const TDUDeXmlNode* inf, TRetInfEvento& item, TPartesGuardadas& partes, std::string_view tpDFe) {
  const std::string tipo(tpDFe);
  const std::string ambiente = Texto(inf, "tpAmb");
  bool ok = false;
  // XML keeps the element's text, recorded among partes.
  item.XML = TextoElemento(inf, partes);
  item.Id = Atributo(inf, "Id");
  item.tpAmb = AmbienteLeniente(ambiente);
  item.tpAmbInformado = AmbienteInformado(ambiente);
  item.verAplic = Texto(inf, "verAplic");
  item.cOrgao = Inteiro(inf, "cOrgao");
  item.cStat = Inteiro(inf, "cStat");
  item.xMotivo = Texto(inf, "xMotivo");
  // The key tag is built from tpDFe: "CTe" reads chCTe. The value always lands in chNFe, whatever
  // the kind.
  item.chNFe = Texto(inf, "ch" + tipo);
  item.tpEvento = pcnConversao::StrToTpEventoDFe(Texto(inf, "tpEvento"), ok, tipo);
  item.xEvento = Texto(inf, "xEvento");
  item.nSeqEvento = Inteiro(inf, "nSeqEvento");
  item.CNPJDest = Texto(inf, "CNPJDest");
  // A CPF recipient is taken when CNPJDest is absent or empty.
  if (item.CNPJDest.empty()) item.CNPJDest = Texto(inf, "CPFDest");
  item.emailDest = Texto(inf, "emailDest");
  item.cOrgaoAutor = Inteiro(inf, "cOrgaoAutor");
  item.dhRegEvento = DataHora(inf, "dhRegEvento");
  item.nProt = Texto(inf, "nProt");
  // The list is cleared first, so a reused item holds only this element's pending keys, each one
  // trimmed.
  item.chNFePend.Clear();
  for (const TDUDeXmlNode* pendente : Filhos(inf, "chNFePend"))
    item.chNFePend.New()->ChavePend = base::Trim(pendente->Content());
}

namespace {

// The bytes of an element of that name written with `conteudo` characters inside, as
// the layouts write it (no prefix, no blanks).
constexpr std::size_t Campo(std::string_view nome, std::size_t conteudo = 1) { return 2 * nome.size() + 5 + conteudo; }
// A group of items, its nItem attribute and the required fields of one character
// whose bytes `campos` adds up.
constexpr std::size_t Grupo(std::string_view nome, std::size_t campos) {
  // The nItem attribute text is 10 bytes. Grupo("gCredito", 22+22) = 21+10+44 = 75.
  return Campo(nome, 0) + std::string_view(" nItem=\"1\"").size() + campos;
}
// Two one-digit values: 14 + 14 = 28 bytes.
constexpr std::size_t kValores = Campo("vIBS") + Campo("vCBS");
// gControleEstoque with its quantity and unit (and what more `campos` adds).
constexpr std::size_t Estoque(std::string_view quantidade, std::string_view unidade, std::size_t campos = 0) {
  // Estoque("qComb", "uComb") = 37 + 16 + 16 = 69 bytes.
  return Campo("gControleEstoque", 0) + Campo(quantidade) + Campo(unidade) + campos;
}

// Each list of an event's items against its layout: as many as the layout admits, and
// the fewest bytes its items take in an answer, each written at its shortest (its
// tags and required fields). A record, where its list keeps it beside the allocator's
// own, takes at most five times those bytes (a payment of 69 bytes is a record of some
// 320), so the items the answer's bytes can hold take in memory at most five times it.
struct TItens {
  // Running sum, over every list counted, of its item count times its bytes per item.
  std::size_t bytes = 0;
  std::string alem;  // the first list past its layout's count

  // kBytes is the fewest bytes one item takes. The assertion stops the build when a record plus 32
  // bytes passes five times that, which keeps the five-times bound true for each list counted.
  template <std::size_t kBytes, class T>
  void Contar(const base::OwningList<T>& lista, std::string_view nome, std::size_t maximo) {
    static_assert(sizeof(T) + 32 <= 5 * kBytes, "um registro de item maior que cinco vezes o texto que o escreve");
    const auto quantos = static_cast<std::size_t>(lista.Count());
    bytes += quantos * kBytes;
    // Only the first list past its count is named, though later lists still add their bytes. With
    // 51 chNFePend and a maximum of 50, the text is "51 chNFePend, mais que os 50 que o leiaute
    // admite".
    if (alem.empty() && quantos > maximo)
      alem = std::to_string(quantos) + " " + std::string(nome) + ", mais que os " + std::to_string(maximo) +
             " que o leiaute admite";
  }
};

// The count every tax-reform group list below is held to.
constexpr std::size_t kItensDeGrupo = 990;

}  // namespace

// Gives the fewest bytes the filled lists could have been written in. alemDoLeiaute gets the first
// list past its count, or "" when there is none. Every list is counted, whatever the event kind.
std::size_t TRetEventoNFe::BytesDosItens(std::string& alemDoLeiaute) const {
  const TDetEvento& d = InfEvento.detEvento;
  TItens itens;
  // 25 bytes of tags, 12 of the numItem attribute and 22 of qtdeItem: 59 bytes for each item.
  itens.Contar<Campo("itemPedido", 0) + std::string_view(" numItem=\"1\"").size() + Campo("qtdeItem")>(
      d.itemPedido, "itemPedido", 990);
  // At its shortest an autXML holds a CPF of 11 digits: 17 + 22 = 39 bytes.
  itens.Contar<Campo("autXML", 0) + Campo("CPF", 11)>(d.autXML, "autXML", 1);
  // A payment counts 17 + 15 + 14 + 23 = 69 bytes: its tags and tPag, vPag and dPag at their
  // shortest.
  itens.Contar<Campo("detPag", 0) + Campo("tPag", 2) + Campo("vPag") + Campo("dPag", 10)>(d.detPag, "detPag", 100);
  itens.Contar<Grupo("gCredPres", Campo("vBC"))>(d.gCredPres, "gCredPres", kItensDeGrupo);
  itens.Contar<Grupo("gConsumo", kValores + Estoque("qConsumo", "uConsumo") + Campo("DFeReferenciado", 0) +
                                     Campo("chaveAcesso") + Campo("nItem"))>(d.gConsumo, "gConsumo", kItensDeGrupo);
  itens.Contar<Grupo("gPerecimento", kValores + Estoque("qPerecimento", "uPerecimento"))>(
      d.gPerecimento, "gPerecimento", kItensDeGrupo);
  itens.Contar<Grupo("gImobilizacao", kValores + Estoque("qImobilizado", "uImobilizado"))>(
      d.gImobilizacao, "gImobilizacao", kItensDeGrupo);
  itens.Contar<Grupo("gConsumoComb", kValores + Estoque("qComb", "uComb"))>(d.gConsumoComb, "gConsumoComb",
                                                                            kItensDeGrupo);
  itens.Contar<Grupo("gCredito", Campo("vCredIBS") + Campo("vCredCBS"))>(d.gCredito, "gCredito", kItensDeGrupo);
  // The FgConsumoZFM and FgPerecimentoForn lists are counted under the element names the answer
  // writes, each with its own set of fields.
  itens.Contar<Grupo("gConsumo", kValores + Estoque("qtde", "unidade"))>(d.gConsumoZFM(), "gConsumo", kItensDeGrupo);
  itens.Contar<Grupo("gPerecimento", kValores + Estoque("qPerecimento", "uPerecimento", kValores))>(
      d.gPerecimentoForn(), "gPerecimento", kItensDeGrupo);
  itens.Contar<Grupo("gItemNaoFornecido", kValores + Estoque("qNaoFornecida", "uNaoFornecida"))>(
      d.gItemNaoFornecido(), "gItemNaoFornecido", kItensDeGrupo);
  // chNFePend is counted for each registration, and each list is held to 50 on its own.
  for (const auto& item : retEvento)
    itens.Contar<Campo("chNFePend", 44)>(item->RetInfEvento.chNFePend, "chNFePend", 50);
  alemDoLeiaute = std::move(itens.alem);
  return itens.bytes;
}

bool TRetEventoNFe::LerXml() {
  // The callback gets the parsed root and picks a branch by its local name.
  return LerResposta(*this, XmlRetorno, [this](const TDUDeXmlNode* raiz, TPartesGuardadas& partes) {
    const std::string nome = raiz->LocalName();
    // A procEventoNFe or envEvento carries the event with its registrations beside it. A root
    // without evento makes the callback return false before anything else is read.
    if (nome == "procEventoNFe" || nome == "envEvento") {
      versao = Atributo(raiz, "versao");
      const TDUDeXmlNode* evento = Filho(raiz, "evento");
      if (!evento) return false;
      LerInfEvento(Filho(evento, "infEvento"));
      LerRetorno(raiz, partes);
    } else if (nome == "NFeDFe") {
      // In the distribution wrapper the event sits two procEventoNFe deep. A missing inner one
      // returns false.
      const TDUDeXmlNode* externo = Filho(raiz, "procEventoNFe");
      const TDUDeXmlNode* proc = Filho(externo, "procEventoNFe");
      if (!proc) return false;
      versao = Atributo(proc, "versao");
      const TDUDeXmlNode* evento = Filho(proc, "evento");
      if (!evento) return false;
      LerInfEvento(Filho(evento, "infEvento"));
      // The registration lies beside the event, in the inner procEventoNFe; the
      // wrapper itself holds neither a version nor a retEvento.
      LerRetorno(proc, partes);
    } else if (nome == "retEnvEvento") {
      // An answer to a batch holds registrations only; InfEvento is left as it was.
      LerRetorno(raiz, partes);
    } else if (nome == "evento") {
      // A bare event has no registration, so retEvento keeps what it held.
      LerInfEvento(Filho(raiz, "infEvento"));
    }
    // Every branch, and any other root name, ends here and returns true. The signature is looked
    // for only under the root element itself.
    DUDeXmlBase::LerSignature(Filho(raiz, "Signature"), signature);
    return true;
  });
}
