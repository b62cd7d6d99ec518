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

constexpr const char* kDescItem = "Numero do item";

}  // namespace

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_det() {
  Nos nos;
  nos.reserve(static_cast<std::size_t>(NFe->Det.Count()));
  for (int i = 0; i < NFe->Det.Count(); ++i) nos.push_back(Gerar_det(i));
  if (NFe->Det.Count() > 990) AlertaOcorrencias("H02", "nItem", 990, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_det(int i) {
  const TDetCollectionItem& item = NFe->Det[i];
  xmlNodePtr det = E->Grupo("det");
  Emissor::Atributo(det, "nItem", std::to_string(item.Prod.nItem));
  Emissor::Anexar(det, Gerar_prod(i));
  Emissor::Anexar(det, Gerar_imposto(i));
  if (item.pDevol > base::Currency()) Emissor::Anexar(det, Gerar_impostoDevol(i));
  E->Texto(det, L::det::infAdProd, item.infAdProd);
  Emissor::Anexar(det, Gerar_obsItem(i));
  E->Valor(det, L::det::vItem, item.vItem);
  Emissor::Anexar(det, Gerar_DFeReferenciado(item.DFeReferenciado));
  return det;
}

xmlNodePtr TNFeXmlWriter::Gerar_prod(int i) {
  TProd& P = NFe->Det[i].Prod;
  const TIde& Ide = NFe->Ide;
  // From 4.00 an item without GTIN says so, for notes issued after 1 December 2018.
  const bool sem_gtin = Desde(4.00) && base::DateOf(Ide.dEmi.value) > base::EncodeDate(2018, 12, 1);
  auto gtin = [&](std::string& valor, const Linha& l) {
    if (sem_gtin && base::Trim(valor).empty()) valor = "SEM GTIN";
    if (!valor.empty() && valor != "SEM GTIN") {
      const std::string msg = DUDeValidador::ValidarGTIN(valor);
      if (!msg.empty()) E->Alerta(l.id, l.tag, l.desc, msg);
    }
  };
  if (P.nItem == 1 && Ide.tpAmb == TDUDeTipoAmbiente::taHomologacao && Ide.modelo == 65)
    P.xProd = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

  xmlNodePtr g = E->Grupo("prod");
  E->Texto(g, L::prod::cProd, P.cProd);
  gtin(P.cEAN, L::prod::cEAN);
  E->Texto(g, L::prod::cEAN, P.cEAN);
  E->Texto(g, L::prod::cBarra, P.cBarra);
  E->Texto(g, L::prod::xProd, P.xProd);
  E->Texto(g, L::prod::NCM.Occ(Desde(2.00) ? 1 : 0), P.NCM);
  for (xmlNodePtr n : Gerar_NVE(i)) Emissor::Anexar(g, n);
  const std::string cest = base::SomenteNumeros(P.CEST);
  if (!Desde(4.00)) {
    E->Texto(g, L::prod::CEST_antigo, cest);
  } else if (!cest.empty()) {
    E->Texto(g, L::prod::CEST, cest);
    E->Texto(g, L::prod::indEscala, pcnConversaoNFe::IndEscalaToStr(P.indEscala));
    E->Texto(g, L::prod::CNPJFab, P.CNPJFab);
  }
  if (Desde(4.00)) {
    E->Texto(g, L::prod::cBenef, P.cBenef);
    for (xmlNodePtr n : Gerar_gCred(i)) Emissor::Anexar(g, n);
  }
  E->Texto(g, L::prod::tpCredPresIBSZFM, pcnConversaoNFe::TpCredPresIBSZFMToStr(P.tpCredPresIBSZFM));
  E->Texto(g, L::prod::EXTIPI, P.EXTIPI);
  E->Texto(g, L::prod::CFOP, base::SomenteNumeros(P.CFOP));
  E->Texto(g, L::prod::uCom, P.uCom);
  E->Valor(g, L::prod::qCom, P.qCom);
  E->Valor(g, L::prod::vUnCom.Tipo(FormatoValor10ou4, 0, 21), P.vUnCom);
  E->Valor(g, L::prod::vProd, P.vProd);
  gtin(P.cEANTrib, L::prod::cEANTrib);
  E->Texto(g, L::prod::cEANTrib, P.cEANTrib);
  E->Texto(g, L::prod::cBarraTrib, P.cBarraTrib);
  E->Texto(g, L::prod::uTrib, P.uTrib);
  E->Valor(g, L::prod::qTrib, P.qTrib);
  E->Valor(g, L::prod::vUnTrib.Tipo(FormatoValor10ou4, 0, 21), P.vUnTrib);
  E->Valor(g, L::prod::vFrete, P.vFrete);
  E->Valor(g, L::prod::vSeg, P.vSeg);
  E->Valor(g, L::prod::vDesc, P.vDesc);
  E->Valor(g, L::prod::vOutro, P.vOutro);
  if (Desde(2.00)) E->Texto(g, L::prod::indTot, pcnConversaoNFe::IndicadorTotalToStr(P.IndTot));
  if (Desde(4.00) && P.indBemMovelUsado == TIndicadorEx::tieSim)
    E->Texto(g, L::prod::indBemMovelUsado, pcnConversao::IndicadorExToStr(P.indBemMovelUsado));
  for (xmlNodePtr n : Gerar_DI(i)) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_detExport(i)) Emissor::Anexar(g, n);
  E->Texto(g, L::prod::xPed, P.xPed);
  E->Texto(g, L::prod::nItemPed, base::SomenteNumeros(P.nItemPed));
  E->Texto(g, L::prod::nFCI, P.nFCI);
  if (Desde(4.00)) {
    for (xmlNodePtr n : Gerar_rastro(i)) Emissor::Anexar(g, n);
    Emissor::Anexar(g, Gerar_infProdNFF(i));
    Emissor::Anexar(g, Gerar_infProdEmb(i));
  }
  Emissor::Anexar(g, Gerar_veicProd(i));
  for (xmlNodePtr n : Gerar_med(i)) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_arma(i)) Emissor::Anexar(g, n);
  Emissor::Anexar(g, Gerar_comb(i));
  E->Texto(g, L::prod::nRECOPI, P.nRECOPI);
  if (!base::Trim(P.nRECOPI).empty() && !DUDeDFeUtil::ConferirNumeroRECOPI(P.nRECOPI))
    E->Alerta("L109", "nRECOPI", L::prod::nRECOPI.desc, kMsgConteudoInvalido);
  return g;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_NVE(int i) {
  const TNVECollection& lista = NFe->Det[i].Prod.NVE;
  Nos nos;
  for (const auto& nve : lista) {
    nos.push_back(E->Texto(nullptr, L::prod::NVE, nve->NVE));
    if (!DUDeDFeUtil::ConferirCodigoNVE(nve->NVE)) E->Alerta("I05a", "NVE", L::prod::NVE.desc, kMsgConteudoInvalido);
  }
  if (lista.Count() > 8) AlertaOcorrencias("I05a", "NVE", 8, kDescItem);
  return nos;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_DI(int i) {
  const TDICollection& lista = NFe->Det[i].Prod.DI;
  Nos nos;
  for (const auto& p : lista) {
    const TDICollectionItem& di = *p;
    xmlNodePtr g = E->Grupo("DI");
    E->Texto(g, L::di::nDI, di.nDi);
    E->Data(g, L::di::dDI, di.dDi);
    E->Texto(g, L::di::xLocDesemb, di.xLocDesemb);
    E->Texto(g, L::di::UFDesemb, di.UFDesemb);
    if (!DUDeDFeUtil::ConferirSiglaUF(di.UFDesemb))
      E->Alerta("I22", "UFDesemb", L::di::UFDesemb.desc, kMsgConteudoInvalido);
    E->Data(g, L::di::dDesemb, di.dDesemb);
    if (Desde(3.00)) {
      E->Texto(g, L::di::tpViaTransp, pcnConversaoNFe::TipoViaTranspToStr(di.tpViaTransp));
      E->Valor(g, L::di::vAFRMM.Occ(di.tpViaTransp == TpcnTipoViaTransp::tvMaritima ? 1 : 0), di.vAFRMM);
      E->Texto(g, L::di::tpIntermedio, pcnConversaoNFe::TipoIntermedioToStr(di.tpIntermedio));
      E->CNPJCPF(g, "I23d", "I23d1", di.CNPJ, false, true);
      E->Texto(g, L::di::UFTerceiro, di.UFTerceiro);
      if (!di.UFTerceiro.empty() && !DUDeDFeUtil::ConferirSiglaUF(di.UFTerceiro))
        E->Alerta("I23e", "UFTerceiro", L::di::UFTerceiro.desc, kMsgConteudoInvalido);
    }
    E->Texto(g, L::di::cExportador, di.cExportador);
    for (const auto& adi : di.adi) Emissor::Anexar(g, Gerar_adi(*adi));
    if (di.adi.Count() > 999) AlertaOcorrencias("I25", "adi", 999, kDescItem);
    nos.push_back(g);
  }
  if (lista.Count() > 100) AlertaOcorrencias("I18", "DI", 100, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_adi(const TAdiCollectionItem& adi) {
  xmlNodePtr g = E->Grupo("adi");
  E->Inteiro(g, L::di::nAdicao, adi.nAdicao);
  E->Inteiro(g, L::di::nSeqAdic, adi.nSeqAdi);
  E->Texto(g, L::di::cFabricante, adi.cFabricante);
  E->Valor(g, L::di::vDescDI, adi.vDescDI);
  E->Texto(g, L::di::nDraw, adi.nDraw);
  if (!base::Trim(adi.nDraw).empty() && !DUDeDFeUtil::ConferirNumeroDrawback(adi.nDraw))
    E->Alerta("I29a", "nDraw", L::di::nDraw.desc, kMsgConteudoInvalido);
  return g;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_detExport(int i) {
  const TdetExportCollection& lista = NFe->Det[i].Prod.detExport;
  namespace X = L::exporta_item;
  Nos nos;
  for (const auto& p : lista) {
    const TdetExportCollectionItem& e = *p;
    xmlNodePtr g = E->Grupo("detExport");
    E->Texto(g, X::nDraw, e.nDraw);
    if (!base::Trim(e.nDraw).empty() && !DUDeDFeUtil::ConferirNumeroDrawback(e.nDraw))
      E->Alerta("I51", "nDraw", X::nDraw.desc, kMsgConteudoInvalido);
    if (!e.nRE.empty() || !e.chNFe.empty()) {
      xmlNodePtr ind = E->Grupo(g, "exportInd");
      E->Texto(ind, X::nRE, e.nRE);
      if (!DUDeDFeUtil::ConferirNumeroRE(e.nRE)) E->Alerta("I53", "nRE", X::nRE.desc, kMsgConteudoInvalido);
      E->Texto(ind, X::chNFe, DUDeDFeUtil::RetirarPrefixoChave(e.chNFe));
      if (!DUDeDFeUtil::ConferirChaveDFe(e.chNFe)) E->Alerta("I54", "chNFe", X::chNFe.desc, kMsgConteudoInvalido);
      E->Valor(ind, X::qExport, e.qExport);
    }
    nos.push_back(g);
  }
  if (lista.Count() > 500) AlertaOcorrencias("I50", "detExport", 500, kDescItem);
  return nos;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_rastro(int i) {
  const TRastroCollection& lista = NFe->Det[i].Prod.rastro;
  Nos nos;
  for (const auto& p : lista) {
    xmlNodePtr g = E->Grupo("rastro");
    E->Texto(g, L::rastro::nLote, p->nLote);
    E->Valor(g, L::rastro::qLote, p->qLote);
    E->Data(g, L::rastro::dFab, p->dFab);
    E->Data(g, L::rastro::dVal, p->dVal);
    E->Texto(g, L::rastro::cAgreg, p->cAgreg);
    nos.push_back(g);
  }
  if (lista.Count() > 500) AlertaOcorrencias("I80", "rastro", 500, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_infProdNFF(int i) {
  const TinfProdNFF& N = NFe->Det[i].Prod.infProdNFF;
  if (base::Trim(N.cProdFisco).empty() && base::Trim(N.cOperNFF).empty()) return nullptr;
  xmlNodePtr g = E->Grupo("infProdNFF");
  E->Texto(g, L::nff::cProdFisco, N.cProdFisco);
  E->Texto(g, L::nff::cOperNFF, N.cOperNFF);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_infProdEmb(int i) {
  const TinfProdEmb& P = NFe->Det[i].Prod.infProdEmb;
  if (base::Trim(P.xEmb).empty() && base::Trim(P.uEmb).empty() && !(P.qVolEmb > base::Currency())) return nullptr;
  xmlNodePtr g = E->Grupo("infProdEmb");
  E->Texto(g, L::nff::xEmb, P.xEmb);
  E->Valor(g, L::nff::qVolEmb, P.qVolEmb);
  E->Texto(g, L::nff::uEmb, P.uEmb);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_veicProd(int i) {
  const TveicProd& V = NFe->Det[i].Prod.veicProd;
  if (base::Trim(V.chassi).empty()) return nullptr;
  namespace R = L::veic;
  const bool desde200 = Desde(2.00);
  xmlNodePtr g = E->Grupo("veicProd");
  E->Texto(g, R::tpOp, pcnConversaoNFe::TipoOperacaoToStr(V.tpOP));
  E->Texto(g, R::chassi, V.chassi);
  E->Texto(g, R::cCor, V.cCor);
  E->Texto(g, R::xCor, V.xCor);
  E->Texto(g, R::pot, V.pot);
  Linha cilin = R::cilin;
  if (!desde200) cilin.tag = "CM3";
  E->Texto(g, cilin, V.Cilin);
  E->Texto(g, R::pesoL, V.pesoL);
  E->Texto(g, R::pesoB, V.pesoB);
  E->Texto(g, R::nSerie, V.nSerie);
  E->Texto(g, R::tpComb, V.tpComb);
  E->Texto(g, R::nMotor, V.nMotor);
  Linha cmt = R::CMT;
  if (!desde200) cmt.tag = "CMKG";
  E->Texto(g, cmt, V.CMT);
  E->Texto(g, R::dist, V.dist);
  E->Inteiro(g, R::anoMod, V.anoMod);
  E->Inteiro(g, R::anoFab, V.anoFab);
  E->Texto(g, R::tpPint, V.tpPint);
  E->Inteiro(g, R::tpVeic, V.tpVeic);
  E->Inteiro(g, R::espVeic, V.espVeic);
  E->Texto(g, R::VIN, V.VIN);
  E->Texto(g, R::condVeic, pcnConversaoNFe::CondicaoVeiculoToStr(V.condVeic));
  E->Texto(g, R::cMod, V.cMod);
  if (desde200) {
    E->Texto(g, R::cCorDENATRAN, V.cCorDENATRAN);
    E->Inteiro(g, R::lota, V.lota);
    E->Inteiro(g, R::tpRest, V.tpRest);
  }
  return g;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_med(int i) {
  const TMedCollection& lista = NFe->Det[i].Prod.med;
  namespace M = L::med;
  Nos nos;
  for (const auto& p : lista) {
    xmlNodePtr g = E->Grupo("med");
    if (Desde(4.00)) {
      E->Texto(g, M::cProdANVISA, p->cProdANVISA);
      E->Texto(g, M::xMotivoIsencao, p->xMotivoIsencao);
    } else {
      E->Texto(g, M::nLote, p->nLote);
      E->Valor(g, M::qLote, p->qLote);
      E->Data(g, M::dFab, p->dFab);
      E->Data(g, M::dVal, p->dVal);
    }
    E->Valor(g, M::vPMC, p->vPMC);
    nos.push_back(g);
  }
  const int maximo = Desde(4.00) ? 1 : 500;
  if (lista.Count() > maximo) AlertaOcorrencias("K01", "med", maximo, kDescItem);
  return nos;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_arma(int i) {
  const TArmaCollection& lista = NFe->Det[i].Prod.arma;
  Nos nos;
  for (const auto& p : lista) {
    xmlNodePtr g = E->Grupo("arma");
    E->Texto(g, L::arma::tpArma, pcnConversaoNFe::TipoArmaToStr(p->tpArma));
    E->Texto(g, L::arma::nSerie, p->nSerie);
    E->Texto(g, L::arma::nCano, p->nCano);
    E->Texto(g, L::arma::descr, p->descr);
    nos.push_back(g);
  }
  if (lista.Count() > 500) AlertaOcorrencias("L01", "arma", 500, kDescItem);
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_comb(int i) {
  const TComb& C = NFe->Det[i].Prod.comb;
  if (C.cProdANP < 1) return nullptr;
  namespace K = L::comb;
  const base::Currency zero;
  xmlNodePtr g = E->Grupo("comb");
  E->Inteiro(g, K::cProdANP, C.cProdANP);
  if (!Desde(4.00)) {
    E->Valor(g, K::pMixGN, C.pMixGN);
  } else {
    E->Texto(g, K::descANP, C.descANP);
    if (C.cProdANP == 210203001) {
      // A share of exactly 100 is written with two places and may be left out.
      const base::Currency cem = base::Currency::FromInt(100);
      auto percentual = [&](const Linha& l, base::Currency v) {
        E->Valor(g, v == cem ? l.Tipo(L::D2, 1, 7).Occ(0) : l, v);
      };
      percentual(K::pGLP, C.pGLP);
      percentual(K::pGNn, C.pGNn);
      percentual(K::pGNi, C.pGNi);
      E->Valor(g, K::vPart, C.vPart);
    }
  }
  if (!base::Trim(C.CODIF).empty()) E->Texto(g, K::CODIF, C.CODIF);
  if (C.qTemp != zero) E->Valor(g, K::qTemp, C.qTemp);
  const bool icms_antigo = C.ICMS.vBCICMS > zero || C.ICMS.vICMS > zero || C.ICMS.vBCICMSST > zero ||
                           C.ICMS.vICMSST > zero || C.ICMSInter.vBCICMSSTDest > zero ||
                           C.ICMSInter.vICMSSTDest > zero || C.ICMSCons.vBCICMSSTCons > zero ||
                           C.ICMSCons.vICMSSTCons > zero;
  if (Desde(2.00) || !icms_antigo) {
    E->Texto(g, K::UFCons, C.UFcons);
    if (!DUDeDFeUtil::ConferirSiglaUF(C.UFcons)) E->Alerta("L120", "UFCons", K::UFCons.desc, kMsgConteudoInvalido);
    Emissor::Anexar(g, Gerar_CIDE(C.CIDE));
    if (C.encerrante.nBico > 0) Emissor::Anexar(g, Gerar_encerrante(C.encerrante));
    E->Valor(g, K::pBio, C.pBio);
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
  if (!(cide.qBCProd > zero || cide.vAliqProd > zero || cide.vCIDE > zero)) return nullptr;
  xmlNodePtr g = E->Grupo("CIDE");
  E->Valor(g, L::comb::qBCProd, cide.qBCProd);
  E->Valor(g, L::comb::vAliqProd, cide.vAliqProd);
  E->Valor(g, L::comb::vCIDE, cide.vCIDE);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_encerrante(const Tencerrante& enc) {
  xmlNodePtr g = E->Grupo("encerrante");
  E->Inteiro(g, L::comb::nBico, enc.nBico);
  E->Inteiro(g, L::comb::nBomba, enc.nBomba);
  E->Inteiro(g, L::comb::nTanque, enc.nTanque);
  E->Valor(g, L::comb::vEncIni, enc.vEncIni);
  E->Valor(g, L::comb::vEncFin, enc.vEncFin);
  return g;
}

TNFeXmlWriter::Nos TNFeXmlWriter::Gerar_origComb(int i) {
  const TorigCombCollection& lista = NFe->Det[i].Prod.comb.origComb;
  Nos nos;
  for (const auto& p : lista) {
    xmlNodePtr g = E->Grupo("origComb");
    E->Texto(g, L::comb::indImport, pcnConversaoNFe::indImportToStr(p->indImport));
    E->Inteiro(g, L::comb::cUFOrig, p->cUFOrig);
    E->Valor(g, L::comb::pOrig, p->pOrig);
    nos.push_back(g);
  }
  if (lista.Count() > 30) AlertaOcorrencias("LA18", "origComb", 30, "");
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSComb(const TICMSComb& icms) {
  xmlNodePtr g = E->Grupo("ICMSComb");
  E->Valor(g, L::comb::vBCICMS, icms.vBCICMS);
  E->Valor(g, L::comb::vICMS, icms.vICMS);
  E->Valor(g, L::comb::vBCICMSST, icms.vBCICMSST);
  E->Valor(g, L::comb::vICMSST, icms.vICMSST);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSInter(const TICMSInter& inter) {
  const base::Currency zero;
  if (!(inter.vBCICMSSTDest > zero || inter.vICMSSTDest > zero)) return nullptr;
  xmlNodePtr g = E->Grupo("ICMSInter");
  E->Valor(g, L::comb::vBCICMSSTDest, inter.vBCICMSSTDest);
  E->Valor(g, L::comb::vICMSSTDest, inter.vICMSSTDest);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ICMSCons(const TICMSCons& cons) {
  const base::Currency zero;
  if (!(cons.vBCICMSSTCons > zero || cons.vICMSSTCons > zero || !base::Trim(cons.UFcons).empty())) return nullptr;
  xmlNodePtr g = E->Grupo("ICMSCons");
  E->Valor(g, L::comb::vBCICMSSTCons, cons.vBCICMSSTCons);
  E->Valor(g, L::comb::vICMSSTCons, cons.vICMSSTCons);
  E->Texto(g, L::comb::UFCons, cons.UFcons);
  if (!DUDeDFeUtil::ConferirSiglaUF(cons.UFcons)) E->Alerta("L120", "UFCons", L::comb::UFCons.desc, kMsgConteudoInvalido);
  return g;
}
