// The detEvento layouts of the tax-reform events (IBS and CBS credits, consumption,
// immobilisation, perishing, supply, payment settlement, generic cancellation,
// succession transfers, delivery-forecast update).
#include "dfe/events/campos_evento.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"

namespace DFeEventos {

namespace {

using enum TDUDeTipoEvento;

// Most entries any item group may carry; Itens hands it to Repetir for every list in this file.
constexpr int kLimiteItens = 990;

// Amounts, quantities and units of the item groups.
void Montante(Campos& g, std::string_view id, std::string_view tag, double valor) {
  // Every amount is a required two-decimal field with the bounds 1 and 15, and its value goes
  // through Variant as a double.
  g.Decimal(TDUDeTipoCampo::tcDe2, id, tag, 1, 15, kObrigatorio, Variant(valor));
}
void Quantidade(Campos& g, std::string_view id, std::string_view tag, int maximo, double valor) {
  // Four-decimal quantities whose upper bound comes from the caller, so the stock-control layouts
  // can differ: 15 by default in IdsItem, 14 for the items not supplied.
  g.Decimal(TDUDeTipoCampo::tcDe4, id, tag, 1, maximo, kObrigatorio, Variant(valor));
}
void Unidade(Campos& g, std::string_view id, std::string_view tag, std::string_view valor) {
  // Units are required text of 1 to 6 characters.
  g.Texto(id, tag, 1, 6, kObrigatorio, valor);
}

// One group per entry, named by the element, carrying the entry's nItem.
template <class Lista, class Escrever>
void Itens(Campos& det, const Lista& lista, std::string_view grupo, Escrever escrever) {
  // The lambda sets nItem as an attribute on the group's own node before the layout's fields, so
  // every item group carries its entry's number; escrever then fills the same group.
  det.Repetir(lista, grupo, kLimiteItens, [&](Campos& g, const auto& item) {
    g.No()->SetAttribute("nItem", std::to_string(item.nItem));
    escrever(g, item);
  });
}

// The element IDs of an item's values and of its stock-control quantity and unit.
struct IdsItem {
  std::string_view vIBS, vCBS, quantidade, unidade;
  // The upper bound of the quantity field; only the layout of items not supplied overrides it,
  // with 14.
  int maximo_quantidade = 15;
};
// The IDs shared by the four HP layouts that write only values and stock control (personal
// consumption, perishing at the acquirer, immobilisation and fuel); the quantity bound stays at
// 15.
constexpr IdsItem kIdsHP{"HP25", "HP26", "HP28", "HP29"};

// vIBS and vCBS of an item, then its stock-control group with quantity and unit; the
// group is handed back for the layouts that add more to it.
template <class Item>
Campos ValoresEEstoque(Campos& g, const Item& item, const IdsItem& ids, std::string_view tag_quantidade,
                       double quantidade, std::string_view tag_unidade, std::string_view unidade) {
  // The item's own vIBS and vCBS come before the stock-control group, so they are written as
  // direct children of the item group.
  Montante(g, ids.vIBS, "vIBS", item.vIBS);
  Montante(g, ids.vCBS, "vCBS", item.vCBS);
  // Returned by value so a caller can keep writing into the same stock-control element; the
  // perishing-at-the-supplier layout adds its own vIBS and vCBS there.
  Campos estoque = g.Grupo("gControleEstoque");
  Quantidade(estoque, ids.quantidade, tag_quantidade, ids.maximo_quantidade, quantidade);
  Unidade(estoque, ids.unidade, tag_unidade, unidade);
  return estoque;
}

void CreditoPresumido(Campos& item, std::string_view grupo, const TgIBSgCBS& g) {
  // An item with no presumed-credit classification gets no group at all, rather than an empty one.
  if (g.cCredPres == TcCredPres::cpNenhum) return;
  Campos c = item.Grupo(grupo);
  // The classification code goes out in its two-character text form.
  c.Texto("HP27", "cCredPres", 2, 2, kObrigatorio, DUDeDFe::Conversao::cCredPresToStr(g.cCredPres),
          "Código de Classificação do Crédito Presumido");
  c.Decimal(TDUDeTipoCampo::tcDe2, "HP28", "pCredPres", 1, 7, kObrigatorio, Variant(g.pCredPres));
  Montante(c, "HP29", "vCredPres", g.vCredPres);
}

// The opening shared by every kind but the generic cancellation: cOrgaoAutor, tpAutor
// and verAplic, with the IDs of the kind's layout.
Campos Abrir(const Campos& infEvento, std::string_view versao, const TInfEvento& inf, std::string_view id_orgao,
             std::string_view id_tipo) {
  const TDetEvento& d = inf.detEvento;
  // Every kind opened here shares the P19 ID for detEvento; only the generic cancellation opens
  // with HP19 and writes its own author fields.
  Campos det = AbrirDetEvento(infEvento, versao, "P19", inf);
  // The caller supplies the IDs of cOrgaoAutor and tpAutor, which is what tells the two layout
  // tables apart; the author type goes out in its text form.
  Autor(det, id_orgao, d.cOrgaoAutor, id_tipo, pcnConversaoNFe::TipoAutorToStr(d.tpAutor));
  VersaoAplicativo(det, "P22", d.verAplic);
  return det;
}

}  // namespace

bool EventoReformaTributaria(TDUDeTipoEvento tipo) {
  // A range check on the enumeration's declaration order: every kind declared between the generic
  // cancellation and the delivery-forecast update counts, so a new tax-reform kind must be
  // declared inside that range, and one declared outside it is not taken.
  return tipo >= teCancGenerico && tipo <= teAtualizacaoDataPrevisaoEntrega;
}

void GerarDetReformaTributaria(const Campos& infEvento, std::string_view versao, const TInfEvento& inf) {
  const TDetEvento& d = inf.detEvento;
  // Kinds of the first table (112xxx, 212xxx) number their author fields P20/P21,
  // the others HP20/HP21.
  auto abrir_p = [&] { return Abrir(infEvento, versao, inf, "P20", "P21"); };
  auto abrir_hp = [&] { return Abrir(infEvento, versao, inf, "HP20", "HP21"); };
  switch (inf.tpEvento) {
    case teCancGenerico: {
      // The generic cancellation writes cOrgaoAutor as an integer and no tpAutor, then the kind
      // and protocol of the event it cancels; nProtEvento takes 15 to 17 characters.
      Campos det = AbrirDetEvento(infEvento, versao, "HP19", inf);
      det.Inteiro("HP20", "cOrgaoAutor", 1, 2, kObrigatorio, d.cOrgaoAutor);
      VersaoAplicativo(det, "P21", d.verAplic);
      det.Texto("HP22", "tpEventoAut", 6, 6, kObrigatorio, d.tpEventoAut);
      det.Texto("HP23", "nProtEvento", 15, 17, kObrigatorio, d.nProtEvento);
      return;
    }
    case tePagIntegLibCredPresAdq: {
      Campos det = abrir_hp();
      // indQuitacao is always written as "1", whatever the detEvento holds.
      det.Texto("P23", "indQuitacao", 1, 1, kObrigatorio, "1");
      return;
    }
    case teImporALCZFM: {
      Campos det = abrir_p();
      Itens(det, d.gConsumoZFM(), "gConsumo", [](Campos& g, const TgConsumoZFMCollectionItem& i) {
        const auto& e = i.gControleEstoque;
        // The ZFM consumption items use the P IDs of the first table with the default quantity
        // bound.
        ValoresEEstoque(g, i, {"P25", "P26", "P28", "P29"}, "qtde", e.qtde, "unidade", e.unidade);
      });
      return;
    }
    case tePerecPerdaRouboFurtoTranspContratFornec: {
      Campos det = abrir_p();
      Itens(det, d.gPerecimentoForn(), "gPerecimento", [](Campos& g, const TgPerecimentoFornCollectionItem& i) {
        const auto& e = i.gControleEstoque;
        // This layout takes back the stock-control group and adds the perished vIBS and vCBS after
        // the quantity and unit, under P31 and P32.
        Campos estoque = ValoresEEstoque(g, i, {"P25", "P26", "P28", "P29"}, "qPerecimento", e.qPerecimento,
                                         "uPerecimento", e.uPerecimento);
        Montante(estoque, "P31", "vIBS", e.vIBS);
        Montante(estoque, "P32", "vCBS", e.vCBS);
      });
      return;
    }
    case teFornecNaoRealizPagAntec: {
      Campos det = abrir_p();
      Itens(det, d.gItemNaoFornecido(), "gItemNaoFornecido",
            [](Campos& g, const TgItemNaoFornecidoCollectionItem& i) {
              const auto& e = i.gControleEstoque;
              // The fifth member lowers the quantity bound to 14 for this layout only; here vIBS
              // and vCBS take P24 and P25 instead of P25 and P26.
              ValoresEEstoque(g, i, {"P24", "P25", "P28", "P29", 14}, "qNaoFornecida", e.qNaoFornecida,
                              "uNaoFornecida", e.uNaoFornecida);
            });
      return;
    }
    case teSolicApropCredPres: {
      Campos det = abrir_hp();
      Itens(det, d.gCredPres, "gCredPres", [](Campos& g, const TgCredPresCollectionItem& i) {
        // vBC comes before the two presumed-credit groups, and either group is left out when its
        // classification is none.
        Montante(g, "HP22", "vBC", i.vBC);
        CreditoPresumido(g, "gIBS", i.gIBS);
        CreditoPresumido(g, "gCBS", i.gCBS);
      });
      return;
    }
    case teDestItemConsPessoal: {
      Campos det = abrir_hp();
      Itens(det, d.gConsumo, "gConsumo", [](Campos& g, const TgConsumoCollectionItem& i) {
        ValoresEEstoque(g, i, kIdsHP, "qConsumo", i.gControleEstoque.qConsumo, "uConsumo",
                        i.gControleEstoque.uConsumo);
        // Each consumption item also names the document it came from: an access key of at most 44
        // characters and the item number in it, of 1 to 3 digits.
        Campos ref = g.Grupo("DFeReferenciado");
        ref.Texto("HP31", "chaveAcesso", 1, 44, kObrigatorio, i.DFeReferenciado.chaveAcesso);
        ref.Inteiro("HP32", "nItem", 1, 3, kObrigatorio, i.DFeReferenciado.nItem);
      });
      return;
    }
    case tePerecPerdaRouboFurtoTranspContratAqu: {
      Campos det = abrir_hp();
      Itens(det, d.gPerecimento, "gPerecimento", [](Campos& g, const TgPerecimentoCollectionItem& i) {
        ValoresEEstoque(g, i, kIdsHP, "qPerecimento", i.gControleEstoque.qPerecimento, "uPerecimento",
                        i.gControleEstoque.uPerecimento);
      });
      return;
    }
    case teAceiteDebitoApuracaoNotaCredito: {
      Campos det = abrir_hp();
      // Written as the enumeration's integer, while the succession transfers write the same field
      // through its text conversion.
      det.Inteiro("P23", "indAceitacao", 1, 1, kObrigatorio, static_cast<int>(d.indAceitacao));
      return;
    }
    case teImobilizacaoItem: {
      Campos det = abrir_hp();
      Itens(det, d.gImobilizacao, "gImobilizacao", [](Campos& g, const TgImobilizacaoCollectionItem& i) {
        ValoresEEstoque(g, i, kIdsHP, "qImobilizado", i.gControleEstoque.qImobilizado, "uImobilizado",
                        i.gControleEstoque.uImobilizado);
      });
      return;
    }
    case teSolicApropCredCombustivel: {
      Campos det = abrir_hp();
      Itens(det, d.gConsumoComb, "gConsumoComb", [](Campos& g, const TgConsumoCombCollectionItem& i) {
        ValoresEEstoque(g, i, kIdsHP, "qComb", i.gControleEstoque.qComb, "uComb", i.gControleEstoque.uComb);
      });
      return;
    }
    case teSolicApropCredBensServicos: {
      Campos det = abrir_hp();
      Itens(det, d.gCredito, "gCredito", [](Campos& g, const TgCreditoCollectionItem& i) {
        // Credit on goods and services carries only the two credit amounts per item, with no stock
        // control.
        Montante(g, "HP25", "vCredIBS", i.vCredIBS);
        Montante(g, "HP26", "vCredCBS", i.vCredCBS);
      });
      return;
    }
    case teManifPedTransfCredIBSSucessao:
    // Both succession transfers share one layout; only the event kind tells them apart.
    case teManifPedTransfCredCBSSucessao: {
      Campos det = abrir_p();
      det.Texto("P23", "indAceitacao", 1, 1, kObrigatorio, DUDeDFe::Conversao::IndAceitacaoToStr(d.indAceitacao));
      return;
    }
    case teAtualizacaoDataPrevisaoEntrega: {
      Campos det = abrir_p();
      // The forecast date is a required date field of exactly ten characters.
      det.Data("P23", "dPrevEntrega", 10, 10, kObrigatorio, d.dPrevEntrega);
      return;
    }
    default:
      // Kinds outside this switch write no detEvento here.
      return;
  }
}

}  // namespace DFeEventos
