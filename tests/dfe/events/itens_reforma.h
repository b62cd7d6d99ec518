#pragma once
// Events whose detail lists items (the tax-reform credit, consumption, perishing,
// immobilisation and fuel events, the request to extend a suspension, and the
// conciliation of a note's payments), filled with
// as many item groups as their layouts allow, for the tests and benchmarks that need the
// largest genuine events there are: as the program's own writer makes them, in the
// frame of a registered event (procEventoNFe), and as a gateway that indents what it
// passes on gives them.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"
#include "dfe/events/evento_nfe.h"

namespace itens_reforma {

using enum TDUDeTipoEvento;

// The most item groups an event's layout allows.
inline constexpr int kMaximoDeGrupos = 990;

// The kinds whose item lists the writer writes from lists a caller fills.
inline constexpr TDUDeTipoEvento kTipos[] = {teSolicApropCredPres,        teDestItemConsPessoal,
                                             tePerecPerdaRouboFurtoTranspContratAqu, teImobilizacaoItem,
                                             teSolicApropCredCombustivel, teSolicApropCredBensServicos,
                                             tePedProrrog1};

// `grupos` item groups of that kind, numbered from 1, with amounts of a busy shop's
// (thousands, in cents) and, where an item names a document, the key given.
inline void Preencher(TDetEvento& d, TDUDeTipoEvento tipo, int grupos, const std::string& chave) {
  for (int i = 1; i <= grupos; ++i) {
    const double valor = 1000 + i + 0.25, imposto = 100 + i * 0.01, quantidade = 10 + i * 0.5;
    switch (tipo) {
      case teSolicApropCredPres: {
        TgCredPresCollectionItem* g = d.gCredPres.New();
        g->nItem = i;
        g->vBC = valor;
        g->gIBS = {TcCredPres::cp01, 1.5, imposto};
        g->gCBS = {TcCredPres::cp13, 2.25, imposto};
        break;
      }
      case teDestItemConsPessoal: {
        TgConsumoCollectionItem* g = d.gConsumo.New();
        g->nItem = i;
        g->vIBS = imposto;
        g->vCBS = imposto;
        g->gControleEstoque = {quantidade, "UN"};
        g->DFeReferenciado.chaveAcesso = chave;
        g->DFeReferenciado.nItem = i;
        break;
      }
      case tePerecPerdaRouboFurtoTranspContratAqu: {
        TgPerecimentoCollectionItem* g = d.gPerecimento.New();
        g->nItem = i;
        g->vIBS = imposto;
        g->vCBS = imposto;
        g->gControleEstoque = {quantidade, "UN"};
        break;
      }
      case teImobilizacaoItem: {
        TgImobilizacaoCollectionItem* g = d.gImobilizacao.New();
        g->nItem = i;
        g->vIBS = imposto;
        g->vCBS = imposto;
        g->gControleEstoque = {quantidade, "UN"};
        break;
      }
      case teSolicApropCredCombustivel: {
        TgConsumoCombCollectionItem* g = d.gConsumoComb.New();
        g->nItem = i;
        g->vIBS = imposto;
        g->vCBS = imposto;
        g->gControleEstoque = {quantidade, "L"};
        break;
      }
      case teSolicApropCredBensServicos: {
        TgCreditoCollectionItem* g = d.gCredito.New();
        g->nItem = i;
        g->vCredIBS = imposto;
        g->vCredCBS = imposto;
        break;
      }
      case teConcFinanceira: {
        // Cash payments, written as short as the layout writes a payment.
        TdetPagCollectionItem* g = d.detPag.New();
        g->indPag = TpcnIndicadorPagamento::ipNenhum;
        g->tPag = TpcnFormaPagamento::fpDinheiro;
        g->vPag = base::Currency::FromInt(i);
        g->dPag = base::EncodeDate(2024, 5, 10);
        break;
      }
      case tePedProrrog1: {
        TitemPedidoCollectionItem* g = d.itemPedido.New();
        g->numItem = i;
        g->qtdeItem = base::Currency::FromDouble(quantidade);
        break;
      }
      default:
        return;
    }
  }
}

// The event of that kind and sequence number for the key, with `grupos` item groups, by
// the shop of the key's CNPJ, in homologation, its author the one its layout takes.
inline void Preencher(TInfEvento& inf, const std::string& chave, TDUDeTipoEvento tipo, int sequencia, int grupos) {
  inf.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  inf.CNPJ = chave.substr(6, 14);
  inf.chNFe = chave;
  inf.dhEvento = base::EncodeDateTime(2024, 5, 10, 14, 30, 0);
  inf.tpEvento = tipo;
  inf.nSeqEvento = sequencia;
  inf.versaoEvento = "1.00";
  TDetEvento& d = inf.detEvento;
  d.cOrgaoAutor = inf.cOrgao();
  const bool emitente = tipo == teSolicApropCredPres || tipo == teDestItemConsPessoal;
  d.tpAutor = emitente ? TpcnTipoAutor::taEmpresaEmitente : TpcnTipoAutor::taEmpresaDestinataria;
  d.verAplic = "Velmora-1.0";
  d.nProt = "135240000012345";
  Preencher(d, tipo, grupos, chave);
}

// That event alone in a batch (envEvento) as the writer makes it; the signer adds the
// Signature.
inline std::string Lote(const std::string& chave, TDUDeTipoEvento tipo, int sequencia, int grupos) {
  TEventoNFe w;
  w.idLote = sequencia;
  w.Versao = "1.00";
  Preencher(w.Evento().New()->InfEvento, chave, tipo, sequencia, grupos);
  w.GerarXml();
  return w.XmlEnvio;
}

// The element `nome` of the text, tags included; empty when absent.
inline std::string Elemento(std::string_view xml, std::string_view nome) {
  const std::size_t inicio = xml.find("<" + std::string(nome));
  const std::string fim = "</" + std::string(nome) + ">";
  const std::size_t final = xml.rfind(fim);
  if (inicio == std::string_view::npos || final == std::string_view::npos) return {};
  return std::string(xml.substr(inicio, final + fim.size() - inicio));
}

// The text as a gateway that indents what it passes on gives it: each element on a line
// of its own, two blanks a level, text left inside its element.
inline std::string Indentado(std::string_view xml) {
  std::string saida;
  saida.reserve(xml.size() * 2);
  int nivel = 0;
  bool depoisDeMarca = false;  // the last thing written ends a tag
  for (std::size_t i = 0; i < xml.size();) {
    if (xml[i] != '<') {
      const std::size_t proximo = std::min(xml.find('<', i), xml.size());
      saida.append(xml.substr(i, proximo - i));
      i = proximo;
      depoisDeMarca = false;
      continue;
    }
    const std::size_t fim = xml.find('>', i);
    const std::string_view marca = xml.substr(i, fim + 1 - i);
    const bool fecha = marca.starts_with("</"), vazia = marca.ends_with("/>"),
               declaracao = marca.starts_with("<?");
    if (fecha) --nivel;
    if (depoisDeMarca) saida += "\n" + std::string(2 * static_cast<std::size_t>(nivel), ' ');
    saida.append(marca);
    if (!fecha && !vazia && !declaracao) ++nivel;
    depoisDeMarca = true;
    i = fim + 1;
  }
  return saida;
}

}  // namespace itens_reforma
