// The ICMS group of an item: one situation group chosen by CST or CSOSN and the
// issuer's regime, built from the element catalogue and the shared blocks of the
// layout (FCP, ST, FCPST, desoneration, partition, retained ST, effective values ...).
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace L = nfe_escrita::linhas;
namespace C = nfe_escrita::linhas::icms;
using base::Currency;

namespace {

// Strictly greater than Currency(), so a value equal to it or below it counts as absent. Every
// presence test below relies on this.
bool Positivo(Currency v) { return v > Currency(); }

// The suffix of the group name of a CST; empty for a value that has no group.
std::string SufixoCST(TCSTIcms cst, bool desde400) {
  // Example: cst40, cst41 and cst50 share the suffix "40", and the three partition CSTs share
  // "Part". cstRep60 gives "ST" from 4.00 on and "60" before, while cstRep41 gives "ST" in any
  // version. Gerar_ICMS tests the empty default to raise its alert.
  switch (cst) {
    case TCSTIcms::cst00: return "00";
    case TCSTIcms::cst10: return "10";
    case TCSTIcms::cst20: return "20";
    case TCSTIcms::cst30: return "30";
    case TCSTIcms::cst40:
    case TCSTIcms::cst41:
    case TCSTIcms::cst50: return "40";
    case TCSTIcms::cst51: return "51";
    case TCSTIcms::cst60: return "60";
    case TCSTIcms::cst70: return "70";
    case TCSTIcms::cst80: return "80";
    case TCSTIcms::cst81: return "81";
    case TCSTIcms::cst90: return "90";
    case TCSTIcms::cstPart10:
    case TCSTIcms::cstPart20:
    case TCSTIcms::cstPart90: return "Part";
    case TCSTIcms::cstRep41: return "ST";
    case TCSTIcms::cstRep60: return desde400 ? "ST" : "60";
    case TCSTIcms::cst02: return "02";
    case TCSTIcms::cst15: return "15";
    case TCSTIcms::cst53: return "53";
    case TCSTIcms::cst61: return "61";
    default: return {};
  }
}

// Maps a forcing option onto the note's environment. The final return false covers any enum value
// outside the four cases.
bool Aplica(TForcarGeracaoTag regra, TDUDeTipoAmbiente amb) {
  switch (regra) {
    case TForcarGeracaoTag::fgtSempre: return true;
    case TForcarGeracaoTag::fgtSomenteProducao: return amb == TDUDeTipoAmbiente::taProducao;
    case TForcarGeracaoTag::fgtSomenteHomologacao: return amb == TDUDeTipoAmbiente::taHomologacao;
    case TForcarGeracaoTag::fgtNunca: return false;
  }
  return false;
}

// One situation group being written: the element, the item's values and the
// writer's state, with the blocks that several situations share.
struct Grupo {
  // Every Valor and Texto call writes through this emitter, with g as the parent node.
  Emissor& e;
  // The situation element, such as ICMS00, created inside ICMS by Gerar_ICMS.
  xmlNodePtr g;
  // Held by reference, so a Grupo must not outlive the item it was built for.
  const TICMS& c;
  // Whether the layout version is at least 3.00, 3.10 and 4.00, each taken once from
  // VersaoAoMenos.
  bool v300, v310, v400;
  // The two forcing results. f938 makes Ret write even without a positive value and passes
  // occurrence 1 for vICMSSubstituto. f906 makes Efet write its four values.
  bool f938, f906;

  void Valor(const Linha& l, Currency v) { e.Valor(g, l, v); }
  void Texto(const Linha& l, std::string_view v) { e.Texto(g, l, v); }
  // cst51 passes a copy of the line with another occurrence.
  void modBC(const Linha& l = C::modBC) { Texto(l, pcnConversaoNFe::DeterminacaoBaseIcmsToStr(c.modBC)); }

