// The tax-reform groups: government purchase and prepaid payments in ide, the
// selective tax IS and IBS/CBS with all their subgroups per item, the referenced
// document of an item, and the totals ISTot and IBSCBSTot.
#include "base/datetime.h"
#include "base/text.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/util/dfe_util.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace R = nfe_escrita::linhas::reforma;
using base::Decimal;

namespace {

// Strictly above zero. A zero or negative value counts the same as an unset one, so it never
// brings a group or subgroup by itself.
bool Positivo(Decimal v) { return v > Decimal(); }

// A month of assessment: its year and month, "2026-03".
std::string Competencia(base::TDateTime dt) { return base::FormatDateTime("yyyy-mm", dt); }

// The groups of plain values, element by element.
using D = Decimal;
// C<G> pairs a line description with a pointer to a Decimal member of G. The same table feeds both
// the presence test in AlgumPositivo and the writing in FEmissor->Valores, so a member added to or
// dropped from a table changes both at once.
template <class G>
using C = Campo<G, D>;
// Holds only the Decimal values of IS. uTrib is text, so Gerar_IS tests it on its own next to this
// table.
const C<TgIS> kValoresIS[] = {{R::vBCIS, &TgIS::vBCIS},
                              {R::pIS, &TgIS::pIS},
                              {R::pISEspec, &TgIS::pISEspec},
                              {R::qTrib, &TgIS::qTrib},
                              {R::vIS, &TgIS::vIS}};
// Serves AnexarSubgruposTributo, which tests it, and Gerar_gDif, which writes it. Either rate or
// value above zero brings gDif.
const C<TgDif> kDif[] = {{R::pDif, &TgDif::pDif}, {R::vDif, &TgDif::vDif}};
const C<TgRed> kRed[] = {{R::pRedAliq, &TgRed::pRedAliq}, {R::pAliqEfet, &TgRed::pAliqEfet}};
// The rate and value pairs of the regular taxation. Gerar_gTribRegular writes them after CSTReg
// and cClassTribReg.
const C<TgTribRegular> kTribRegular[] = {
    {R::pAliqEfetRegIBSUF, &TgTribRegular::pAliqEfetRegIBSUF},   {R::vTribRegIBSUF, &TgTribRegular::vTribRegIBSUF},
    {R::pAliqEfetRegIBSMun, &TgTribRegular::pAliqEfetRegIBSMun}, {R::vTribRegIBSMun, &TgTribRegular::vTribRegIBSMun},
    {R::pAliqEfetRegCBS, &TgTribRegular::pAliqEfetRegCBS},       {R::vTribRegCBS, &TgTribRegular::vTribRegCBS}};
const C<TgTribCompraGov> kTribCompraGov[] = {
    {R::pAliqIBSUF, &TgTribCompraGov::pAliqIBSUF},   {R::vTribIBSUF, &TgTribCompraGov::vTribIBSUF},
    {R::pAliqIBSMun, &TgTribCompraGov::pAliqIBSMun}, {R::vTribIBSMun, &TgTribCompraGov::vTribIBSMun},
    {R::pAliqCBS, &TgTribCompraGov::pAliqCBS},       {R::vTribCBS, &TgTribCompraGov::vTribCBS}};
// The four monophase tables each decide in Gerar_gIBSCBSMono whether their own subgroup appears,
// and then give that subgroup its elements.
const C<TgMonoPadrao> kMonoPadrao[] = {{R::qBCMono, &TgMonoPadrao::qBCMono},
                                       {R::adRemIBS, &TgMonoPadrao::adRemIBS},
                                       {R::adRemCBS, &TgMonoPadrao::adRemCBS},
                                       {R::vIBSMono, &TgMonoPadrao::vIBSMono},
                                       {R::vCBSMono, &TgMonoPadrao::vCBSMono}};
const C<TgMonoReten> kMonoReten[] = {{R::qBCMonoReten, &TgMonoReten::qBCMonoReten},
                                     {R::adRemIBSReten, &TgMonoReten::adRemIBSReten},
                                     {R::vIBSMonoReten, &TgMonoReten::vIBSMonoReten},
                                     {R::adRemCBSReten, &TgMonoReten::adRemCBSReten},
                                     {R::vCBSMonoReten, &TgMonoReten::vCBSMonoReten}};
const C<TgMonoRet> kMonoRet[] = {{R::qBCMonoRet, &TgMonoRet::qBCMonoRet},
                                 {R::adRemIBSRet, &TgMonoRet::adRemIBSRet},
                                 {R::vIBSMonoRet, &TgMonoRet::vIBSMonoRet},
                                 {R::adRemCBSRet, &TgMonoRet::adRemCBSRet},
                                 {R::vCBSMonoRet, &TgMonoRet::vCBSMonoRet}};
const C<TgMonoDif> kMonoDif[] = {{R::pDifIBS, &TgMonoDif::pDifIBS},
                                 {R::vIBSMonoDif, &TgMonoDif::vIBSMonoDif},
                                 {R::pDifCBS, &TgMonoDif::pDifCBS},
                                 {R::vCBSMonoDif, &TgMonoDif::vCBSMonoDif}};
// The element lines are transf_vIBS and transf_vCBS, but the members they read are plain vIBS and
// vCBS of TgTransfCred.
const C<TgTransfCred> kTransfCred[] = {{R::transf_vIBS, &TgTransfCred::vIBS}, {R::transf_vCBS, &TgTransfCred::vCBS}};
// Shared by the item group gEstornoCred and the total gEstornoCred of IBSCBSTot, so both write the
// same two elements.
const C<TgEstornoCred> kEstornoCred[] = {{R::vIBSEstCred, &TgEstornoCred::vIBSEstCred},
                                         {R::vCBSEstCred, &TgEstornoCred::vCBSEstCred}};
// The total tables serve Gerar_IBSCBSTot, where any value above zero brings the matching subgroup,
// and its Gerar_IBSCBSTot_* writers.
const C<TgIBSUFTot> kTotIBSUF[] = {{R::tot_uf_vDif, &TgIBSUFTot::vDif},
                                   {R::tot_uf_vDevTrib, &TgIBSUFTot::vDevTrib},
                                   {R::tot_vIBSUF, &TgIBSUFTot::vIBSUF}};
const C<TgIBSMunTot> kTotIBSMun[] = {{R::tot_mun_vDif, &TgIBSMunTot::vDif},
                                     {R::tot_mun_vDevTrib, &TgIBSMunTot::vDevTrib},
                                     {R::tot_vIBSMun, &TgIBSMunTot::vIBSMun}};
const C<TgIBSTot> kTotIBS[] = {{R::tot_vIBS, &TgIBSTot::vIBS},
                               {R::tot_ibs_vCredPres, &TgIBSTot::vCredPres},
                               {R::tot_ibs_vCredPresCondSus, &TgIBSTot::vCredPresCondSus}};
const C<TgCBSTot> kTotCBS[] = {{R::tot_cbs_vDif, &TgCBSTot::vDif},
                               {R::tot_cbs_vDevTrib, &TgCBSTot::vDevTrib},
                               {R::tot_vCBS, &TgCBSTot::vCBS},
                               {R::tot_cbs_vCredPres, &TgCBSTot::vCredPres},
                               {R::tot_cbs_vCredPresCondSus, &TgCBSTot::vCredPresCondSus}};
const C<TgMono> kTotMono[] = {{R::tot_vIBSMono, &TgMono::vIBSMono},           {R::tot_vCBSMono, &TgMono::vCBSMono},
                              {R::tot_vIBSMonoReten, &TgMono::vIBSMonoReten}, {R::tot_vCBSMonoReten, &TgMono::vCBSMonoReten},
                              {R::tot_vIBSMonoRet, &TgMono::vIBSMonoRet},     {R::tot_vCBSMonoRet, &TgMono::vCBSMonoRet}};

// Whether any value of the table is above zero.
template <class G, std::size_t N>
bool AlgumPositivo(const G& g, const C<G> (&campos)[N]) {
  // g.*c.membro reads the member through its pointer. The scan stops at the first positive value,
  // and a table whose values are all zero or below gives false.
  for (const auto& c : campos)
    if (Positivo(g.*c.membro)) return true;
  return false;
}

// The groups of IBSCBS of which an item carries at most one.
enum class GrupoTributacao { nenhum, gIBSCBS, gIBSCBSMono, gTransfCred, gAjusteCompet };

// The group a CST selects, and whether that group is limited to model 55.
struct GrupoDoCST {
  GrupoTributacao grupo;
  bool so_nfe;  // written only in an NF-e (model 55)
};

// Any CST not listed here, cstNenhum included, maps to nenhum. Examples: cst620 gives gIBSCBSMono
// in every model, and cst800 gives gTransfCred only in model 55.
GrupoDoCST GrupoPeloCST(TCSTIBSCBS cst) {
  switch (cst) {
    case TCSTIBSCBS::cst000:
    case TCSTIBSCBS::cst200:
    case TCSTIBSCBS::cst220:
    case TCSTIBSCBS::cst510:
      return {GrupoTributacao::gIBSCBS, false};
    case TCSTIBSCBS::cst515:
    case TCSTIBSCBS::cst550:
    case TCSTIBSCBS::cst830:
      return {GrupoTributacao::gIBSCBS, true};
    case TCSTIBSCBS::cst620:
      return {GrupoTributacao::gIBSCBSMono, false};
    case TCSTIBSCBS::cst800:
      return {GrupoTributacao::gTransfCred, true};
    case TCSTIBSCBS::cst811:
      return {GrupoTributacao::gAjusteCompet, true};
    default:
      return {GrupoTributacao::nenhum, false};
  }
}

// nenhum has no group of its own, so it reports pgAusente.
TPresencaGrupo PresencaDe(const TIBSCBS& t, GrupoTributacao g) {
  switch (g) {
    case GrupoTributacao::gIBSCBS: return t.gIBSCBS.Presenca;
    case GrupoTributacao::gIBSCBSMono: return t.gIBSCBSMono.Presenca;
    case GrupoTributacao::gTransfCred: return t.gTransfCred.Presenca;
    case GrupoTributacao::gAjusteCompet: return t.gAjusteCompet.Presenca;
    default: return TPresencaGrupo::pgAusente;
  }
}

// The group an item writes: the one its CST names, in the models that carry it. An
// item read without that group writes the one it was read with, if any (a group that
// does not match the CST is the document's to answer for, not the writer's to drop),
// and never one of defaults, such as an assessment month that was never set.
GrupoTributacao GrupoEscrito(const TIBSCBS& t, bool modelo55) {
  // The CST's group is taken unless it was marked absent. A group limited to NF-e in another model
  // gives nenhum at once, without trying the fallback. Example: CST 800 in a model other than 55
  // writes no group, even when gTransfCred is marked present.
  const GrupoDoCST pelo_cst = GrupoPeloCST(t.CST);
  if (pelo_cst.grupo != GrupoTributacao::nenhum && !GrupoAusente(PresencaDe(t, pelo_cst.grupo)))
    return pelo_cst.so_nfe && !modelo55 ? GrupoTributacao::nenhum : pelo_cst.grupo;
  // The fallback needs an explicit pgPresente and ignores the model. With more than one group
  // present, this order decides. Example: CST 000 with gIBSCBS marked absent and gIBSCBSMono
  // present writes gIBSCBSMono.
  for (GrupoTributacao g : {GrupoTributacao::gIBSCBS, GrupoTributacao::gIBSCBSMono, GrupoTributacao::gTransfCred,
                            GrupoTributacao::gAjusteCompet})
    if (PresencaDe(t, g) == TPresencaGrupo::pgPresente) return g;
  return GrupoTributacao::nenhum;
}

}  // namespace

