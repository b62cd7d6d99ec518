// imposto and the item tax groups other than ICMS and the tax-reform ones, with the
// returned-goods tax, the presumed credits of prod and the item observations.
#include "base/text.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace L = nfe_escrita::linhas;
using base::Currency;
using DUDeXmlBase::kMsgConteudoInvalido;

namespace {

// Strictly above zero, so negative amounts count as absent just like zero.
bool Positivo(Currency v) { return v > Currency(); }

// These CSTs (01–05 and 51–55) go to the IPINT group, which carries only the CST. Every other CST
// goes to IPITrib.
bool IPINaoTributado(TpcnCstIpi cst) {
  switch (cst) {
    case TpcnCstIpi::ipi01:
    case TpcnCstIpi::ipi02:
    case TpcnCstIpi::ipi03:
    case TpcnCstIpi::ipi04:
    case TpcnCstIpi::ipi05:
    case TpcnCstIpi::ipi51:
    case TpcnCstIpi::ipi52:
    case TpcnCstIpi::ipi53:
    case TpcnCstIpi::ipi54:
    case TpcnCstIpi::ipi55:
      return true;
    default:
      return false;
  }
}

// The PIS/COFINS situation group of a CST position (the two enumerations run in
// parallel): 0 Aliq, 1 Qtde, 2 NT, 3 Outr.
template <class CST>
int FormaPisCofins(CST cst, CST c03, CST c04, CST c09) {
  // Relies on the enumeration order. Examples: CST 01 or 02 falls below 03 and gives 0 (Aliq). 03
  // gives 1 (Qtde). 04 through 09 give 2 (NT). Anything after 09, such as 49 or 99, gives 3
  // (Outr).
  if (cst < c03) return 0;
  if (cst == c03) return 1;
  if (cst >= c04 && cst <= c09) return 2;
  return 3;
}

// The PIS or COFINS element of an item.
xmlNodePtr PisCofins(Emissor& e, const L::LinhasPisCofins& l, const char* nome, const std::string& codigo, int forma, Currency vBC, Currency aliquota, Currency valor, Currency qBCProd, Currency vAliqProd) {
  // forma must be 0–3. The subgroup name joins the tax name and the suffix, for example PIS with 0
  // gives PISAliq.
  static const char* const kGrupos[] = {"Aliq", "Qtde", "NT", "Outr"};
  xmlNodePtr g = e.Grupo(nome);
  const std::string grupo = std::string(nome) + kGrupos[forma];
  xmlNodePtr s = e.Grupo(g, grupo.c_str());
  e.Texto(s, l.CST, codigo);
  auto por_aliquota = [&] {
    e.Valor(s, l.vBC, vBC);
    e.Valor(s, l.aliquota, aliquota);
    e.Valor(s, l.valor, valor);
  };
  auto por_quantidade = [&] {
    e.Valor(s, l.qBCProd, qBCProd);
    e.Valor(s, l.vAliqProd, vAliqProd);
    e.Valor(s, l.valor, valor);
  };
  // NT carries only the CST. Outr warns when both the rate pair and the quantity pair hold values,
  // then uses the quantity form if its pair sums above zero, otherwise the rate form. Example: vBC
  // 100, rate 1.65, quantity 0 gives the rate form.
  switch (forma) {
    case 0: por_aliquota(); break;
    case 1: por_quantidade(); break;
    case 2: break;
    default:
      if (Positivo(aliquota + vBC) && Positivo(vAliqProd + qBCProd))
        e.Alerta(l.id_alerta, l.tag_outr, "Grupo PIS outras operações", l.msg_alerta);
      if (!Positivo(vAliqProd + qBCProd))
        por_aliquota();
      else
        por_quantidade();
  }
  return g;
}

// PISST or COFINSST: the rate form or, replacing it, the quantity form.
xmlNodePtr SubstituicaoTributaria(Emissor& e, const L::LinhasST& l, const char* nome, bool desde400, Currency vBC,
                                  Currency aliquota, Currency qBCProd, Currency vAliqProd, Currency valor,
                                  const std::string& ind_soma) {
  // With every value zero or negative, there is no group.
  if (!(Positivo(vBC) || Positivo(aliquota) || Positivo(qBCProd) || Positivo(vAliqProd) || Positivo(valor)))
    return nullptr;
  const bool por_aliquota = Positivo(aliquota + vBC);
  const bool por_quantidade = Positivo(vAliqProd + qBCProd);
  if (por_aliquota && por_quantidade) e.Alerta(l.id_alerta, nome, l.desc_alerta, l.msg_alerta);
  // A value without base or rate goes in the quantity form, the one whose zeros the
  // layout takes: the tax itself is never dropped.
  xmlNodePtr g = e.Grupo(nome);
  // Example: valor 5 with base, rate, quantity and unit value all 0 gives por_aliquota false, so
  // the quantity form is written with zero qBCProd and vAliqProd, and then the value.
  if (por_quantidade || !por_aliquota) {
    e.Valor(g, l.qBCProd, qBCProd);
    e.Valor(g, l.vAliqProd, vAliqProd);
  } else {
    e.Valor(g, l.vBC, vBC);
    e.Valor(g, l.aliquota, aliquota);
  }
  e.Valor(g, l.valor, valor);
  // indSoma only from 4.00, and only when the converter gives a non-empty text.
  if (desde400 && !ind_soma.empty()) e.Texto(g, l.indSoma, ind_soma);
  return g;
}

// Whether the destination state's share holds a value the layout writes: any of them,
// not only the partition's rate, so no value is dropped.
bool ICMSUFDestComValor(const TICMSUFDest& u, bool desde400) {
  // vBCFCPUFDest counts only from 4.00, matching Gerar_ICMSUFDest, which writes it only from then.
  return Positivo(u.vBCUFDest) || (desde400 && Positivo(u.vBCFCPUFDest)) || Positivo(u.pFCPUFDest) ||
         Positivo(u.pICMSUFDest) || Positivo(u.pICMSInter) || Positivo(u.pICMSInterPart) ||
         Positivo(u.vFCPUFDest) || Positivo(u.vICMSUFDest) || Positivo(u.vICMSUFRemet);
}

}  // namespace