  // The layout takes the three values together, zeros written, or none of them.
  void FCP(const char* i1 = "N17a", const char* i2 = "N17b", const char* i3 = "N17c") {
    // ComFCP already requires 4.00, so nothing is written before it. The three ids let cst70 place
    // the same values under N23a, N23b and N23d.
    if (!ComFCP()) return;
    Valor(C::vBCFCP.Id(i1), c.vBCFCP);
    Valor(C::pFCP.Id(i2), c.pFCP);
    Valor(C::vFCP.Id(i3), c.vFCP);
  }
  // Writes the six ST lines with no presence test of its own. csosn900 and cst90 check ComST or
  // ComFCPST first, while the other callers always write the block.
  void ST(const Linha& pMVAST = C::pMVAST) {
    Texto(C::modBCST, pcnConversaoNFe::DeterminacaoBaseIcmsSTToStr(c.modBCST));
    Valor(pMVAST, c.pMVAST);
    Valor(C::pRedBCST, c.pRedBCST);
    Valor(C::vBCST, c.vBCST);
    Valor(C::pICMSST, c.pICMSST);
    Valor(C::vICMSST, c.vICMSST);
  }
  // Each of the three tests needs 4.00 and any one positive value. Example: pFCP 2 with vBCFCP and
  // vFCP at zero is enough for FCP to write all three.
  bool ComFCP() const { return v400 && (Positivo(c.vBCFCP) || Positivo(c.pFCP) || Positivo(c.vFCP)); }
  bool ComFCPST() const { return v400 && (Positivo(c.vBCFCPST) || Positivo(c.pFCPST) || Positivo(c.vFCPST)); }
  bool ComFCPDif() const { return v400 && (Positivo(c.pFCPDif) || Positivo(c.vFCPDif) || Positivo(c.vFCPEfet)); }
  void FCPST() {
    if (!ComFCPST()) return;
    Valor(C::vBCFCPST, c.vBCFCPST);
    Valor(C::pFCPST, c.pFCPST);
    Valor(C::vFCPST, c.vFCPST);
  }
  // portao is the caller's version gate: v310 for cst20, cst30 and cst90, v300 for cst70, v400 for
  // the partition, and true for cst40, cst41 and cst50 from 3.10. A motive without a positive
  // vICMSDeson is dropped, and indDeduzDeson is written only from 4.00.
  void Deson(bool portao, const char* i1 = "N27a", const char* i2 = "N28", const char* i3 = "N28b") {
    if (!portao || !Positivo(c.vICMSDeson)) return;
    Valor(C::vICMSDeson.Id(i1), c.vICMSDeson);
    Texto(C::motDesICMS.Id(i2), pcnConversaoNFe::MotivoDesoneracaoICMSToStr(c.motDesICMS));
    if (v400) Texto(C::indDeduzDeson.Id(i3), DUDeDFe::Conversao::IndicadorExToStr(c.indDeduzDeson));
  }
  // Unlike Deson, the version gate here is fixed at 4.00.
  void STDeson() {
    if (!v400 || !Positivo(c.vICMSSTDeson)) return;
    Valor(C::vICMSSTDeson, c.vICMSSTDeson);
    Texto(C::motDesICMSST, pcnConversaoNFe::MotivoDesoneracaoICMSToStr(c.motDesICMSST));
  }
  // cst10 uses this to add pRedBC and the partition values, and cst90 uses it for the partition
  // values alone.
  bool CondicaoPart() const {
    return !c.UFST.empty() || c.pBCOp != Currency() || c.CST == TCSTIcms::cstPart10 ||
           c.CST == TCSTIcms::cstPart20 || c.CST == TCSTIcms::cstPart90;
  }
  void Part() {
    Valor(C::pBCOp, c.pBCOp);
    Texto(C::UFST, c.UFST);
  }
  void Ret() {
    // pST and vICMSSubstituto are written from 4.00 on: before it they do not bring
    // the group either, or the note would read back without it and write otherwise.
    const bool de400 = v400 && (Positivo(c.pST) || Positivo(c.vICMSSubstituto));
    // Example: under 3.10, with only pST 18 given and 938 not forced, nothing is written.
    if (!(Positivo(c.vBCSTRet) || de400 || Positivo(c.vICMSSTRet) || f938)) return;
    Valor(C::vBCSTRet, c.vBCSTRet);
    if (v400) {
      Valor(C::pST, c.pST);
      Valor(C::vICMSSubstituto.Occ(f938 ? 1 : 0), c.vICMSSubstituto);
    }
    Valor(C::vICMSSTRet, c.vICMSSTRet);
  }
  void FCPSTRet() {
    // Like FCPST, this needs 4.00 and any one of the three retained values positive.
    if (!v400 || !(Positivo(c.vBCFCPSTRet) || Positivo(c.pFCPSTRet) || Positivo(c.vFCPSTRet))) return;
    Valor(C::vBCFCPSTRet, c.vBCFCPSTRet);
    Valor(C::pFCPSTRet, c.pFCPSTRet);
    Valor(C::vFCPSTRet, c.vFCPSTRet);
  }
  // versao_ok is v400 for csosn500 and cst60, and true for the repasse groups. f906 brings the
  // block even when none of its values is positive.
  void Efet(bool versao_ok) {
    if (!versao_ok ||
        !(Positivo(c.pRedBCEfet) || Positivo(c.vBCEfet) || Positivo(c.pICMSEfet) || Positivo(c.vICMSEfet) || f906))
      return;
    Valor(C::pRedBCEfet, c.pRedBCEfet);
    Valor(C::vBCEfet, c.vBCEfet);
    Valor(C::pICMSEfet, c.pICMSEfet);
    Valor(C::vICMSEfet, c.vICMSEfet);
  }
  void FCPDif() {
    // pFCPDif, vFCPDif and vFCPEfet go out together from 4.00 when any one of them is positive.
    if (!ComFCPDif()) return;
    Valor(C::pFCPDif, c.pFCPDif);
    Valor(C::vFCPDif, c.vFCPDif);
    Valor(C::vFCPEfet, c.vFCPEfet);
  }
  // Unconditional here: csosn101 and csosn201 always write it, and csosn900 tests its values
  // first.
  void Cred() {
    Valor(C::pCredSN, c.pCredSN);
    Valor(C::vCredICMSSN, c.vCredICMSSN);
  }
  // Whether the own operation's values (of the situations that write them only when
  // there are some) hold any: the rates too, so no value is dropped.
  bool Proprios() const {
    return Positivo(c.vBC) || Positivo(c.vICMS) || Positivo(c.pICMS) || Positivo(c.pRedBC);
  }
  // The same for the ST block's values.
  bool ComST() const {
    return Positivo(c.vBCST) || Positivo(c.vICMSST) || Positivo(c.pICMSST) || Positivo(c.pMVAST) ||
           Positivo(c.pRedBCST);
  }
  // modBC, vBC, pICMS and vICMS of the plain taxed situations, pRedBC given or not.
  void Proprio(const Linha* pRedBC_antes_vBC) {
    modBC();
    if (pRedBC_antes_vBC) Valor(*pRedBC_antes_vBC, c.pRedBC);
    Valor(C::vBC, c.vBC);
  }
};

}  // namespace