// Both codes must be set; either one at its none value makes the purchase non-governmental.
// Gerar_gCompraGov, Gerar_gIBSCBS and AnexarSubgruposTributo all rely on this test.
bool TNFeXmlWriter::CompraGovernamental() const {
  const TgCompraGov& gov = NFe->Ide.gCompraGov;
  return gov.tpEnteGov != TtpEnteGov::tcgNenhum && gov.tpOperGov != TtpOperGov::togNenhum;
}

xmlNodePtr TNFeXmlWriter::Gerar_gCompraGov() {
  // The caller gets nullptr and no group is built.
  if (!CompraGovernamental()) return nullptr;
  const TgCompraGov& gov = NFe->Ide.gCompraGov;
  xmlNodePtr g = FEmissor->Grupo("gCompraGov");
  FEmissor->Texto(g, R::tpEnteGov, DUDeDFe::Conversao::tpEnteGovToStr(gov.tpEnteGov));
  FEmissor->Valor(g, R::pRedutor, gov.pRedutor);
  FEmissor->Texto(g, R::tpOperGov, DUDeDFe::Conversao::tpOperGovToStr(gov.tpOperGov));
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_gPagAntecipado() {
  const TgPagAntecipadoCollection& lista = NFe->Ide.gPagAntecipado;
  // The alert fires from 100 references up, with 99 as the limit it reports. Every reference is
  // still written.
  if (lista.Count() >= 100) AlertaOcorrencias("BB02", "refNFe", 99, R::refNFe.desc);
  if (lista.Count() == 0) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("gPagAntecipado");
  for (const auto& ref : lista) FEmissor->Texto(g, R::refNFe, ref->refNFe);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_IS(const TgIS& is) {
  // An item with a situation of the selective tax carries the group: its codes alone
  // when it holds no value (the layout's form for a situation without the tax), else
  // every value it holds, whichever: a tax by unit (pISEspec on qTrib) has no base.
  if (is.CSTIS.empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("IS");
  FEmissor->Texto(g, R::CSTIS, is.CSTIS);
  FEmissor->Texto(g, R::cClassTribIS, is.cClassTribIS);
  // No positive value and no unit: the group ends with the two codes.
  if (!AlgumPositivo(is, kValoresIS) && is.uTrib.empty()) return g;
  FEmissor->Valor(g, R::vBCIS, is.vBCIS);
  FEmissor->Valor(g, R::pIS, is.pIS);
  FEmissor->Valor(g, R::pISEspec, is.pISEspec);
  // Unit and quantity go together. Either one alone brings both, so a quantity is never written
  // without its unit line.
  if (!is.uTrib.empty() || Positivo(is.qTrib)) {
    FEmissor->Texto(g, R::uTrib, is.uTrib);
    FEmissor->Valor(g, R::qTrib, is.qTrib);
  }
  FEmissor->Valor(g, R::vIS, is.vIS);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBS(const TIBSCBS& t) {
  // Without a CST or a classification the item has no group, and the total flag is left as it was.
  if (t.CST == TCSTIBSCBS::cstNenhum || t.cClassTrib.empty()) return nullptr;
  // Gerar_IBSCBSTot writes IBSCBSTot only when this flag is set, so the items must be generated
  // before the totals. Nothing in this file clears the flag again.
  FpGerarGrupoIBSCBSTot = true;
  // The model decides both the CST groups limited to NF-e and the stock-loss case of gEstornoCred.
  const bool modelo55 = NFe->Ide.modelo == 55;
  xmlNodePtr g = FEmissor->Grupo("IBSCBS");
  FEmissor->Texto(g, R::CST, DUDeDFe::Conversao::CSTIBSCBSToStr(t.CST));
  FEmissor->Texto(g, R::cClassTrib, t.cClassTrib);
  // Only a donation is written. Any other indDoacao leaves the element out.
  if (t.indDoacao == TIndicadorEx::tieSim) FEmissor->Texto(g, R::indDoacao, "1");
  switch (GrupoEscrito(t, modelo55)) {
    case GrupoTributacao::gIBSCBS:
      Emissor::Anexar(g, Gerar_gIBSCBS(t.gIBSCBS));
      break;
    case GrupoTributacao::gIBSCBSMono:
      Emissor::Anexar(g, Gerar_gIBSCBSMono(t.gIBSCBSMono));
      break;
    case GrupoTributacao::gTransfCred:
      Emissor::Anexar(g, Gerar_gTransfCred(t.gTransfCred));
      break;
    case GrupoTributacao::gAjusteCompet:
      Emissor::Anexar(g, Gerar_gAjusteCompet(t.gAjusteCompet));
      break;
    case GrupoTributacao::nenhum:
      break;
  }
  // A loss in stock brings the reversal of zeros only to an item not read without it.
  if (!GrupoAusente(t.gEstornoCred.Presenca) &&
      (Positivo(t.gEstornoCred.vIBSEstCred) || Positivo(t.gEstornoCred.vCBSEstCred) ||
       (modelo55 && NFe->Ide.tpNFDebito == TtpNFDebito::tdPerdaEmEstoque)))
    Emissor::Anexar(g, Gerar_gEstornoCred(t.gEstornoCred));
  // The operation credit takes precedence. The ZFM credit is written only when no cCredPres is
  // set, so an item never carries both.
  if (t.gCredPresOper.cCredPres != TcCredPres::cpNenhum)
    Emissor::Anexar(g, Gerar_gCredPresOper(t.gCredPresOper));
  else if (t.gCredPresIBSZFM.tpCredPresIBSZFM != TTpCredPresIBSZFM::tcpNenhum)
    Emissor::Anexar(g, Gerar_gCredPresIBSZFM(t.gCredPresIBSZFM));
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_gIBSCBS(const TgIBSCBS& o) {
  xmlNodePtr g = FEmissor->Grupo("gIBSCBS");
  // The order is vBC, gIBSUF, gIBSMun, vIBS and gCBS, with vIBS placed between the IBS parts and
  // the CBS part.
  FEmissor->Valor(g, R::vBC, o.vBC);
  Emissor::Anexar(g, Gerar_gIBSUF(o.gIBSUF));
  Emissor::Anexar(g, Gerar_gIBSMun(o.gIBSMun));
  FEmissor->Valor(g, R::vIBS, o.vIBS);
  Emissor::Anexar(g, Gerar_gCBS(o.gCBS));
  // The regular taxation group depends only on CSTReg being set, whatever its values.
  if (o.gTribRegular.CSTReg != TCSTIBSCBS::cstNenhum) Emissor::Anexar(g, Gerar_gTribRegular(o.gTribRegular));
  // Needs both a note-level government purchase and an item not read without the group. Either one
  // missing drops it.
  if (CompraGovernamental() && !GrupoAusente(o.gTribCompraGov.Presenca))
    Emissor::Anexar(g, Gerar_gTribCompraGov(o.gTribCompraGov));
  return g;
}

// gIBSUF, gIBSMun and gCBS hold the deferral, return and reduction subgroups under
// the same conditions; a government purchase always carries the reduction, unless the
// item was read without it.
void TNFeXmlWriter::AnexarSubgruposTributo(xmlNodePtr n, const TgDif& dif, const TgDevTrib& dev, const TgRed& red) {
  // Either pDif or vDif above zero brings gDif.
  if (AlgumPositivo(dif, kDif)) Emissor::Anexar(n, Gerar_gDif(dif));
  // The return group depends on its value alone.
  if (Positivo(dev.vDevTrib)) Emissor::Anexar(n, Gerar_gDevTrib(dev));
  // Example: pRedAliq 0 and pAliqEfet 0 in a government purchase still write gRed with both values
  // at zero. An item whose gRed was read as absent never gets one.
  if (!GrupoAusente(red.Presenca) && (Positivo(red.pRedAliq) || Positivo(red.pAliqEfet) || CompraGovernamental()))
    Emissor::Anexar(n, Gerar_gRed(red));
}

xmlNodePtr TNFeXmlWriter::Gerar_gIBSUF(const TgIBSUF& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBSUF");
  // Each of the three tax groups writes its rate, then the subgroups, then its value.
  FEmissor->Valor(n, R::pIBSUF, g.pIBSUF);
  AnexarSubgruposTributo(n, g.gDif, g.gDevTrib, g.gRed);
  FEmissor->Valor(n, R::vIBSUF, g.vIBSUF);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gIBSMun(const TgIBSMun& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBSMun");
  FEmissor->Valor(n, R::pIBSMun, g.pIBSMun);
  AnexarSubgruposTributo(n, g.gDif, g.gDevTrib, g.gRed);
  FEmissor->Valor(n, R::vIBSMun, g.vIBSMun);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gCBS(const TgCBS& g) {
  xmlNodePtr n = FEmissor->Grupo("gCBS");
  FEmissor->Valor(n, R::pCBS, g.pCBS);
  AnexarSubgruposTributo(n, g.gDif, g.gDevTrib, g.gRed);
  FEmissor->Valor(n, R::vCBS, g.vCBS);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gDif(const TgDif& g) {
  xmlNodePtr n = FEmissor->Grupo("gDif");
  FEmissor->Valores(n, g, kDif);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gDevTrib(const TgDevTrib& g) {
  xmlNodePtr n = FEmissor->Grupo("gDevTrib");
  FEmissor->Valor(n, R::vDevTrib, g.vDevTrib);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gRed(const TgRed& g) {
  xmlNodePtr n = FEmissor->Grupo("gRed");
  FEmissor->Valores(n, g, kRed);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gTribRegular(const TgTribRegular& g) {
  xmlNodePtr n = FEmissor->Grupo("gTribRegular");
  FEmissor->Texto(n, R::CSTReg, DUDeDFe::Conversao::CSTIBSCBSToStr(g.CSTReg));
  FEmissor->Texto(n, R::cClassTribReg, g.cClassTribReg);
  FEmissor->Valores(n, g, kTribRegular);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gTribCompraGov(const TgTribCompraGov& g) {
  xmlNodePtr n = FEmissor->Grupo("gTribCompraGov");
  FEmissor->Valores(n, g, kTribCompraGov);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gIBSCBSMono(const TgIBSCBSMono& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBSCBSMono");
  // Each subgroup when one of its values is above zero.
  if (AlgumPositivo(g.gMonoPadrao, kMonoPadrao)) Emissor::Anexar(n, Gerar_gMonoPadrao(g.gMonoPadrao));
  if (AlgumPositivo(g.gMonoReten, kMonoReten)) Emissor::Anexar(n, Gerar_gMonoReten(g.gMonoReten));
  if (AlgumPositivo(g.gMonoRet, kMonoRet)) Emissor::Anexar(n, Gerar_gMonoRet(g.gMonoRet));
  if (AlgumPositivo(g.gMonoDif, kMonoDif)) Emissor::Anexar(n, Gerar_gMonoDif(g.gMonoDif));
  // The two item totals are written even when no subgroup qualified.
  FEmissor->Valor(n, R::vTotIBSMonoItem, g.vTotIBSMonoItem);
  FEmissor->Valor(n, R::vTotCBSMonoItem, g.vTotCBSMonoItem);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gMonoPadrao(const TgMonoPadrao& g) {
  xmlNodePtr n = FEmissor->Grupo("gMonoPadrao");
  FEmissor->Valores(n, g, kMonoPadrao);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gMonoReten(const TgMonoReten& g) {
  xmlNodePtr n = FEmissor->Grupo("gMonoReten");
  FEmissor->Valores(n, g, kMonoReten);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gMonoRet(const TgMonoRet& g) {
  xmlNodePtr n = FEmissor->Grupo("gMonoRet");
  FEmissor->Valores(n, g, kMonoRet);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gMonoDif(const TgMonoDif& g) {
  xmlNodePtr n = FEmissor->Grupo("gMonoDif");
  FEmissor->Valores(n, g, kMonoDif);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gTransfCred(const TgTransfCred& g) {
  xmlNodePtr n = FEmissor->Grupo("gTransfCred");
  FEmissor->Valores(n, g, kTransfCred);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gAjusteCompet(const TgAjusteCompet& g) {
  xmlNodePtr n = FEmissor->Grupo("gAjusteCompet");
  // competApur goes out as year and month only, through Competencia. Any day or time in the date
  // is dropped.
  FEmissor->Texto(n, R::ajuste_competApur, Competencia(g.competApur));
  FEmissor->Valor(n, R::ajuste_vIBS, g.vIBS);
  FEmissor->Valor(n, R::ajuste_vCBS, g.vCBS);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gEstornoCred(const TgEstornoCred& g) {
  xmlNodePtr n = FEmissor->Grupo("gEstornoCred");
  FEmissor->Valores(n, g, kEstornoCred);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gCredPresOper(const TgCredPresOper& g) {
  xmlNodePtr n = FEmissor->Grupo("gCredPresOper");
  FEmissor->Valor(n, R::vBCCredPres, g.vBCCredPres);
  FEmissor->Texto(n, R::cCredPres, DUDeDFe::Conversao::cCredPresToStr(g.cCredPres));
  // A credit group with a value and no rate is written too, its rate zero.
  auto com_valor = [](const TgIBSCBSCredPres& c) {
    return Positivo(c.pCredPres) || Positivo(c.vCredPres) || Positivo(c.vCredPresCondSus);
  };
  // The IBS and CBS credits are tested separately, so either one may appear alone.
  if (com_valor(g.gIBSCredPres)) Emissor::Anexar(n, Gerar_gIBSCBSCredPres(g.gIBSCredPres, "gIBSCredPres"));
  if (com_valor(g.gCBSCredPres)) Emissor::Anexar(n, Gerar_gIBSCBSCredPres(g.gCBSCredPres, "gCBSCredPres"));
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gIBSCBSCredPres(const TgIBSCBSCredPres& g, const char* nome) {
  xmlNodePtr n = FEmissor->Grupo(nome);
  FEmissor->Valor(n, R::pCredPres, g.pCredPres);
  // A suspended credit replaces the plain one. With pCredPres 1, vCredPres 10 and vCredPresCondSus
  // 5, only pCredPres and vCredPresCondSus are written.
  if (Positivo(g.vCredPresCondSus))
    FEmissor->Valor(n, R::vCredPresCondSus, g.vCredPresCondSus);
  else
    FEmissor->Valor(n, R::vCredPres, g.vCredPres);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_gCredPresIBSZFM(const TCredPresIBSZFM& g) {
  xmlNodePtr n = FEmissor->Grupo("gCredPresIBSZFM");
  FEmissor->Texto(n, R::zfm_competApur, Competencia(g.competApur));
  FEmissor->Texto(n, R::tpCredPresIBSZFM, pcnConversaoNFe::TpCredPresIBSZFMToStr(g.tpCredPresIBSZFM));
  FEmissor->Valor(n, R::vCredPresIBSZFM, g.vCredPresIBSZFM);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_DFeReferenciado(const TDFeReferenciado& ref) {
  // A key that is empty or only blanks gives no group.
  if (base::Trim(ref.chaveAcesso).empty()) return nullptr;
  xmlNodePtr n = FEmissor->Grupo("DFeReferenciado");
  // The key is written as given, before it is checked. A key that fails the check is still
  // written, with an alert beside it.
  FEmissor->Texto(n, R::chaveAcesso, ref.chaveAcesso);
  if (!DUDeDFeUtil::ConferirChaveDFe(ref.chaveAcesso))
    FEmissor->Alerta("VB02", "chaveAcesso", R::chaveAcesso.desc, DUDeXmlBase::kMsgConteudoInvalido);
  FEmissor->Inteiro(n, R::nItem, ref.nItem);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_ISTot(const TISTot& tot) {
  // A total the note holds, or one it was read with (even at zero, so that a note is
  // written back as it was read); never one made up from the items, which would be
  // signed and sent as though the issuer had declared it.
  if (!Positivo(tot.vIS) && tot.Presenca != TPresencaGrupo::pgPresente) return nullptr;
  xmlNodePtr n = FEmissor->Grupo("ISTot");
  FEmissor->Valor(n, R::ISTot_vIS, tot.vIS);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot(const TIBSCBSTot& tot) {
  // The flag comes from Gerar_IBSCBS. A note with no item group gets no IBSCBSTot, even when its
  // totals hold values.
  if (!FpGerarGrupoIBSCBSTot) return nullptr;
  xmlNodePtr n = FEmissor->Grupo("IBSCBSTot");
  // The base is written whenever the group exists.
  FEmissor->Valor(n, R::vBCIBSCBS, tot.vBCIBSCBS);
  const TgIBSTot& ibs = tot.gIBS;
  // Any positive value in gIBS or in either of its subtotals brings gIBS. Gerar_IBSCBSTot_gIBS
  // then writes both subtotals, even one whose values are all zero.
  if (AlgumPositivo(ibs, kTotIBS) || AlgumPositivo(ibs.gIBSUFTot, kTotIBSUF) ||
      AlgumPositivo(ibs.gIBSMunTot, kTotIBSMun))
    Emissor::Anexar(n, Gerar_IBSCBSTot_gIBS(ibs));
  if (AlgumPositivo(tot.gCBS, kTotCBS)) Emissor::Anexar(n, Gerar_IBSCBSTot_gCBS(tot.gCBS));
  if (AlgumPositivo(tot.gMono, kTotMono)) Emissor::Anexar(n, Gerar_IBSCBSTot_gMono(tot.gMono));
  // Uses the same table as the item gEstornoCred.
  if (AlgumPositivo(tot.gEstornoCred, kEstornoCred))
    Emissor::Anexar(n, Gerar_IBSCBSTot_gEstornoCred(tot.gEstornoCred));
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gIBS(const TgIBSTot& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBS");
  // The UF and municipal subtotals come before the group's own values.
  Emissor::Anexar(n, Gerar_IBSCBSTot_gIBSUF(g.gIBSUFTot));
  Emissor::Anexar(n, Gerar_IBSCBSTot_gIBSMun(g.gIBSMunTot));
  FEmissor->Valores(n, g, kTotIBS);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gIBSUF(const TgIBSUFTot& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBSUF");
  FEmissor->Valores(n, g, kTotIBSUF);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gIBSMun(const TgIBSMunTot& g) {
  xmlNodePtr n = FEmissor->Grupo("gIBSMun");
  FEmissor->Valores(n, g, kTotIBSMun);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gCBS(const TgCBSTot& g) {
  xmlNodePtr n = FEmissor->Grupo("gCBS");
  FEmissor->Valores(n, g, kTotCBS);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gMono(const TgMono& g) {
  xmlNodePtr n = FEmissor->Grupo("gMono");
  FEmissor->Valores(n, g, kTotMono);
  return n;
}

xmlNodePtr TNFeXmlWriter::Gerar_IBSCBSTot_gEstornoCred(const TgEstornoCred& g) {
  xmlNodePtr n = FEmissor->Grupo("gEstornoCred");
  FEmissor->Valores(n, g, kEstornoCred);
  return n;
}