// vTotTrib comes first. The classic taxes are skipped for credit or debit notes (except a credit
// of type tcRetorno) and for government-purchase payment receipts. IS and IBS/CBS are attempted
// for every item.
xmlNodePtr TNFeXmlWriter::Gerar_imposto(int i) {
  const TDetCollectionItem& item = NFe->Det[i];
  const TImposto& I = item.Imposto;
  const TIde& Ide = NFe->Ide;
  xmlNodePtr g = FEmissor->Grupo("imposto");
  FEmissor->Valor(g, L::imposto::vTotTrib, I.vTotTrib);
  const bool credito_debito =
      Ide.finNFe == TpcnFinalidadeNFe::fnCredito || Ide.finNFe == TpcnFinalidadeNFe::fnDebito;
  if ((!credito_debito || Ide.tpNFCredito == TtpNFCredito::tcRetorno) &&
      Ide.gCompraGov.tpOperGov != TtpOperGov::togRecebimentoPag) {
    // The small tolerance keeps version 3.00 itself from counting as above 3.00. A service item
    // writes IPI (from 3.00) and ISSQN in place of ICMS and II.
    const bool servico = I.ISSQN.cSitTrib != TpcnISSQNcSitTrib::ISSQNcSitTribVazio ||
                         (FVersao > 3.00 + 1e-9 && !I.ISSQN.cListServ.empty());
    // A group the item was read without stays out: its defaults would write ICMS with
    // no situation, PIS and COFINS of CST 01 and zeros, or II of zeros.
    if (servico) {
      if (VersaoAoMenos(3.00)) Emissor::Anexar(g, Gerar_IPI(i));
      Emissor::Anexar(g, Gerar_ISSQN(i));
    } else {
      if (!GrupoAusente(I.ICMS.Presenca)) Emissor::Anexar(g, Gerar_ICMS(i));
      Emissor::Anexar(g, Gerar_IPI(i));
      if (!GrupoAusente(I.II.Presenca)) Emissor::Anexar(g, Gerar_II(i));
    }
    if (!GrupoAusente(I.PIS.Presenca)) Emissor::Anexar(g, Gerar_PIS(i));
    Emissor::Anexar(g, Gerar_PISST(i));
    if (!GrupoAusente(I.COFINS.Presenca)) Emissor::Anexar(g, Gerar_COFINS(i));
    Emissor::Anexar(g, Gerar_COFINSST(i));
    if (ICMSUFDestComValor(I.ICMSUFDest, VersaoAoMenos(4.00))) Emissor::Anexar(g, Gerar_ICMSUFDest(i));
  }
  Emissor::Anexar(g, Gerar_IS(I.ISel));
  Emissor::Anexar(g, Gerar_IBSCBS(I.IBSCBS));
  return g;
}

