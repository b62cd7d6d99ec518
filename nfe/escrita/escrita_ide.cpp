// ide with the referenced documents, the issuer, the tax office, the recipient, the
// pick-up and delivery places, the parties allowed to fetch the XML and the
// agricultural group.
#include <algorithm>

#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace L = nfe_escrita::linhas;
using DUDeXmlBase::kMsgConteudoInvalido;

// Fills the ide group in layout order, and version checks pick between the old and the newer
// elements. The referenced documents go in one of two places: before tpImp below 3.00, and after
// the contingency pair from 3.00. A failed check only raises a warning. The element is still
// written.
xmlNodePtr TNFeXmlWriter::Gerar_ide() {
  const TIde& Ide = NFe->Ide;
  xmlNodePtr ide = FEmissor->Grupo("ide");
  // Shared check that, on failure, warns with the line's own id, tag and description, after the
  // element has already been written.
  auto conferir = [this](bool ok, const Linha& l) {
    if (!ok) FEmissor->Alerta(l.id, l.tag, l.desc, kMsgConteudoInvalido);
  };

  FEmissor->Inteiro(ide, L::ide::cUF, Ide.cUF);
  conferir(DUDeDFeUtil::ConferirCodigoUF(Ide.cUF), L::ide::cUF);
  // With a kept key, the stored cNF is written and a negative value becomes 0 (for example -5
  // gives 0). Otherwise the numeric code is taken from infNFe.ID, so the element always matches
  // the key.
  FEmissor->Inteiro(ide, L::ide::cNF,
             FChaveMantida ? std::max(Ide.cNF, 0) : DUDeDFeUtil::ExtrairCodigoNumericoChave(NFe->infNFe.ID));
  FEmissor->Texto(ide, L::ide::natOp, Ide.natOp);
  // indPag belongs to ide only below 4.00.
  if (!VersaoAoMenos(4.00)) FEmissor->Texto(ide, L::ide::indPag, pcnConversaoNFe::IndicadorPagamentoToStr(Ide.indPag));
  FEmissor->Inteiro(ide, L::ide::mod, Ide.modelo);
  FEmissor->Inteiro(ide, L::ide::serie, Ide.serie);
  FEmissor->Inteiro(ide, L::ide::nNF, Ide.nNF);
  // Below 3.00, date and time are separate elements, and hSaiEnt is written only when there is an
  // exit date. From 3.00, both are UTC date-time texts, and dhSaiEnt is written only for model 55
  // with a non-zero date.
  if (!VersaoAoMenos(3.00)) {
    FEmissor->Data(ide, L::ide::dEmi, Ide.dEmi.value);
    FEmissor->Data(ide, L::ide::dSaiEnt, Ide.dSaiEnt.value);
    if (Ide.dSaiEnt.value > 0) FEmissor->Variante(ide, L::ide::hSaiEnt, Variant::FromDateTime(Ide.hSaiEnt));
  } else {
    FEmissor->Texto(ide, L::ide::dhEmi, DataHoraUTC(Ide.dEmi));
    if (Ide.modelo == 55 && Ide.dSaiEnt.value != 0) FEmissor->Texto(ide, L::ide::dhSaiEnt, DataHoraUTC(Ide.dSaiEnt));
  }
  FEmissor->Data(ide, L::ide::dPrevEntrega, Ide.dPrevEntrega);
  FEmissor->Texto(ide, L::ide::tpNF, pcnConversao::TpNFToStr(Ide.tpNF));
  if (VersaoAoMenos(3.00)) FEmissor->Texto(ide, L::ide::idDest, pcnConversaoNFe::DestinoOperacaoToStr(Ide.idDest));
  FEmissor->Inteiro(ide, L::ide::cMunFG, Ide.cMunFG);
  conferir(DUDeDFeUtil::ConferirCodigoMunicipio(Ide.cMunFG), L::ide::cMunFG);
  // The IBS municipality is optional: it is written and checked only when it is positive.
  if (Ide.cMunFGIBS > 0) {
    FEmissor->Inteiro(ide, L::ide::cMunFGIBS, Ide.cMunFGIBS);
    conferir(DUDeDFeUtil::ConferirCodigoMunicipio(Ide.cMunFGIBS), L::ide::cMunFGIBS);
  }
  // Before 3.00 the NFref groups sit here, between cMunFG and tpImp.
  if (!VersaoAoMenos(3.00))
    for (xmlNodePtr n : Gerar_NFref()) Emissor::Anexar(ide, n);
  FEmissor->Texto(ide, L::ide::tpImp, pcnConversao::TpImpToStr(Ide.tpImp));
  FEmissor->Texto(ide, L::ide::tpEmis, pcnConversao::TpEmisToStr(Ide.tpEmis));
  FEmissor->Inteiro(ide, L::ide::cDV, Ide.cDV);
  FEmissor->Texto(ide, L::ide::tpAmb, pcnConversao::TpAmbToStr(Ide.tpAmb));
  FEmissor->Texto(ide, L::ide::finNFe, pcnConversaoNFe::FinalidadeNFeToStr(Ide.finNFe));
  // The debit and credit subtypes exist only from 4.00, and each is written only for its own
  // purpose value.
  if (VersaoAoMenos(4.00) && Ide.finNFe == TpcnFinalidadeNFe::fnDebito)
    FEmissor->Texto(ide, L::ide::tpNFDebito, pcnConversaoNFe::tpNFDebitoToStr(Ide.tpNFDebito));
  if (VersaoAoMenos(4.00) && Ide.finNFe == TpcnFinalidadeNFe::fnCredito)
    FEmissor->Texto(ide, L::ide::tpNFCredito, pcnConversaoNFe::tpNFCreditoToStr(Ide.tpNFCredito));
  // The final-consumer and buyer-presence indicators only exist from 3.00.
  if (VersaoAoMenos(3.00)) {
    FEmissor->Texto(ide, L::ide::indFinal, pcnConversaoNFe::ConsumidorFinalToStr(Ide.indFinal));
    FEmissor->Texto(ide, L::ide::indPres, pcnConversaoNFe::PresencaCompradorToStr(Ide.indPres));
  }
  if (VersaoAoMenos(4.00)) FEmissor->Texto(ide, L::ide::indIntermed, pcnConversaoNFe::IndIntermedToStr(Ide.indIntermed));
  FEmissor->Texto(ide, L::ide::procEmi, pcnConversao::ProcEmiToStr(Ide.procEmi));
  FEmissor->Texto(ide, L::ide::verProc, Ide.verProc);
  // The contingency pair is written together when either a contingency date or a justification is
  // present. From 3.00 the date is a UTC text. Earlier it is a local 19-character text with no
  // zone, and the line's type is overridden to exactly 19 characters to match.
  if (Ide.dhCont.value > 0 || !Ide.xJust.empty()) {
    if (VersaoAoMenos(3.00))
      FEmissor->Texto(ide, L::ide::dhCont, DataHoraUTC(Ide.dhCont));
    else
      FEmissor->Texto(ide, L::ide::dhCont.Tipo(L::S, 19, 19), base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", Ide.dhCont));
    FEmissor->Texto(ide, L::ide::xJust, Ide.xJust);
  }
  // From 3.00 the NFref groups come after the contingency pair instead.
  if (VersaoAoMenos(3.00))
    for (xmlNodePtr n : Gerar_NFref()) Emissor::Anexar(ide, n);
  // Both builders are called every time, and their result goes straight to Anexar.
  Emissor::Anexar(ide, Gerar_gCompraGov());
  Emissor::Anexar(ide, Gerar_gPagAntecipado());
  return ide;
}

// Builds one NFref group per collection entry, in collection order. refNFe takes precedence over
// refNFeSig, since only one of them is written. refNF, refNFP, refCTe and refECF are each added
// when their own data is present. Key prefixes are removed before writing.
TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_NFref() {
  const TNFrefCollection& lista = NFe->Ide.NFref;
  Ocorrencias nos;
  // The count is non-negative, so the cast cannot wrap.
  nos.reserve(static_cast<std::size_t>(lista.Count()));
  for (int i = 0; i < lista.Count(); ++i) {
    const TNFrefCollectionItem& ref = lista[i];
    xmlNodePtr g = FEmissor->Grupo("NFref");
    if (!ref.refNFe.empty()) {
      FEmissor->Texto(g, L::nfref::refNFe, DUDeDFeUtil::RetirarPrefixoChave(ref.refNFe));
      if (!DUDeDFeUtil::ConferirChaveDFe(ref.refNFe))
        FEmissor->Alerta(L::nfref::refNFe.id, "refNFe", L::nfref::refNFe.desc, kMsgConteudoInvalido);
    } else if (!ref.refNFeSig.empty()) {
      FEmissor->Texto(g, L::nfref::refNFeSig, DUDeDFeUtil::RetirarPrefixoChave(ref.refNFeSig));
    }
    Emissor::Anexar(g, Gerar_refNF(i));
    Emissor::Anexar(g, Gerar_refNFP(i));
    if (!ref.refCTe.empty()) {
      FEmissor->Texto(g, L::nfref::refCTe, DUDeDFeUtil::RetirarPrefixoChave(ref.refCTe));
      if (!DUDeDFeUtil::ConferirChaveDFe(ref.refCTe))
        FEmissor->Alerta(L::nfref::refCTe.id, "refCTe", L::nfref::refCTe.desc, kMsgConteudoInvalido);
    }
    Emissor::Anexar(g, Gerar_refECF(i));
    nos.push_back(g);
  }
  // Every entry is still built when there are more than 999. The excess only produces one warning.
  if (lista.Count() > 999) AlertaOcorrencias("B12a", "NFref", 999, "Quantidade de Documento Fiscal");
  return nos;
}

// A number of zero or less means no paper note is referenced, so the group is left out. The model
// is checked against the writer's version.
xmlNodePtr TNFeXmlWriter::Gerar_refNF(int i) {
  const TRefNF& nf = NFe->Ide.NFref[i].RefNF;
  if (nf.nNF <= 0) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("refNF");
  FEmissor->Inteiro(g, L::nfref::nf_cUF, nf.cUF);
  if (!DUDeDFeUtil::ConferirCodigoUF(nf.cUF))
    FEmissor->Alerta(L::nfref::nf_cUF.id, "cUF", L::nfref::nf_cUF.desc, kMsgConteudoInvalido);
  FEmissor->Texto(g, L::nfref::nf_AAMM, nf.AAMM);
  if (!DUDeDFeUtil::ConferirAAMM(nf.AAMM))
    FEmissor->Alerta(L::nfref::nf_AAMM.id, "AAMM", L::nfref::nf_AAMM.desc, "Periodo inválido");
  FEmissor->CNPJ(g, "B17", nf.CNPJ, 1058, true);
  FEmissor->Inteiro(g, L::nfref::nf_mod, nf.modelo);
  if (!DUDeDFeUtil::ConferirModeloNFReferenciada(nf.modelo, FVersao))
    FEmissor->Alerta(L::nfref::nf_mod.id, "mod", L::nfref::nf_mod.desc, "Modelo de documento inválido");
  FEmissor->Inteiro(g, L::nfref::nf_serie, nf.serie);
  FEmissor->Inteiro(g, L::nfref::nf_nNF, nf.nNF);
  return g;
}

// Producer-note reference, with the same omission rule and checks as refNF. CNPJ or CPF goes under
// the B20d/B20e ids, and the model is written as a variant.
xmlNodePtr TNFeXmlWriter::Gerar_refNFP(int i) {
  const TRefNFP& nfp = NFe->Ide.NFref[i].RefNFP;
  if (nfp.nNF <= 0) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("refNFP");
  FEmissor->Inteiro(g, L::nfref::nfp_cUF, nfp.cUF);
  if (!DUDeDFeUtil::ConferirCodigoUF(nfp.cUF))
    FEmissor->Alerta(L::nfref::nfp_cUF.id, "cUF", L::nfref::nfp_cUF.desc, kMsgConteudoInvalido);
  FEmissor->Texto(g, L::nfref::nfp_AAMM, nfp.AAMM);
  if (!DUDeDFeUtil::ConferirAAMM(nfp.AAMM))
    FEmissor->Alerta(L::nfref::nfp_AAMM.id, "AAMM", L::nfref::nfp_AAMM.desc, "Periodo inválido");
  FEmissor->CNPJCPF(g, "B20d", "B20e", nfp.CNPJCPF, true, true);
  FEmissor->Texto(g, L::nfref::nfp_IE, nfp.IE);
  FEmissor->Variante(g, L::nfref::nfp_mod, nfp.modelo);
  FEmissor->Inteiro(g, L::nfref::nfp_serie, nfp.serie);
  FEmissor->Inteiro(g, L::nfref::nfp_nNF, nfp.nNF);
  return g;
}

// An empty COO counter means there is no fiscal-printer reference.
xmlNodePtr TNFeXmlWriter::Gerar_refECF(int i) {
  const TRefECF& ecf = NFe->Ide.NFref[i].RefECF;
  if (ecf.nCOO.empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("refECF");
  FEmissor->Texto(g, L::nfref::ecf_mod, pcnConversaoNFe::ECFModRefToStr(ecf.modelo));
  FEmissor->Variante(g, L::nfref::ecf_nECF, ecf.nECF);
  FEmissor->Variante(g, L::nfref::ecf_nCOO, ecf.nCOO);
  return g;
}

// ---- parties --------------------------------------------------------------------------------

namespace {

// The address elements from xLgr to fone, shared by the four addresses; the
// municipality has been resolved by the caller.
template <class End>
void EscreverEndereco(Emissor& e, xmlNodePtr g, const L::LinhasEndereco& l, const End& end, bool ajustar_nro,
                      int cMun, const std::string& xMun, const std::string& UF, int cMun_conferido,
                      const std::string& UF_conferida, bool emitente) {
  // Writes the elements in layout order. The written cMun/xMun/UF can differ from the values being
  // checked (cMun_conferido, UF_conferida), which lets a place validate its own stored code while
  // writing the resolved one.
  e.Texto(g, l.xLgr, end.xLgr);
  // Number text goes through AjustarNumeroEndereco under the ajustar_nro option.
  e.Texto(g, l.nro, DUDeDFeUtil::AjustarNumeroEndereco(ajustar_nro, end.nro));
  e.Texto(g, l.xCpl, end.xCpl);
  e.Texto(g, l.xBairro, end.xBairro);
  e.Inteiro(g, l.cMun, cMun);
  if (!DUDeDFeUtil::ConferirCodigoMunicipio(cMun_conferido))
    e.Alerta(l.cMun.id, "cMun", l.cMun.desc, kMsgConteudoInvalido);
  e.Texto(g, l.xMun, xMun);
  e.Texto(g, l.UF, UF);
  if (!DUDeDFeUtil::ConferirSiglaUF(UF_conferida)) e.Alerta(l.UF.id, "UF", l.UF.desc, kMsgConteudoInvalido);
  e.Inteiro(g, l.CEP, end.CEP);
  // The issuer's country is always written as 1058 and is not checked. Other parties write their
  // own code and get a warning when ConferirCodigoPais returns -1.
  if (emitente) {
    e.Inteiro(g, l.cPais, 1058);
  } else {
    e.Inteiro(g, l.cPais, end.cPais);
    if (DUDeDFeUtil::ConferirCodigoPais(end.cPais) == -1)
      e.Alerta(l.cPais.id, "cPais", l.cPais.desc, kMsgConteudoInvalido);
  }
  e.Texto(g, l.xPais, end.xPais);
  // Only digits of the phone are kept.
  e.Texto(g, l.fone, base::SomenteNumeros(end.fone));
}

}  // namespace

// The issuer group, with its address nested between xFant and IE.
xmlNodePtr TNFeXmlWriter::Gerar_emit() {
  const TEmit& Emit = NFe->Emit;
  xmlNodePtr g = FEmissor->Grupo("emit");
  FEmissor->CNPJCPF(g, "C02", "C02a", Emit.CNPJCPF, true, true);
  FEmissor->Texto(g, L::emit::xNome, Emit.xNome);
  FEmissor->Texto(g, L::emit::xFant, Emit.xFant);
  Emissor::Anexar(g, Gerar_enderEmit());
  FEmissor->Texto(g, L::emit::IE, InscricaoEstadual(Emit.IE));
  // IE checks run only when the ValidarInscricoes option is on, and never for notes issued by the
  // tax office as avulsa. An empty IE gets a "no value" warning. Otherwise the IE is checked
  // against the state derived from ide.cUF.
  if (Opcoes().ValidarInscricoes && NFe->Ide.procEmi != TDUDeProcessoEmissao::peAvulsaFisco) {
    if (Emit.IE.empty())
      FEmissor->Alerta("C17", "IE", "Inscrição Estadual", DUDeXmlBase::kMsgNenhumValor);
    else if (!DUDeDFeUtil::ConferirInscricaoEstadual(Emit.IE, pcnConversao::cUFToUF(NFe->Ide.cUF)))
      FEmissor->Alerta("C17", "IE", "Inscrição Estadual", kMsgConteudoInvalido);
  }
  FEmissor->Texto(g, L::emit::IEST, Emit.IEST);
  FEmissor->Texto(g, L::emit::IM, Emit.IM);
  // CNAE is written only alongside a municipal registration.
  if (!Emit.IM.empty()) FEmissor->Texto(g, L::emit::CNAE, Emit.CNAE);
  // CRT only from 2.00.
  if (VersaoAoMenos(2.00)) FEmissor->Texto(g, L::emit::CRT, pcnConversaoNFe::CRTToStr(Emit.CRT));
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_enderEmit() {
  const TenderEmit& End = NFe->Emit.EnderEmit;
  // The issuer's municipality is always resolved with country 1058, whatever the stored cPais is.
  const Municipio m = ResolverMunicipio(End.cMun, End.xMun, End.UF, 1058);
  xmlNodePtr g = FEmissor->Grupo("enderEmit");
  EscreverEndereco(*FEmissor, g, L::enderEmit, End, Opcoes().AjustarTagNro, m.cMun, m.xMun, m.UF, m.cMun, m.UF, true);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_avulsa() {
  const TAvulsa& A = NFe->Avulsa;
  // A blank or whitespace-only CNPJ means there is no avulsa group.
  if (base::Trim(A.CNPJ).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("avulsa");
  FEmissor->Texto(g, L::avulsa::CNPJ, A.CNPJ);
  FEmissor->Texto(g, L::avulsa::xOrgao, A.xOrgao);
  FEmissor->Texto(g, L::avulsa::matr, A.matr);
  FEmissor->Texto(g, L::avulsa::xAgente, A.xAgente);
  FEmissor->Texto(g, L::avulsa::fone, base::SomenteNumeros(A.fone));
  FEmissor->Texto(g, L::avulsa::UF, A.UF);
  if (!DUDeDFeUtil::ConferirSiglaUF(A.UF)) FEmissor->Alerta("D07", "UF", L::avulsa::UF.desc, kMsgConteudoInvalido);
  FEmissor->Texto(g, L::avulsa::nDAR, A.nDAR);
  FEmissor->Data(g, L::avulsa::dEmi, A.dEmi);
  FEmissor->Valor(g, L::avulsa::vDAR, A.vDAR);
  FEmissor->Texto(g, L::avulsa::repEmi, A.repEmi);
  FEmissor->Data(g, L::avulsa::dPag, A.dPag);
  return g;
}

namespace {

// Returns true if any text field is non-blank after trimming, any code is non-zero, or the country
// is foreign (non-zero and not 1058). Example: an address holding only cPais 1058 gives false. One
// holding only a CEP gives true.
bool TemEndereco(const TEndereco& e) {
  const bool estrangeiro = e.cPais != 0 && e.cPais != 1058;
  return !base::Trim(e.xLgr).empty() || !base::Trim(e.nro).empty() || !base::Trim(e.xCpl).empty() ||
         !base::Trim(e.xBairro).empty() || e.cMun != 0 || !base::Trim(e.xMun).empty() ||
         !base::Trim(e.UF).empty() || e.CEP != 0 || !base::Trim(e.fone).empty() || estrangeiro;
}

}  // namespace

// Changes NFe->Dest itself: xNome in homologation, and indIEDest below 3.10. These changes stay in
// the document after writing.
xmlNodePtr TNFeXmlWriter::Gerar_dest() {
  TDest& Dest = NFe->Dest;
  const bool modelo55 = NFe->Ide.modelo == 55;
  xmlNodePtr g = FEmissor->Grupo("dest");
  const int pais = Dest.EnderDest.cPais;
  // From 3.00, a foreign recipient (idEstrangeiro set, or a non-zero country other than 1058) is
  // identified by idEstrangeiro even when it is empty. Otherwise CNPJ or CPF goes under E02/E03.
  if (VersaoAoMenos(3.00) && (!Dest.idEstrangeiro.empty() || (pais != 0 && pais != 1058)))
    FEmissor->Texto(g, L::dest::idEstrangeiro, Dest.idEstrangeiro);
  else
    FEmissor->CNPJCPF(g, "E02", "E03", Dest.CNPJCPF, modelo55, true);
  if (NFe->Ide.tpAmb == TDUDeTipoAmbiente::taHomologacao)
    Dest.xNome = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  // Optional in the schema of every model: a recipient read without a name is
  // written without one, not with an empty element the schema refuses.
  FEmissor->Texto(g, L::dest::xNome.Occ(0), Dest.xNome);
  // Set by Gerar_enderDest to the resolved state. It stays empty when no address is written, and
  // the IE check then gets an empty state.
  std::string uf;
  // enderDest is optional in every model; a model-55 recipient gets one whenever the
  // address holds anything, but an empty one would be refused by the schema (xLgr, nro,
  // xBairro... cannot be empty), so a final consumer read without address stays without.
  if (modelo55 ? TemEndereco(Dest.EnderDest) : !Dest.EnderDest.xLgr.empty())
    Emissor::Anexar(g, Gerar_enderDest(uf));
  // Below 3.10 there is no indIEDest element, so the model is forced to contributor, which makes
  // the IE branch below run.
  if (VersaoAoMenos(3.10))
    FEmissor->Texto(g, L::dest::indIEDest, pcnConversao::indIEDestToStr(Dest.indIEDest));
  else
    Dest.indIEDest = TindIEDest::inContribuinte;
  // Exempt recipients get no IE. Below 3.00 an empty IE is written as an empty element, and from
  // 3.00 it is omitted. A whitespace-only IE is also omitted for model 65. The literal ISENTO
  // skips validation.
  if (Dest.indIEDest != TindIEDest::inIsento) {
    if (Dest.IE.empty()) {
      if (!VersaoAoMenos(3.00)) FEmissor->Texto(g, L::dest::IE, "");
    } else if (!(NFe->Ide.modelo == 65 && base::Trim(Dest.IE).empty())) {
      FEmissor->Texto(g, L::dest::IE, InscricaoEstadual(Dest.IE));
      if (Opcoes().ValidarInscricoes && base::Trim(Dest.IE) != "ISENTO" &&
          !DUDeDFeUtil::ConferirInscricaoEstadual(Dest.IE, uf))
        FEmissor->Alerta("E17", "IE", "Inscrição Estadual", kMsgConteudoInvalido);
    }
  }
  FEmissor->Texto(g, L::dest::ISUF, Dest.ISUF);
  // SUFRAMA is validated only with the option on and a value present.
  if (Opcoes().ValidarInscricoes && !Dest.ISUF.empty() && !DUDeDFeUtil::ConferirInscricaoSuframa(Dest.ISUF))
    FEmissor->Alerta("E18", "ISUF", "Inscrição na SUFRAMA", kMsgConteudoInvalido);
  FEmissor->Texto(g, L::dest::IM, Dest.IM);
  FEmissor->Texto(g, L::dest::email, Dest.Email);
  return g;
}

// Resolves with the address's own country and hands the resolved state back through UF, for the
// recipient's IE check.
xmlNodePtr TNFeXmlWriter::Gerar_enderDest(std::string& UF) {
  const TEnderDest& End = NFe->Dest.EnderDest;
  const Municipio m = ResolverMunicipio(End.cMun, End.xMun, End.UF, End.cPais);
  UF = m.UF;
  xmlNodePtr g = FEmissor->Grupo("enderDest");
  EscreverEndereco(*FEmissor, g, L::enderDest, End, Opcoes().AjustarTagNro, m.cMun, m.xMun, m.UF, m.cMun, m.UF, false);
  return g;
}

namespace {

// Shared by pick-up and delivery. A blank street yields no group. conferir_proprios makes the
// municipality and state checks use the place's stored values instead of the resolved ones.
xmlNodePtr Local(Emissor& e, const char* nome, const L::LinhasEndereco& l, const TLocal& loc, bool ajustar_nro,
                 int cMun, const std::string& xMun, const std::string& UF, bool conferir_proprios) {
  if (base::Trim(loc.xLgr).empty()) return nullptr;
  xmlNodePtr g = e.Grupo(nome);
  e.CNPJCPF(g, l.id_cnpj, l.id_cpf, loc.CNPJCPF, true, false);
  e.Texto(g, l.xNome, loc.xNome);
  EscreverEndereco(e, g, l, loc, ajustar_nro, cMun, xMun, UF, conferir_proprios ? loc.cMun : cMun,
                   conferir_proprios ? loc.UF : UF, false);
  e.Texto(g, l.email, loc.Email);
  e.Texto(g, l.IE, InscricaoEstadual(loc.IE));
  return g;
}

}  // namespace

xmlNodePtr TNFeXmlWriter::Gerar_retirada() {
  const TLocal& R = NFe->Retirada;
  // Tested before resolving, so no municipality lookup happens for an absent place.
  if (base::Trim(R.xLgr).empty()) return nullptr;
  const Municipio m = ResolverMunicipio(R.cMun, R.xMun, R.UF, R.cPais);
  return Local(*FEmissor, "retirada", L::retirada, R, Opcoes().AjustarTagNro, m.cMun, m.xMun, m.UF, false);
}

xmlNodePtr TNFeXmlWriter::Gerar_entrega() {
  const TLocal& G = NFe->Entrega;
  if (base::Trim(G.xLgr).empty()) return nullptr;
  const Municipio m = ResolverMunicipio(G.cMun, G.xMun, G.UF, G.cPais);
  // The delivery place checks its own code and state, not the resolved ones.
  return Local(*FEmissor, "entrega", L::entrega, G, Opcoes().AjustarTagNro, m.cMun, m.xMun, m.UF, true);
}

// One autXML group per authorized party. More than 10 parties only produces a warning.
TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_autXML() {
  Ocorrencias nos;
  for (const auto& aut : NFe->autXML) {
    xmlNodePtr g = FEmissor->Grupo("autXML");
    FEmissor->CNPJCPF(g, "G51", "G52", aut->CNPJCPF, true, true);
    nos.push_back(g);
  }
  if (NFe->autXML.Count() > 10) AlertaOcorrencias("G50", "autXML", 10, "");
  return nos;
}

// Prescriptions take precedence: when any exist, the transit guide is never written. Without them,
// the group appears only when a guide type is set. More than 20 prescriptions only produces a
// warning.
xmlNodePtr TNFeXmlWriter::Gerar_agropecuario() {
  const Tagropecuario& A = NFe->agropecuario;
  if (A.defensivo.Count() > 0) {
    xmlNodePtr g = FEmissor->Grupo("agropecuario");
    for (int i = 0; i < A.defensivo.Count(); ++i) Emissor::Anexar(g, Gerar_defensivo(i));
    if (A.defensivo.Count() > 20) AlertaOcorrencias("ZF02", "defensivo", 20, "");
    return g;
  }
  if (A.guiaTransito.tpGuia == TtpGuia::tpgNenhum) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("agropecuario");
  Emissor::Anexar(g, Gerar_guiaTransito());
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_defensivo(int i) {
  const TdefensivoCollectionItem& d = NFe->agropecuario.defensivo[i];
  xmlNodePtr g = FEmissor->Grupo("defensivo");
  FEmissor->Texto(g, L::agro::nReceituario, d.nReceituario);
  FEmissor->Texto(g, L::agro::CPFRespTec, d.CPFRespTec);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_guiaTransito() {
  const TguiaTransito& guia = NFe->agropecuario.guiaTransito;
  xmlNodePtr g = FEmissor->Grupo("guiaTransito");
  FEmissor->Texto(g, L::agro::tpGuia, pcnConversaoNFe::tpGuiaToStr(guia.tpGuia));
  FEmissor->Texto(g, L::agro::UFGuia, guia.UFGuia);
  FEmissor->Texto(g, L::agro::serieGuia, guia.serieGuia);
  FEmissor->Variante(g, L::agro::nGuia, guia.nGuia);
  return g;
}