// Reads the 938 forcing option and applies it to the note's environment (tpAmb) through Aplica.
bool TNFeXmlWriter::ForcarTagRejeicao938() {
  return Aplica(Opcoes().ForcarGerarTagRejeicao938, NFe->Ide.tpAmb);
}

// Applies the 906 option only to a final-consumer note, and then by the same environment rule as
// the 938 option.
bool TNFeXmlWriter::ForcarTagRejeicao906() {
  return NFe->Ide.indFinal == TpcnConsumidorFinal::cfConsumidorFinal &&
         Aplica(Opcoes().ForcarGerarTagRejeicao906, NFe->Ide.tpAmb);
}

// Fills the item's ICMS element with exactly one situation group: an ICMSSN group for a Simples
// Nacional or MEI issuer, an ICMS group named by the CST otherwise. Each case writes its fields in
// the layout's order through Grupo.
xmlNodePtr TNFeXmlWriter::Gerar_ICMS(int i) {
  const TICMS& c = NFe->Det[i].Imposto.ICMS;
  xmlNodePtr icms = FEmissor->Grupo("ICMS");
  const TCSTIcms cst = c.CST;
  // The monophasic CSTs make simples false, so they take the CST path even for a Simples Nacional
  // or MEI issuer.
  const bool monofasico =
      cst == TCSTIcms::cst02 || cst == TCSTIcms::cst15 || cst == TCSTIcms::cst53 || cst == TCSTIcms::cst61;
  const TpcnCRT crt = NFe->Emit.CRT;
  const bool simples = !monofasico && (crt == TpcnCRT::crtSimplesNacional || crt == TpcnCRT::crtMEI);

  // For a Simples issuer the suffix comes from CSOSNIcmsToGrupo. Otherwise SufixoCST gives it,
  // told whether the layout is at least 4.00.
  const std::string sufixo =
      simples ? DUDeDFe::Conversao::CSOSNIcmsToGrupo(c.CSOSN) : SufixoCST(cst, VersaoAoMenos(4.00));
  if (sufixo.empty()) {
    // A situation without a group of its own: say so rather than write an ICMS
    // element inside ICMS that no schema accepts.
    const Linha& l = simples ? C::CSOSN : C::CST;
    const std::string codigo =
        simples ? DUDeDFe::Conversao::CSOSNIcmsToStr(c.CSOSN) : DUDeDFe::Conversao::CSTIcmsToStr(cst);
    // kMsgNenhumValor is used when the code itself converts to an empty string,
    // kMsgConteudoInvalido otherwise. In both cases the ICMS element goes back empty.
    FEmissor->Alerta(l.id, l.tag, l.desc, codigo.empty() ? DUDeXmlBase::kMsgNenhumValor : DUDeXmlBase::kMsgConteudoInvalido);
    return icms;
  }
  // Example: cst41 gives "ICMS40", and cstRep60 under 4.00 gives "ICMSST".
  const std::string nome = (simples ? "ICMSSN" : "ICMS") + sufixo;
  // The version flags and both forcing flags are computed once here and hold for the whole group.
  Grupo g{*FEmissor, FEmissor->Grupo(icms, nome.c_str()), c, VersaoAoMenos(3.00), VersaoAoMenos(3.10), VersaoAoMenos(4.00), ForcarTagRejeicao938(),
          ForcarTagRejeicao906()};

  if (simples) {
    const TCSOSNIcms csosn = c.CSOSN;
    // orig is passed as occurrence 0 for these five CSOSNs and occurrence 1 for every other CSOSN.
    const bool orig_opcional = csosn == TCSOSNIcms::csosn102 || csosn == TCSOSNIcms::csosn103 ||
                               csosn == TCSOSNIcms::csosn300 || csosn == TCSOSNIcms::csosn400 ||
                               csosn == TCSOSNIcms::csosn900;
    g.Texto(C::orig.Occ(orig_opcional ? 0 : 1), DUDeDFe::Conversao::OrigemMercadoriaToStr(c.orig));
    g.Texto(C::CSOSN, DUDeDFe::Conversao::CSOSNIcmsToStr(csosn));
    // A CSOSN with no case here, such as 102, 103, 300 or 400, gets only orig and CSOSN.
    switch (csosn) {
      case TCSOSNIcms::csosn101:
        g.Cred();
        break;
      case TCSOSNIcms::csosn201:
        g.ST();
        g.FCPST();
        g.Cred();
        break;
      case TCSOSNIcms::csosn202:
      case TCSOSNIcms::csosn203:
        g.ST();
        g.FCPST();
        break;
      case TCSOSNIcms::csosn500:
        // csosn500 writes the same retained-ST, retained FCP-ST and effective blocks as cst60 from
        // 2.00 on.
        g.Ret();
        g.FCPSTRet();
        g.Efet(g.v400);
        break;
      case TCSOSNIcms::csosn900:
        // pRedBC is written after vBC here as occurrence 0.
        if (g.Proprios()) {
          g.modBC();
          g.Valor(C::vBC, c.vBC);
          g.Valor(C::pRedBC.Occ(0), c.pRedBC);
          g.Valor(C::pICMS, c.pICMS);
          g.Valor(C::vICMS, c.vICMS);
        }
        // FCP-ST sits inside the ST block: a value of it alone brings the block.
        if (g.ComST() || g.ComFCPST()) {
          g.ST();
          g.FCPST();
        }
        // Unlike csosn101 and csosn201, the credit block is written only when one of its two
        // values is positive.
        if (Positivo(c.pCredSN) || Positivo(c.vCredICMSSN)) g.Cred();
        break;
      default:
        break;
    }
    return icms;
  }

  // Unlike the Simples path, orig always uses the line's default occurrence here.
  g.Texto(C::orig, DUDeDFe::Conversao::OrigemMercadoriaToStr(c.orig));
  g.Texto(C::CST, DUDeDFe::Conversao::CSTIcmsToStr(cst));
  const bool v400 = g.v400;
  switch (cst) {
    case TCSTIcms::cst02:
      g.Valor(C::qBCMono, c.qBCMono);
      g.Valor(C::adRemICMS, c.adRemICMS);
      g.Valor(C::vICMSMono, c.vICMSMono);
      break;
    case TCSTIcms::cst15:
      g.Valor(C::qBCMono, c.qBCMono);
      g.Valor(C::adRemICMS, c.adRemICMS);
      g.Valor(C::vICMSMono, c.vICMSMono);
      g.Valor(C::qBCMonoReten, c.qBCMonoReten);
      g.Valor(C::adRemICMSReten, c.adRemICMSReten);
      g.Valor(C::vICMSMonoReten, c.vICMSMonoReten);
      // The test is != Currency() rather than Positivo, so a negative qBCMono or pRedAdRem also
      // brings the pair.
      if (c.qBCMono != Currency() || c.pRedAdRem != Currency()) {
        g.Valor(C::pRedAdRem, c.pRedAdRem);
        g.Texto(C::motRedAdRem, pcnConversaoNFe::motRedAdRemToStr(c.motRedAdRem));
      }
      break;
    case TCSTIcms::cst53:
      // FormatoAliq4ou2 is a writer member, read on the next pDif53 line. A pDif of exactly 100
      // gives tcDe2, and any other value gives tcDe4. The member keeps this setting after the
      // call.
      FormatoAliq4ou2 = c.pDif == Currency::FromInt(100) ? TDUDeTipoCampo::tcDe2 : TDUDeTipoCampo::tcDe4;
      g.Valor(C::qBCMono, c.qBCMono);
      g.Valor(C::adRemICMS.Occ(0), c.adRemICMS);
      g.Valor(C::vICMSMonoOp, c.vICMSMonoOp);
      g.Valor(C::pDif53.Tipo(FormatoAliq4ou2, 1, 5), c.pDif);
      g.Valor(C::vICMSMonoDif, c.vICMSMonoDif);
      g.Valor(C::vICMSMono.Id("N39").Occ(0), c.vICMSMono);
      g.Valor(C::qBCMonoDif, c.qBCMonoDif);
      g.Valor(C::adRemICMSDif, c.adRemICMSDif);
      break;
    case TCSTIcms::cst61:
      g.Valor(C::qBCMonoRet, c.qBCMonoRet);
      g.Valor(C::adRemICMSRet, c.adRemICMSRet);
      g.Valor(C::vICMSMonoRet, c.vICMSMonoRet);
      break;
    case TCSTIcms::cst00:
      g.Proprio(nullptr);
      g.Valor(C::pICMS, c.pICMS);
      g.Valor(C::vICMS, c.vICMS);
      // Only pFCP and vFCP are written, without vBCFCP, so FCP() is not used. Both are written
      // when either is positive under 4.00.
      if (v400 && (Positivo(c.pFCP) || Positivo(c.vFCP))) {
        g.Valor(C::pFCP, c.pFCP);
        g.Valor(C::vFCP, c.vFCP);
      }
      break;
    case TCSTIcms::cst10:
      g.Proprio(nullptr);
      // pRedBC is written (tcDe2, occurrence 0) only under the partition condition. CondicaoPart
      // is tested again for Part because ST and FCPST come between.
      if (g.CondicaoPart()) g.Valor(C::pRedBC.Tipo(TDUDeTipoCampo::tcDe2, 1, 5).Occ(0), c.pRedBC);
      g.Valor(C::pICMS, c.pICMS);
      g.Valor(C::vICMS, c.vICMS);
      g.FCP();
      g.ST();
      g.FCPST();
      if (g.CondicaoPart()) g.Part();
      g.STDeson();
      break;
    case TCSTIcms::cstPart10:
    case TCSTIcms::cstPart20:
    case TCSTIcms::cstPart90:
      // ICMSPart has one content whatever the CST: own operation, ST, FCP-ST, the
      // partition and the desoneration, in the layout's order.
      g.Proprio(nullptr);
      g.Valor(C::pRedBC.Occ(0), c.pRedBC);
      g.Valor(C::pICMS, c.pICMS);
      g.Valor(C::vICMS, c.vICMS);
      g.ST();
      g.FCPST();
      g.Part();
      // Partition groups get the desoneration only from 4.00.
      g.Deson(v400);
      break;
    case TCSTIcms::cst20:
      g.Proprio(&C::pRedBC);
      g.Valor(C::pICMS, c.pICMS);
      g.Valor(C::vICMS, c.vICMS);
      g.FCP();
      g.Deson(g.v310);
      break;
    case TCSTIcms::cst30:
      g.ST();
      g.FCPST();
      g.Deson(g.v310);
      break;
    case TCSTIcms::cst40:
    case TCSTIcms::cst41:
    case TCSTIcms::cst50:
      // From 3.10 these CSTs carry the desoneration under ids N13a to N13c. Before 3.10 vICMS is
      // optional, and the motive is written only when vICMS is positive.
      if (g.v310) {
        g.Deson(true, "N13a", "N13b", "N13c");
      } else {
        g.Valor(C::vICMS.Occ(0), c.vICMS);
        if (Positivo(c.vICMS))
          g.Texto(C::motDesICMS.Occ(0).Tipo(TDUDeTipoCampo::tcStr, 1, 1),
              pcnConversaoNFe::MotivoDesoneracaoICMSToStr(c.motDesICMS));
      }
      break;
    case TCSTIcms::cst51: {
      // For these three cUF values the own-operation fields are passed as occurrence 1, and for
      // every other cUF as occurrence 0. modBC is skipped whenever it is dbiNenhum.
      const int uf = NFe->Ide.cUF;
      const int o = (uf == 33 || uf == 35 || uf == 41) ? 1 : 0;
      if (c.modBC != TpcnDeterminacaoBaseIcms::dbiNenhum) g.modBC(C::modBC.Occ(o));
      g.Valor(C::pRedBC.Occ(o), c.pRedBC);
      g.Texto(C::cBenefRBC, c.cBenefRBC);
      g.Valor(C::vBC.Occ(o), c.vBC);
      g.Valor(C::pICMS.Occ(o), c.pICMS);
      g.Valor(C::vICMSOp.Occ(o), c.vICMSOp);
      g.Valor(C::pDif.Occ(o), c.pDif);
      g.Valor(C::vICMSDif.Occ(o), c.vICMSDif);
      g.Valor(C::vICMS.Occ(o), c.vICMS);
      g.FCP();
      g.FCPDif();
      break;
    }
    case TCSTIcms::cst60:
      // Before 2.00 the group holds just vBCST and vICMSST, with none of the retained or effective
      // blocks.
      if (!VersaoAoMenos(2.00)) {
        g.Valor(C::vBCST, c.vBCST);
        g.Valor(C::vICMSST, c.vICMSST);
        break;
      }
      g.Ret();
      g.FCPSTRet();
      g.Efet(v400);
      break;
    case TCSTIcms::cst70:
      g.Proprio(&C::pRedBC);
      g.Valor(C::pICMS, c.pICMS);
      g.Valor(C::vICMS, c.vICMS);
      g.FCP("N23a", "N23b", "N23d");
      g.ST();
      g.FCPST();
      g.Deson(g.v300);
      g.STDeson();
      break;
    case TCSTIcms::cst90: {
      // The FCP and deferred FCP values sit inside the own operation's block, and the
      // FCP-ST values inside the ST block: a value of theirs alone brings its block.
      const bool diferido = v400 && (Positivo(c.vICMSOp) || Positivo(c.pDif) || Positivo(c.vICMSDif));
      // Example: under 4.00 with only pDif 100 given, diferido is true. That brings the whole
      // own-operation block: modBC, vBC, pRedBC, cBenefRBC, pICMS, the N16 values and vICMS.
      if (g.Proprios() || diferido || g.ComFCP() || g.ComFCPDif()) {
        g.Proprio(nullptr);
        g.Valor(C::pRedBC.Occ(0), c.pRedBC);
        g.Texto(C::cBenefRBC, c.cBenefRBC);
        g.Valor(C::pICMS, c.pICMS);
        if (diferido) {
          g.Valor(C::vICMSOp.Id("N16b"), c.vICMSOp);
          g.Valor(C::pDif.Id("N16c"), c.pDif);
          g.Valor(C::vICMSDif.Id("N16d"), c.vICMSDif);
        }
        g.Valor(C::vICMS, c.vICMS);
        g.FCP();
        g.FCPDif();
      }
      if (g.ComST() || g.ComFCPST()) {
        g.ST();
        g.FCPST();
      }
      // The desoneration needs 3.10, the partition needs CondicaoPart, and STDeson (inside) needs
      // 4.00.
      g.Deson(g.v310);
      if (g.CondicaoPart()) g.Part();
      g.STDeson();
      break;
    }
    case TCSTIcms::cstRep41:
    case TCSTIcms::cstRep60: {
      // The repasse groups write their retained values inline rather than through Ret. vBCSTRet
      // and vICMSSTRet always go out, while pST and vICMSSubstituto need 4.00, with occurrence 1
      // when 938 is forced.
      g.Valor(C::vBCSTRet.Desc("BC do ICMS ST retido"), c.vBCSTRet);
      if (v400) {
        g.Valor(C::pST.Id("N26a").Occ(g.f938 ? 1 : 0), c.pST);
        g.Valor(C::vICMSSubstituto.Occ(g.f938 ? 1 : 0), c.vICMSSubstituto);
      }
      g.Valor(C::vICMSSTRet, c.vICMSSTRet);
      // The layout takes the three values together, zeros written, or none of them.
      if (Positivo(c.vBCFCPSTRet) || Positivo(c.pFCPSTRet) || Positivo(c.vFCPSTRet)) {
        g.Valor(C::vBCFCPSTRet.Id("N27a").Desc("Valor da Base de Cálculo do FCP"), c.vBCFCPSTRet);
        g.Valor(C::pFCPSTRet.Desc("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), c.pFCPSTRet);
        g.Valor(C::vFCPSTRet.Id("N27c").Desc("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"),
            c.vFCPSTRet);
      }
      g.Valor(C::vBCSTDest, c.vBCSTDest);
      g.Valor(C::vICMSSTDest, c.vICMSSTDest);
      // true passes Efet's version gate, so the effective values depend only on their own values
      // and the 906 flag.
      g.Efet(true);
      break;
    }
    default:
      break;
  }
  // The ICMS element is returned in every path, including a CSOSN or CST whose case writes nothing
  // beyond its codes.
  return icms;
}