// Writes back into the document: an empty cEnq becomes 999 in the model. The group is omitted for
// models other than 55, for non-taxed CSTs unless GerarTagIPIparaNaoTributado is set, and for an
// untouched default group (empty cEnq, CST 00, all zeros).
xmlNodePtr TNFeXmlWriter::Gerar_IPI(int i) {
  TIPI& P = NFe->Det[i].Imposto.IPI;
  if (NFe->Ide.modelo != 55) return nullptr;
  const bool nao_tributado = IPINaoTributado(P.CST);
  if (!Opcoes().GerarTagIPIparaNaoTributado && nao_tributado) return nullptr;
  const Currency zero;
  if (P.cEnq.empty() && P.CST == TpcnCstIpi::ipi00 && P.vBC == zero && P.qUnid == zero && P.vUnid == zero &&
      P.pIPI == zero && P.vIPI == zero)
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("IPI");
  // clEnq only exists below 4.00.
  if (!VersaoAoMenos(4.00)) FEmissor->Texto(g, L::ipi::clEnq, P.clEnq);
  FEmissor->Texto(g, L::ipi::CNPJProd, P.CNPJProd);
  FEmissor->Texto(g, L::ipi::cSelo, P.cSelo);
  FEmissor->Inteiro(g, L::ipi::qSelo, P.qSelo);
  if (P.cEnq.empty()) P.cEnq = "999";
  FEmissor->Texto(g, L::ipi::cEnq, P.cEnq);
  const std::string cst = pcnConversaoNFe::CstIpiToStr(P.CST);
  if (nao_tributado) {
    FEmissor->Texto(FEmissor->Grupo(g, "IPINT"), L::ipi::CST, cst);
    return g;
  }
  // The unit form wins when its pair sums above zero. Otherwise base and rate are written. vIPI is
  // written in either case.
  const bool por_unidade = Positivo(P.vUnid + P.qUnid);
  if (Positivo(P.pIPI + P.vBC) && por_unidade)
    FEmissor->Alerta("O07", "IPITrib", "IPI Tributável",
              "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
  xmlNodePtr trib = FEmissor->Grupo(g, "IPITrib");
  FEmissor->Texto(trib, L::ipi::CST, cst);
  if (!por_unidade) {
    FEmissor->Valor(trib, L::ipi::vBC, P.vBC);
    FEmissor->Valor(trib, L::ipi::pIPI, P.pIPI);
  } else {
    FEmissor->Valor(trib, L::ipi::qUnid, P.qUnid);
    FEmissor->Valor(trib, L::ipi::vUnid, P.vUnid);
  }
  FEmissor->Valor(trib, L::ipi::vIPI, P.vIPI);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_II(int i) {
  const TII& ii = NFe->Det[i].Imposto.II;
  // The CFOP as prod writes it (its digits), so the note read back brings II alike.
  const std::string cfop = base::SomenteNumeros(NFe->Det[i].Prod.CFOP);
  if (!(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF)) &&
      (cfop.empty() || cfop[0] != '3'))
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("II");
  FEmissor->Valor(g, L::ii::vBC, ii.vBc);
  FEmissor->Valor(g, L::ii::vDespAdu, ii.vDespAdu);
  FEmissor->Valor(g, L::ii::vII, ii.vII);
  FEmissor->Valor(g, L::ii::vIOF, ii.vIOF);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_PIS(int i) {
  const TPIS& P = NFe->Det[i].Imposto.PIS;
  const Currency zero;
  // Outside model 55, PIS is left out when all amounts are zero and the CST is not an NT or Outr
  // one (04–09, 49, 99). In model 55, whenever Gerar_imposto calls this, the group is written.
  const bool nt_ou_outr =
      (P.CST >= TCSTPis::pis04 && P.CST <= TCSTPis::pis09) || P.CST == TCSTPis::pis49 || P.CST == TCSTPis::pis99;
  if (NFe->Ide.modelo != 55 && P.vBC == zero && P.pPIS == zero && P.vPIS == zero && P.qBCProd == zero &&
      P.vAliqProd == zero && !nt_ou_outr)
    return nullptr;
  const int forma = FormaPisCofins(P.CST, TCSTPis::pis03, TCSTPis::pis04, TCSTPis::pis09);
  return PisCofins(*FEmissor, L::pis, "PIS", DUDeDFe::Conversao::CSTPisToStr(P.CST), forma, P.vBC, P.pPIS,
                         P.vPIS, P.qBCProd, P.vAliqProd);
}

xmlNodePtr TNFeXmlWriter::Gerar_COFINS(int i) {
  const TCOFINS& P = NFe->Det[i].Imposto.COFINS;
  const Currency zero;
  const bool nt_ou_outr = (P.CST >= TCSTCofins::cof04 && P.CST <= TCSTCofins::cof09) ||
                          P.CST == TCSTCofins::cof49 || P.CST == TCSTCofins::cof99;
  // Same omission rule as PIS, with the COFINS codes.
  if (NFe->Ide.modelo != 55 && P.vBC == zero && P.pCOFINS == zero && P.vCOFINS == zero && P.qBCProd == zero &&
      P.vAliqProd == zero && !nt_ou_outr)
    return nullptr;
  const int forma = FormaPisCofins(P.CST, TCSTCofins::cof03, TCSTCofins::cof04, TCSTCofins::cof09);
  return PisCofins(*FEmissor, L::cofins, "COFINS", DUDeDFe::Conversao::CSTCofinsToStr(P.CST), forma, P.vBC,
                            P.pCOFINS, P.vCOFINS, P.qBCProd, P.vAliqProd);
}

xmlNodePtr TNFeXmlWriter::Gerar_PISST(int i) {
  const TPISST& P = NFe->Det[i].Imposto.PISST;
  return SubstituicaoTributaria(*FEmissor, L::pisst, "PISST", VersaoAoMenos(4.00), P.vBc, P.pPis, P.qBCProd, P.vAliqProd, P.vPIS,
                                pcnConversaoNFe::IndSomaPISSTToStr(P.indSomaPISST));
}

xmlNodePtr TNFeXmlWriter::Gerar_COFINSST(int i) {
  const TCOFINSST& P = NFe->Det[i].Imposto.COFINSST;
  return SubstituicaoTributaria(*FEmissor, L::cofinsst, "COFINSST", VersaoAoMenos(4.00), P.vBC, P.pCOFINS, P.qBCProd, P.vAliqProd,
                                P.vCOFINS, pcnConversaoNFe::IndSomaCOFINSSTToStr(P.indSomaCOFINSST));
}

xmlNodePtr TNFeXmlWriter::Gerar_ISSQN(int i) {
  const TISSQN& S = NFe->Det[i].Imposto.ISSQN;
  namespace Q = L::issqn;
  const bool desde310 = VersaoAoMenos(3.10);
  // The 3.10 amounts only count toward keeping the group from 3.10 on. Beyond those, the group
  // needs an amount, a positive cMunFG, or a service code.
  const bool valor310 = desde310 && (Positivo(S.vDeducao) || Positivo(S.vOutro) || Positivo(S.vDescIncond) ||
                                     Positivo(S.vDescCond) || Positivo(S.vISSRet));
  if (!(Positivo(S.vBC) || Positivo(S.vAliq) || Positivo(S.vISSQN) || valor310 || S.cMunFG > 0 ||
        !S.cListServ.empty()))
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("ISSQN");
  FEmissor->Valor(g, Q::vBC, S.vBC);
  FEmissor->Valor(g, Q::vAliq, S.vAliq);
  FEmissor->Valor(g, Q::vISSQN, S.vISSQN);
  FEmissor->Inteiro(g, Q::cMunFG, S.cMunFG);
  if (!DUDeDFeUtil::ConferirCodigoMunicipio(S.cMunFG))
    FEmissor->Alerta("U05", "cMunFG", Q::cMunFG.desc, kMsgConteudoInvalido);
  // Before 3.10 the service code is typed as text of 3 to 4 characters.
  FEmissor->Texto(g, desde310 ? Q::cListServ : Q::cListServ.Tipo(L::S, 3, 4), S.cListServ);
  if (Opcoes().ValidarListaServicos && !S.cListServ.empty()) {
    const std::string& t = S.cListServ;
    // From 3.10 a code like 01.07 becomes 01 plus 07, which is 107. Before, the whole text is
    // read. Non-numeric text becomes 0.
    const std::string numero = desde310 ? base::Utf8Copy(t, 0, 2) + base::Utf8Copy(t, 3, 2) : t;
    if (!DUDeDFeUtil::ConferirItemListaServico(base::StrToIntDef(numero, 0)))
      FEmissor->Alerta("U06", "cListServ", Q::cListServ.desc, kMsgConteudoInvalido);
  }
  // cSitTrib belongs only to versions from 2.00 up to, but not including, 3.00.
  if (VersaoAoMenos(2.00) && !VersaoAoMenos(3.00)) FEmissor->Texto(g, Q::cSitTrib, pcnConversaoNFe::ISSQNcSitTribToStr(S.cSitTrib));
  if (desde310) {
    FEmissor->Valor(g, Q::vDeducao, S.vDeducao);
    FEmissor->Valor(g, Q::vOutro, S.vOutro);
    FEmissor->Valor(g, Q::vDescIncond, S.vDescIncond);
    FEmissor->Valor(g, Q::vDescCond, S.vDescCond);
    FEmissor->Valor(g, Q::vISSRet, S.vISSRet);
    FEmissor->Texto(g, Q::indISS, pcnConversaoNFe::indISSToStr(S.indISS));
    FEmissor->Texto(g, Q::cServico, S.cServico);
    FEmissor->Inteiro(g, Q::cMun, S.cMun);
    FEmissor->Inteiro(g, Q::cPais, S.cPais);
    FEmissor->Texto(g, Q::nProcesso, S.nProcesso);
    FEmissor->Texto(g, Q::indIncentivo, DUDeDFe::Conversao::indIncentivoToStr(S.indIncentivo));
  }
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSUFDest(int i) {
  const TICMSUFDest& U = NFe->Det[i].Imposto.ICMSUFDest;
  namespace D = L::ufdest;
  xmlNodePtr g = FEmissor->Grupo("ICMSUFDest");
  FEmissor->Valor(g, D::vBCUFDest, U.vBCUFDest);
  // Present from 4.00 only, as in ICMSUFDestComValor.
  if (VersaoAoMenos(4.00)) FEmissor->Valor(g, D::vBCFCPUFDest, U.vBCFCPUFDest);
  FEmissor->Valor(g, D::pFCPUFDest, U.pFCPUFDest);
  FEmissor->Valor(g, D::pICMSUFDest, U.pICMSUFDest);
  FEmissor->Valor(g, D::pICMSInter, U.pICMSInter);
  FEmissor->Valor(g, D::pICMSInterPart, U.pICMSInterPart);
  FEmissor->Valor(g, D::vFCPUFDest, U.vFCPUFDest);
  FEmissor->Valor(g, D::vICMSUFDest, U.vICMSUFDest);
  FEmissor->Valor(g, D::vICMSUFRemet, U.vICMSUFRemet);
  return g;
}

// Always builds the group, with pDevol and an IPI subgroup for the returned IPI. The caller
// decides whether it is added.
xmlNodePtr TNFeXmlWriter::Gerar_impostoDevol(int i) {
  const TDetCollectionItem& item = NFe->Det[i];
  xmlNodePtr g = FEmissor->Grupo("impostoDevol");
  FEmissor->Valor(g, L::devol::pDevol, item.pDevol);
  FEmissor->Valor(FEmissor->Grupo(g, "IPI"), L::devol::vIPIDevol, item.vIPIDevol);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_obsItem(int i) {
  const TDetCollectionItem& item = NFe->Det[i];
  // Neither text present means no obsItem.
  if (item.obsCont.xTexto.empty() && item.obsFisco.xTexto.empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("obsItem");
  auto obs = [&](const TobsItem& o, const char* nome, const char* id, const Linha& texto) {
    if (o.xTexto.empty()) return;
    xmlNodePtr n = FEmissor->Grupo(g, nome);
    // xCampo is written as stored, but it is checked after trimming. More than 20 UTF-8
    // characters, or blank, produces a warning while the element is still written.
    Emissor::Atributo(n, "xCampo", o.xCampo);
    const std::string campo = base::Trim(o.xCampo);
    if (base::Utf8Length(campo) > 20)
      FEmissor->Alerta(id, "xCampo", "Identificação do Campo", DUDeXmlBase::kMsgTamanhoMaior);
    else if (campo.empty())
      FEmissor->Alerta(id, "xCampo", "Identificação do Campo", DUDeXmlBase::kMsgNenhumValor);
    FEmissor->Texto(n, texto, o.xTexto);
  };
  obs(item.obsCont, "obsCont", "VA03", L::obsitem::xTextoCont);
  obs(item.obsFisco, "obsFisco", "VA06", L::obsitem::xTextoFisco);
  return g;
}

// One gCred per presumed credit, in collection order. More than 4 only produces a warning.
TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_gCred(int i) {
  const TCredPresumidoCollection& lista = NFe->Det[i].Prod.CredPresumido;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("gCred");
    FEmissor->Texto(g, L::gcred::cCredPresumido, p->cCredPresumido);
    FEmissor->Valor(g, L::gcred::pCredPresumido, p->pCredPresumido);
    FEmissor->Valor(g, L::gcred::vCredPresumido, p->vCredPresumido);
    nos.push_back(g);
  }
  if (lista.Count() > 4) AlertaOcorrencias("I05g", "gCred", 4, "Quantidade de Documento Fiscal");
  return nos;
}
