// The items: det with prod and every product group below it.
#include "base/text.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/validadores.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace L = nfe_escrita::linhas;
using DUDeXmlBase::kMsgConteudoInvalido;

namespace {

// Description quoted in the occurrence-count alerts of item groups.
constexpr const char* kDescItem = "Numero do item";

}  // namespace

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_det() {
  Ocorrencias nos;
  nos.reserve(static_cast<std::size_t>(NFe->Det.Count()));
  for (int i = 0; i < NFe->Det.Count(); ++i) nos.push_back(Gerar_det(i));
  // Items past 990 are all still written; the limit only raises an alert.
  if (NFe->Det.Count() > 990) AlertaOcorrencias("H02", "nItem", 990, kDescItem);
  return nos;
}

// Builds one det element, unattached. Gerar_det() appends each one to the result in item order.
xmlNodePtr TNFeXmlWriter::Gerar_det(int i) {
  const TDetCollectionItem& item = NFe->Det[i];
  xmlNodePtr det = FEmissor->Grupo("det");
  // The nItem attribute comes from the model's item number, not from the position i.
  Emissor::Atributo(det, "nItem", std::to_string(item.Prod.nItem));
  // Builders that write nothing return nullptr, which Anexar skips; the order of these calls is
  // the order of the elements in det.
  Emissor::Anexar(det, Gerar_prod(i));
  Emissor::Anexar(det, Gerar_imposto(i));
  // The returned IPI goes with its percentage, zero or not.
  if (item.pDevol > base::Currency() || item.vIPIDevol > base::Currency())
    Emissor::Anexar(det, Gerar_impostoDevol(i));
  FEmissor->Texto(det, L::det::infAdProd, item.infAdProd);
  Emissor::Anexar(det, Gerar_obsItem(i));
  // vItem follows its row's occurrence; an optional row leaves out a zero value.
  FEmissor->Valor(det, L::det::vItem, item.vItem);
  Emissor::Anexar(det, Gerar_DFeReferenciado(item.DFeReferenciado));
  return det;
}

// P is written through: the "SEM GTIN" fill and the test-environment description below change the
// model, so a write leaves them in it.
xmlNodePtr TNFeXmlWriter::Gerar_prod(int i) {
  TProd& P = NFe->Det[i].Prod;
  const TIde& Ide = NFe->Ide;
  // From 4.00 an item without GTIN says so, for notes issued after 1 December 2018.
  const bool sem_gtin = VersaoAoMenos(4.00) && base::DateOf(Ide.dEmi.value) > base::EncodeDate(2018, 12, 1);
  auto gtin = [&](std::string& valor, const Linha& l) {
    // In the SEM GTIN case a blank code is replaced by the marker. Any other non-empty code except
    // the marker is checked and raises the validator's message as an alert.
    if (sem_gtin && base::Trim(valor).empty()) valor = "SEM GTIN";
    if (!valor.empty() && valor != "SEM GTIN") {
      const std::string msg = DUDeValidador::ValidarGTIN(valor);
      if (!msg.empty()) FEmissor->Alerta(l.id, l.tag, l.desc, msg);
    }
  };
  // On an NFC-e (model 65) in homologation, the item numbered 1 gets the fixed description in
  // place of its own.
  if (P.nItem == 1 && Ide.tpAmb == TDUDeTipoAmbiente::taHomologacao && Ide.modelo == 65)
    P.xProd = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

  xmlNodePtr g = FEmissor->Grupo("prod");
  FEmissor->Texto(g, L::prod::cProd, P.cProd);
  gtin(P.cEAN, L::prod::cEAN);
  FEmissor->Texto(g, L::prod::cEAN, P.cEAN);
  FEmissor->Texto(g, L::prod::cBarra, P.cBarra);
  FEmissor->Texto(g, L::prod::xProd, P.xProd);
  // NCM is required from 2.00 and optional before.
  FEmissor->Texto(g, L::prod::NCM.Occ(VersaoAoMenos(2.00) ? 1 : 0), P.NCM);
  for (xmlNodePtr n : Gerar_NVE(i)) Emissor::Anexar(g, n);
  const std::string cest = base::SomenteNumeros(P.CEST);
  // Before 4.00 the old CEST row is used, and its occurrence decides. From 4.00, CEST, indEscala
  // and CNPJFab are written only when CEST has digits.
  if (!VersaoAoMenos(4.00)) {
    FEmissor->Texto(g, L::prod::CEST_antigo, cest);
  } else if (!cest.empty()) {
    FEmissor->Texto(g, L::prod::CEST, cest);
    FEmissor->Texto(g, L::prod::indEscala, pcnConversaoNFe::IndEscalaToStr(P.indEscala));
    FEmissor->Texto(g, L::prod::CNPJFab, P.CNPJFab);
  }
  if (VersaoAoMenos(4.00)) {
    FEmissor->Texto(g, L::prod::cBenef, P.cBenef);
    for (xmlNodePtr n : Gerar_gCred(i)) Emissor::Anexar(g, n);
  }
  // Written in every version; empty conversion output on an optional row leaves it out.
  FEmissor->Texto(g, L::prod::tpCredPresIBSZFM, pcnConversaoNFe::TpCredPresIBSZFMToStr(P.tpCredPresIBSZFM));
  FEmissor->Texto(g, L::prod::EXTIPI, P.EXTIPI);
  FEmissor->Texto(g, L::prod::CFOP, base::SomenteNumeros(P.CFOP));
  FEmissor->Texto(g, L::prod::uCom, P.uCom);
  FEmissor->Valor(g, L::prod::qCom, P.qCom);
  // The unit price row is overridden to FormatoValor10ou4 with a maximum of 21 digits; vUnTrib
  // below gets the same override.
  FEmissor->Valor(g, L::prod::vUnCom.Tipo(FormatoValor10ou4, 0, 21), P.vUnCom);
  FEmissor->Valor(g, L::prod::vProd, P.vProd);
  gtin(P.cEANTrib, L::prod::cEANTrib);
  FEmissor->Texto(g, L::prod::cEANTrib, P.cEANTrib);
  FEmissor->Texto(g, L::prod::cBarraTrib, P.cBarraTrib);
  FEmissor->Texto(g, L::prod::uTrib, P.uTrib);
  FEmissor->Valor(g, L::prod::qTrib, P.qTrib);
  FEmissor->Valor(g, L::prod::vUnTrib.Tipo(FormatoValor10ou4, 0, 21), P.vUnTrib);
  FEmissor->Valor(g, L::prod::vFrete, P.vFrete);
  FEmissor->Valor(g, L::prod::vSeg, P.vSeg);
  FEmissor->Valor(g, L::prod::vDesc, P.vDesc);
  FEmissor->Valor(g, L::prod::vOutro, P.vOutro);
  // indTot exists from 2.00 on.
  if (VersaoAoMenos(2.00)) FEmissor->Texto(g, L::prod::indTot, pcnConversaoNFe::IndicadorTotalToStr(P.IndTot));
  // indBemMovelUsado is written only when it is Sim, and only from 4.00.
  if (VersaoAoMenos(4.00) && P.indBemMovelUsado == TIndicadorEx::tieSim)
    FEmissor->Texto(g, L::prod::indBemMovelUsado, pcnConversao::IndicadorExToStr(P.indBemMovelUsado));
  for (xmlNodePtr n : Gerar_DI(i)) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_detExport(i)) Emissor::Anexar(g, n);
  FEmissor->Texto(g, L::prod::xPed, P.xPed);
  FEmissor->Texto(g, L::prod::nItemPed, base::SomenteNumeros(P.nItemPed));
  FEmissor->Texto(g, L::prod::nFCI, P.nFCI);
  if (VersaoAoMenos(4.00)) {
    // Traceability, the NFF group and packaging data exist only from 4.00 on.
    for (xmlNodePtr n : Gerar_rastro(i)) Emissor::Anexar(g, n);
    Emissor::Anexar(g, Gerar_infProdNFF(i));
    Emissor::Anexar(g, Gerar_infProdEmb(i));
  }
  Emissor::Anexar(g, Gerar_veicProd(i));
  for (xmlNodePtr n : Gerar_med(i)) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_arma(i)) Emissor::Anexar(g, n);
  Emissor::Anexar(g, Gerar_comb(i));
  FEmissor->Texto(g, L::prod::nRECOPI, P.nRECOPI);
  // The RECOPI number is written first and checked after, so an invalid one is still written, with
  // an alert.
  if (!base::Trim(P.nRECOPI).empty() && !DUDeDFeUtil::ConferirNumeroRECOPI(P.nRECOPI))
    FEmissor->Alerta("L109", "nRECOPI", L::prod::nRECOPI.desc, kMsgConteudoInvalido);
  return g;
}

// Each NVE is built unattached and appended by Gerar_prod. An empty value that is left out gives
// nullptr in the list, which Anexar skips.
TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_NVE(int i) {
  const TNVECollection& lista = NFe->Det[i].Prod.NVE;
  Ocorrencias nos;
  for (const auto& nve : lista) {
    nos.push_back(FEmissor->Texto(nullptr, L::prod::NVE, nve->NVE));
    // Every NVE is checked, an empty one included.
    if (!DUDeDFeUtil::ConferirCodigoNVE(nve->NVE)) FEmissor->Alerta("I05a", "NVE", L::prod::NVE.desc, kMsgConteudoInvalido);
  }
  // More than 8 only raises an alert; all are written.
  if (lista.Count() > 8) AlertaOcorrencias("I05a", "NVE", 8, kDescItem);
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_DI(int i) {
  const TDICollection& lista = NFe->Det[i].Prod.DI;
  Ocorrencias nos;
  for (const auto& p : lista) {
    const TDICollectionItem& di = *p;
    xmlNodePtr g = FEmissor->Grupo("DI");
    FEmissor->Texto(g, L::di::nDI, di.nDi);
    FEmissor->Data(g, L::di::dDI, di.dDi);
    FEmissor->Texto(g, L::di::xLocDesemb, di.xLocDesemb);
    FEmissor->Texto(g, L::di::UFDesemb, di.UFDesemb);
    // The unloading state is always checked, even when it is empty.
    if (!DUDeDFeUtil::ConferirSiglaUF(di.UFDesemb))
      FEmissor->Alerta("I22", "UFDesemb", L::di::UFDesemb.desc, kMsgConteudoInvalido);
    FEmissor->Data(g, L::di::dDesemb, di.dDesemb);
    if (VersaoAoMenos(3.00)) {
      FEmissor->Texto(g, L::di::tpViaTransp, pcnConversaoNFe::TipoViaTranspToStr(di.tpViaTransp));
      // vAFRMM is required for sea transport; for other ways a zero value is left out.
      FEmissor->Valor(g, L::di::vAFRMM.Occ(di.tpViaTransp == TpcnTipoViaTransp::tvMaritima ? 1 : 0), di.vAFRMM);
      FEmissor->Texto(g, L::di::tpIntermedio, pcnConversaoNFe::TipoIntermedioToStr(di.tpIntermedio));
      // The acquirer's document is optional and padded with zeros.
      FEmissor->CNPJCPF(g, "I23d", "I23d1", di.CNPJ, false, true);
      FEmissor->Texto(g, L::di::UFTerceiro, di.UFTerceiro);
      // The third party's state is checked only when one is given.
      if (!di.UFTerceiro.empty() && !DUDeDFeUtil::ConferirSiglaUF(di.UFTerceiro))
        FEmissor->Alerta("I23e", "UFTerceiro", L::di::UFTerceiro.desc, kMsgConteudoInvalido);
    }
    FEmissor->Texto(g, L::di::cExportador, di.cExportador);
    // Every addition is appended, even past 999; the limit only raises the alert below.
    for (const auto& adi : di.adi) Emissor::Anexar(g, Gerar_adi(*adi));
    if (di.adi.Count() > 999) AlertaOcorrencias("I25", "adi", 999, kDescItem);
    nos.push_back(g);
  }
  // DI groups past 100 are still written, with an alert.
  if (lista.Count() > 100) AlertaOcorrencias("I18", "DI", 100, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_adi(const TAdiCollectionItem& adi) {
  xmlNodePtr g = FEmissor->Grupo("adi");
  FEmissor->Inteiro(g, L::di::nAdicao, adi.nAdicao);
  FEmissor->Inteiro(g, L::di::nSeqAdic, adi.nSeqAdi);
  FEmissor->Texto(g, L::di::cFabricante, adi.cFabricante);
  FEmissor->Valor(g, L::di::vDescDI, adi.vDescDI);
  FEmissor->Texto(g, L::di::nDraw, adi.nDraw);
  // Blank drawback numbers are not checked; others must pass ConferirNumeroDrawback.
  if (!base::Trim(adi.nDraw).empty() && !DUDeDFeUtil::ConferirNumeroDrawback(adi.nDraw))
    FEmissor->Alerta("I29a", "nDraw", L::di::nDraw.desc, kMsgConteudoInvalido);
  return g;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_detExport(int i) {
  const TdetExportCollection& lista = NFe->Det[i].Prod.detExport;
  namespace X = L::exporta_item;
  Ocorrencias nos;
  for (const auto& p : lista) {
    const TdetExportCollectionItem& e = *p;
    xmlNodePtr g = FEmissor->Grupo("detExport");
    FEmissor->Texto(g, X::nDraw, e.nDraw);
    if (!base::Trim(e.nDraw).empty() && !DUDeDFeUtil::ConferirNumeroDrawback(e.nDraw))
      FEmissor->Alerta("I51", "nDraw", X::nDraw.desc, kMsgConteudoInvalido);
    // exportInd is written only when nRE or chNFe is given; then nRE is checked even when only
    // chNFe is filled.
    if (!e.nRE.empty() || !e.chNFe.empty()) {
      xmlNodePtr ind = FEmissor->Grupo(g, "exportInd");
      FEmissor->Texto(ind, X::nRE, e.nRE);
      if (!DUDeDFeUtil::ConferirNumeroRE(e.nRE)) FEmissor->Alerta("I53", "nRE", X::nRE.desc, kMsgConteudoInvalido);
      // The key is written without its prefix but checked as given, so ConferirChaveDFe sees the
      // prefixed form.
      FEmissor->Texto(ind, X::chNFe, DUDeDFeUtil::RetirarPrefixoChave(e.chNFe));
      if (!DUDeDFeUtil::ConferirChaveDFe(e.chNFe)) FEmissor->Alerta("I54", "chNFe", X::chNFe.desc, kMsgConteudoInvalido);
      FEmissor->Valor(ind, X::qExport, e.qExport);
    }
    nos.push_back(g);
  }
  if (lista.Count() > 500) AlertaOcorrencias("I50", "detExport", 500, kDescItem);
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_rastro(int i) {
  const TRastroCollection& lista = NFe->Det[i].Prod.rastro;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("rastro");
    FEmissor->Texto(g, L::rastro::nLote, p->nLote);
    FEmissor->Valor(g, L::rastro::qLote, p->qLote);
    FEmissor->Data(g, L::rastro::dFab, p->dFab);
    FEmissor->Data(g, L::rastro::dVal, p->dVal);
    FEmissor->Texto(g, L::rastro::cAgreg, p->cAgreg);
    nos.push_back(g);
  }
  // Batches past 500 are written, with an alert.
  if (lista.Count() > 500) AlertaOcorrencias("I80", "rastro", 500, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_infProdNFF(int i) {
  const TinfProdNFF& N = NFe->Det[i].Prod.infProdNFF;
  // The NFF group is left out when both codes are blank.
  if (base::Trim(N.cProdFisco).empty() && base::Trim(N.cOperNFF).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infProdNFF");
  FEmissor->Texto(g, L::nff::cProdFisco, N.cProdFisco);
  FEmissor->Texto(g, L::nff::cOperNFF, N.cOperNFF);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_infProdEmb(int i) {
  const TinfProdEmb& P = NFe->Det[i].Prod.infProdEmb;
  // Packaging is left out when both texts are blank and the volume is not positive.
  if (base::Trim(P.xEmb).empty() && base::Trim(P.uEmb).empty() && !(P.qVolEmb > base::Currency())) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infProdEmb");
  FEmissor->Texto(g, L::nff::xEmb, P.xEmb);
  FEmissor->Valor(g, L::nff::qVolEmb, P.qVolEmb);
  FEmissor->Texto(g, L::nff::uEmb, P.uEmb);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_veicProd(int i) {
  const TveicProd& V = NFe->Det[i].Prod.veicProd;
  // The vehicle group is written only for a non-blank chassis.
  if (base::Trim(V.chassi).empty()) return nullptr;
  namespace R = L::veic;
  const bool desde200 = VersaoAoMenos(2.00);
  xmlNodePtr g = FEmissor->Grupo("veicProd");
  FEmissor->Texto(g, R::tpOp, pcnConversaoNFe::TipoOperacaoToStr(V.tpOP));
  FEmissor->Texto(g, R::chassi, V.chassi);
  FEmissor->Texto(g, R::cCor, V.cCor);
  FEmissor->Texto(g, R::xCor, V.xCor);
  FEmissor->Texto(g, R::pot, V.pot);
  Linha cilin = R::cilin;
  // Before 2.00 the displacement and traction capacity rows carry their old tags. The row is
  // copied so that the shared layout row stays unchanged.
  if (!desde200) cilin.tag = "CM3";
  FEmissor->Texto(g, cilin, V.Cilin);
  FEmissor->Texto(g, R::pesoL, V.pesoL);
  FEmissor->Texto(g, R::pesoB, V.pesoB);
  FEmissor->Texto(g, R::nSerie, V.nSerie);
  FEmissor->Texto(g, R::tpComb, V.tpComb);
  FEmissor->Texto(g, R::nMotor, V.nMotor);
  Linha cmt = R::CMT;
  if (!desde200) cmt.tag = "CMKG";
  FEmissor->Texto(g, cmt, V.CMT);
  FEmissor->Texto(g, R::dist, V.dist);
  FEmissor->Inteiro(g, R::anoMod, V.anoMod);
  FEmissor->Inteiro(g, R::anoFab, V.anoFab);
  FEmissor->Texto(g, R::tpPint, V.tpPint);
  FEmissor->Inteiro(g, R::tpVeic, V.tpVeic);
  FEmissor->Inteiro(g, R::espVeic, V.espVeic);
  FEmissor->Texto(g, R::VIN, V.VIN);
  FEmissor->Texto(g, R::condVeic, pcnConversaoNFe::CondicaoVeiculoToStr(V.condVeic));
  FEmissor->Texto(g, R::cMod, V.cMod);
  // Colour code, capacity and restriction exist only from 2.00 on.
  if (desde200) {
    FEmissor->Texto(g, R::cCorDENATRAN, V.cCorDENATRAN);
    FEmissor->Inteiro(g, R::lota, V.lota);
    FEmissor->Inteiro(g, R::tpRest, V.tpRest);
  }
  return g;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_med(int i) {
  const TMedCollection& lista = NFe->Det[i].Prod.med;
  namespace M = L::med;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("med");
    // From 4.00 a medicine carries its ANVISA code or an exemption reason; before, it carries lot
    // data. vPMC is written in both.
    if (VersaoAoMenos(4.00)) {
      FEmissor->Texto(g, M::cProdANVISA, p->cProdANVISA);
      FEmissor->Texto(g, M::xMotivoIsencao, p->xMotivoIsencao);
    } else {
      FEmissor->Texto(g, M::nLote, p->nLote);
      FEmissor->Valor(g, M::qLote, p->qLote);
      FEmissor->Data(g, M::dFab, p->dFab);
      FEmissor->Data(g, M::dVal, p->dVal);
    }
    FEmissor->Valor(g, M::vPMC, p->vPMC);
    nos.push_back(g);
  }
  // From 4.00 only one med group per item passes without an alert; before, 500.
  const int maximo = VersaoAoMenos(4.00) ? 1 : 500;
  if (lista.Count() > maximo) AlertaOcorrencias("K01", "med", maximo, kDescItem);
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_arma(int i) {
  const TArmaCollection& lista = NFe->Det[i].Prod.arma;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("arma");
    FEmissor->Texto(g, L::arma::tpArma, pcnConversaoNFe::TipoArmaToStr(p->tpArma));
    FEmissor->Texto(g, L::arma::nSerie, p->nSerie);
    FEmissor->Texto(g, L::arma::nCano, p->nCano);
    FEmissor->Texto(g, L::arma::descr, p->descr);
    nos.push_back(g);
  }
  // Weapons past 500 are written, with an alert.
  if (lista.Count() > 500) AlertaOcorrencias("L01", "arma", 500, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_comb(int i) {
  const TComb& C = NFe->Det[i].Prod.comb;
  // A fuel group is written only for a product code of at least 1.
  if (C.cProdANP < 1) return nullptr;
  namespace K = L::comb;
  const base::Currency zero;
  xmlNodePtr g = FEmissor->Grupo("comb");
  FEmissor->Inteiro(g, K::cProdANP, C.cProdANP);
  if (!VersaoAoMenos(4.00)) {
    FEmissor->Valor(g, K::pMixGN, C.pMixGN);
  } else {
    FEmissor->Texto(g, K::descANP, C.descANP);
    // Only this one product code carries the GLP and natural gas shares and vPart.
    if (C.cProdANP == 210203001) {
      // A share of exactly 100 is written with two places and may be left out.
      const base::Currency cem = base::Currency::FromInt(100);
      auto percentual = [&](const Linha& l, base::Currency v) {
        // A share of exactly 100 uses two places with sizes 1 to 7 and occurrence 0, so 100 is
        // written "100.00"; any other share keeps its row.
        FEmissor->Valor(g, v == cem ? l.Tipo(L::D2, 1, 7).Occ(0) : l, v);
      };
      percentual(K::pGLP, C.pGLP);
      percentual(K::pGNn, C.pGNn);
      percentual(K::pGNi, C.pGNi);
      FEmissor->Valor(g, K::vPart, C.vPart);
    }
  }
  // CODIF is written only when non-blank, and qTemp only when not zero.
  if (!base::Trim(C.CODIF).empty()) FEmissor->Texto(g, K::CODIF, C.CODIF);
  if (C.qTemp != zero) FEmissor->Valor(g, K::qTemp, C.qTemp);
  // True when any value of the old ICMS groups is positive; it decides the layout only before
  // 2.00.
  const bool icms_antigo = C.ICMS.vBCICMS > zero || C.ICMS.vICMS > zero || C.ICMS.vBCICMSST > zero ||
                           C.ICMS.vICMSST > zero || C.ICMSInter.vBCICMSSTDest > zero ||
                           C.ICMSInter.vICMSSTDest > zero || C.ICMSCons.vBCICMSSTCons > zero ||
                           C.ICMSCons.vICMSSTCons > zero;
  // From 2.00, or before 2.00 without old ICMS values, the newer layout is used: UFCons (always
  // checked), CIDE, the pump data when a nozzle is numbered, pBio and the fuel origins. Otherwise
  // CIDE is followed by the three ICMS groups.
  if (VersaoAoMenos(2.00) || !icms_antigo) {
    FEmissor->Texto(g, K::UFCons, C.UFcons);
    if (!DUDeDFeUtil::ConferirSiglaUF(C.UFcons)) FEmissor->Alerta("L120", "UFCons", K::UFCons.desc, kMsgConteudoInvalido);
    Emissor::Anexar(g, Gerar_CIDE(C.CIDE));
    if (C.encerrante.nBico > 0) Emissor::Anexar(g, Gerar_encerrante(C.encerrante));
    FEmissor->Valor(g, K::pBio, C.pBio);
    for (xmlNodePtr n : Gerar_origComb(i)) Emissor::Anexar(g, n);
  } else {
    Emissor::Anexar(g, Gerar_CIDE(C.CIDE));
    Emissor::Anexar(g, Gerar_ICMSComb(C.ICMS));
    Emissor::Anexar(g, Gerar_ICMSInter(C.ICMSInter));
    Emissor::Anexar(g, Gerar_ICMSCons(C.ICMSCons));
  }
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_CIDE(const TCIDE& cide) {
  const base::Currency zero;
  // CIDE is left out unless one of its values is positive.
  if (!(cide.qBCProd > zero || cide.vAliqProd > zero || cide.vCIDE > zero)) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("CIDE");
  FEmissor->Valor(g, L::comb::qBCProd, cide.qBCProd);
  FEmissor->Valor(g, L::comb::vAliqProd, cide.vAliqProd);
  FEmissor->Valor(g, L::comb::vCIDE, cide.vCIDE);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_encerrante(const Tencerrante& enc) {
  // Written whenever called; Gerar_comb calls it only for a nozzle number above zero.
  xmlNodePtr g = FEmissor->Grupo("encerrante");
  FEmissor->Inteiro(g, L::comb::nBico, enc.nBico);
  FEmissor->Inteiro(g, L::comb::nBomba, enc.nBomba);
  FEmissor->Inteiro(g, L::comb::nTanque, enc.nTanque);
  FEmissor->Valor(g, L::comb::vEncIni, enc.vEncIni);
  FEmissor->Valor(g, L::comb::vEncFin, enc.vEncFin);
  return g;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_origComb(int i) {
  const TorigCombCollection& lista = NFe->Det[i].Prod.comb.origComb;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("origComb");
    FEmissor->Texto(g, L::comb::indImport, pcnConversaoNFe::indImportToStr(p->indImport));
    FEmissor->Inteiro(g, L::comb::cUFOrig, p->cUFOrig);
    FEmissor->Valor(g, L::comb::pOrig, p->pOrig);
    nos.push_back(g);
  }
  // Origins past 30 raise an alert with an empty description; all are still written.
  if (lista.Count() > 30) AlertaOcorrencias("LA18", "origComb", 30, "");
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSComb(const TICMSComb& icms) {
  // Written whenever called; Gerar_comb calls it only when some old ICMS value is positive.
  xmlNodePtr g = FEmissor->Grupo("ICMSComb");
  FEmissor->Valor(g, L::comb::vBCICMS, icms.vBCICMS);
  FEmissor->Valor(g, L::comb::vICMS, icms.vICMS);
  FEmissor->Valor(g, L::comb::vBCICMSST, icms.vBCICMSST);
  FEmissor->Valor(g, L::comb::vICMSST, icms.vICMSST);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSInter(const TICMSInter& inter) {
  const base::Currency zero;
  // Left out unless a destination value is positive.
  if (!(inter.vBCICMSSTDest > zero || inter.vICMSSTDest > zero)) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("ICMSInter");
  FEmissor->Valor(g, L::comb::vBCICMSSTDest, inter.vBCICMSSTDest);
  FEmissor->Valor(g, L::comb::vICMSSTDest, inter.vICMSSTDest);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSCons(const TICMSCons& cons) {
  const base::Currency zero;
  // Written when a value is positive or a state is given; the state is then always checked.
  if (!(cons.vBCICMSSTCons > zero || cons.vICMSSTCons > zero || !base::Trim(cons.UFcons).empty())) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("ICMSCons");
  FEmissor->Valor(g, L::comb::vBCICMSSTCons, cons.vBCICMSSTCons);
  FEmissor->Valor(g, L::comb::vICMSSTCons, cons.vICMSSTCons);
  FEmissor->Texto(g, L::comb::UFCons, cons.UFcons);
  if (!DUDeDFeUtil::ConferirSiglaUF(cons.UFcons)) FEmissor->Alerta("L120", "UFCons", L::comb::UFCons.desc, kMsgConteudoInvalido);
  return g;
}
