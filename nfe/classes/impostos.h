#pragma once
// The taxes of one item: imposto with ICMS in every situation (one flat group for
// every CST and CSOSN), IPI, import tax, PIS and COFINS with their substitution
// forms, ISSQN, the ICMS share of the destination state, and the tax-reform groups
// (the selective tax IS and IBS/CBS with their sub-groups). Values that the reform
// groups carry are exact decimals, never binary fractions.
#include <cstdint>
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/decimal.h"
#include "nfe/classes/colecao.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"

// Whether the XML an item was read from held a group the layout lets it lack. A
// document built in code leaves it unrecorded and is written by the layout's rules as
// it always was; the reader records present or absent, and a group recorded absent is
// never written, so a note read and written back gains no group of zeros and no
// default it did not have.
enum class TPresencaGrupo : std::uint8_t { pgNaoRegistrada, pgPresente, pgAusente };

constexpr bool GrupoAusente(TPresencaGrupo p) { return p == TPresencaGrupo::pgAusente; }

struct TICMS : nfe_classes::Copiavel<TICMS> {
  TOrigemMercadoria orig = TOrigemMercadoria::oeNacional;
  TCSTIcms CST = TCSTIcms::cstVazio;
  TCSOSNIcms CSOSN = TCSOSNIcms::csosnVazio;
  // A real code, not dbiNenhum.
  TpcnDeterminacaoBaseIcms modBC = TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado;
  base::Currency pRedBC, vBC, pICMS, vICMS;
  TpcnDeterminacaoBaseIcmsST modBCST = TpcnDeterminacaoBaseIcmsST::dbisPrecoTabelado;
  base::Currency pMVAST, pRedBCST, vBCST, pICMSST, vICMSST;
  std::string UFST;
  base::Currency pBCOp, vBCSTRet, vICMSSTRet;
  TpcnMotivoDesoneracaoICMS motDesICMS = TpcnMotivoDesoneracaoICMS::mdiTaxi;
  base::Currency pCredSN, vCredICMSSN, vBCSTDest, vICMSSTDest, vICMSDeson, vICMSOp, pDif, vICMSDif;
  base::Currency vBCFCP, pFCP, vFCP, vBCFCPST, pFCPST, vFCPST, vBCFCPSTRet, pFCPSTRet, vFCPSTRet, pST;
  base::Currency pRedBCEfet, vBCEfet, pICMSEfet, vICMSEfet, vICMSSubstituto, vICMSSTDeson;
  TpcnMotivoDesoneracaoICMS motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiTaxi;
  base::Currency pFCPDif, vFCPDif, vFCPEfet;
  base::Currency adRemICMS, vICMSMono, qBCMono, adRemICMSReten, vICMSMonoReten, qBCMonoReten;
  base::Currency pRedAdRem;  // reduction of the ad-rem rate, for the reason below
  TmotRedAdRem motRedAdRem = TmotRedAdRem::motTranspColetivo;
  base::Currency vICMSMonoOp, vICMSMonoDif, adRemICMSRet, vICMSMonoRet, qBCMonoRet;
  // The deferred quantity and its ad-rem rate (ICMS53).
  base::Currency qBCMonoDif, adRemICMSDif;
  // Whether the relieved ICMS (vICMSDeson) is deducted from the item's value.
  TIndicadorEx indDeduzDeson = TIndicadorEx::tieNenhum;
  std::string cBenefRBC;  // benefit code of a reduced base
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TIPI : nfe_classes::Copiavel<TIPI> {
  std::string clEnq;  // layouts before 4.00
  std::string CNPJProd;
  std::string cSelo;
  std::int64_t qSelo = 0;  // up to twelve digits
  std::string cEnq;
  TpcnCstIpi CST = TpcnCstIpi::ipi00;
  base::Currency vBC, qUnid, vUnid, pIPI, vIPI;
};

struct TII : nfe_classes::Copiavel<TII> {
  base::Currency vBc;  // element vBC
  base::Currency vDespAdu, vII, vIOF;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TPIS : nfe_classes::Copiavel<TPIS> {
  TCSTPis CST = TCSTPis::pis01;
  base::Currency vBC, pPIS, vPIS, qBCProd, vAliqProd;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TPISST : nfe_classes::Copiavel<TPISST> {
  base::Currency vBc;   // element vBC
  base::Currency pPis;  // element pPIS
  base::Currency qBCProd, vAliqProd, vPIS;
  TIndSomaPISST indSomaPISST = TIndSomaPISST::ispNenhum;
};

struct TCOFINS : nfe_classes::Copiavel<TCOFINS> {
  TCSTCofins CST = TCSTCofins::cof01;
  base::Currency vBC, pCOFINS, vCOFINS, vBCProd, vAliqProd, qBCProd;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TCOFINSST : nfe_classes::Copiavel<TCOFINSST> {
  base::Currency vBC, pCOFINS, qBCProd, vAliqProd, vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = TIndSomaCOFINSST::iscNenhum;
};

struct TISSQN : nfe_classes::Copiavel<TISSQN> {
  base::Currency vBC, vAliq, vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TpcnISSQNcSitTrib cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribVazio;  // layouts before 3.10
  base::Currency vDeducao, vOutro, vDescIncond, vDescCond;
  TpcnindISSRet indISSRet = TpcnindISSRet::iirSim;
  base::Currency vISSRet;
  TpcnindISS indISS = TpcnindISS::iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TindIncentivo indIncentivo = TindIncentivo::iiSim;
};

struct TICMSUFDest : nfe_classes::Copiavel<TICMSUFDest> {
  base::Currency vBCUFDest, vBCFCPUFDest, pFCPUFDest, pICMSUFDest, pICMSInter, pICMSInterPart;
  base::Currency vFCPUFDest, vICMSUFDest, vICMSUFRemet;
};

// ---- Tax reform --------------------------------------------------------------------

// The selective tax (group IS).
struct TgIS : nfe_classes::Copiavel<TgIS> {
  std::string CSTIS;
  std::string cClassTribIS;
  base::Decimal vBCIS;
  base::Decimal pIS;
  base::Decimal pISEspec;  // specific rate by quantity
  std::string uTrib;
  base::Decimal qTrib;
  base::Decimal vIS;
};

struct TgDif : nfe_classes::Copiavel<TgDif> {
  base::Decimal pDif, vDif;
};

struct TgDevTrib : nfe_classes::Copiavel<TgDevTrib> {
  base::Decimal vDevTrib;
};

struct TgRed : nfe_classes::Copiavel<TgRed> {
  base::Decimal pRedAliq;   // reduction percentage
  base::Decimal pAliqEfet;  // effective rate
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgIBSUF : nfe_classes::Copiavel<TgIBSUF> {
  base::Decimal pIBSUF;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  base::Decimal vIBSUF;
};

struct TgIBSMun : nfe_classes::Copiavel<TgIBSMun> {
  base::Decimal pIBSMun;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  base::Decimal vIBSMun;
};

struct TgCBS : nfe_classes::Copiavel<TgCBS> {
  base::Decimal pCBS;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  base::Decimal vCBS;
};

// How the item would be taxed if the condition of its situation were not met.
struct TgTribRegular : nfe_classes::Copiavel<TgTribRegular> {
  TCSTIBSCBS CSTReg = TCSTIBSCBS::cstNenhum;
  std::string cClassTribReg;
  base::Decimal pAliqEfetRegIBSUF, vTribRegIBSUF, pAliqEfetRegIBSMun, vTribRegIBSMun;
  base::Decimal pAliqEfetRegCBS, vTribRegCBS;
};

// The composition of the taxes in a government purchase.
struct TgTribCompraGov : nfe_classes::Copiavel<TgTribCompraGov> {
  base::Decimal pAliqIBSUF, vTribIBSUF, pAliqIBSMun, vTribIBSMun, pAliqCBS, vTribCBS;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgIBSCBS : nfe_classes::Copiavel<TgIBSCBS> {
  base::Decimal vBC;
  base::Decimal vIBS;
  TgIBSUF gIBSUF;
  TgIBSMun gIBSMun;
  TgCBS gCBS;
  TgTribRegular gTribRegular;
  TgTribCompraGov gTribCompraGov;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgMonoPadrao : nfe_classes::Copiavel<TgMonoPadrao> {
  base::Decimal qBCMono, adRemIBS, adRemCBS, vIBSMono, vCBSMono;
};

struct TgMonoReten : nfe_classes::Copiavel<TgMonoReten> {
  base::Decimal qBCMonoReten, adRemIBSReten, vIBSMonoReten, adRemCBSReten, vCBSMonoReten;
};

struct TgMonoRet : nfe_classes::Copiavel<TgMonoRet> {
  base::Decimal qBCMonoRet, adRemIBSRet, vIBSMonoRet, adRemCBSRet, vCBSMonoRet;
};

struct TgMonoDif : nfe_classes::Copiavel<TgMonoDif> {
  base::Decimal pDifIBS, vIBSMonoDif, pDifCBS, vCBSMonoDif;
};

struct TgIBSCBSMono : nfe_classes::Copiavel<TgIBSCBSMono> {
  TgMonoPadrao gMonoPadrao;
  TgMonoReten gMonoReten;
  TgMonoRet gMonoRet;
  TgMonoDif gMonoDif;
  base::Decimal vTotIBSMonoItem, vTotCBSMonoItem;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgTransfCred : nfe_classes::Copiavel<TgTransfCred> {
  base::Decimal vIBS, vCBS;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgAjusteCompet : nfe_classes::Copiavel<TgAjusteCompet> {
  base::TDateTime competApur = 0;  // the first day of the assessment month
  base::Decimal vIBS, vCBS;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

// Credit reversal; also a group of the totals, whose writing does not ask whether it
// was read.
struct TgEstornoCred : nfe_classes::Copiavel<TgEstornoCred> {
  base::Decimal vIBSEstCred, vCBSEstCred;
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

// One presumed credit, of IBS or of CBS.
struct TgIBSCBSCredPres : nfe_classes::Copiavel<TgIBSCBSCredPres> {
  base::Decimal pCredPres, vCredPres;
  base::Decimal vCredPresCondSus;  // under suspensive condition
};

struct TgCredPresOper : nfe_classes::Copiavel<TgCredPresOper> {
  base::Decimal vBCCredPres;
  TcCredPres cCredPres = TcCredPres::cpNenhum;
  TgIBSCBSCredPres gIBSCredPres;
  TgIBSCBSCredPres gCBSCredPres;
};

// Presumed IBS credit of the Manaus free zone.
struct TCredPresIBSZFM : nfe_classes::Copiavel<TCredPresIBSZFM> {
  base::TDateTime competApur = 0;
  TTpCredPresIBSZFM tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpNenhum;
  base::Decimal vCredPresIBSZFM;
};

struct TIBSCBS : nfe_classes::Copiavel<TIBSCBS> {
  TCSTIBSCBS CST = TCSTIBSCBS::cstNenhum;
  std::string cClassTrib;
  TIndicadorEx indDoacao = TIndicadorEx::tieNenhum;
  TgIBSCBS gIBSCBS;
  TgIBSCBSMono gIBSCBSMono;
  TgTransfCred gTransfCred;
  TgAjusteCompet gAjusteCompet;
  TgEstornoCred gEstornoCred;
  TgCredPresOper gCredPresOper;
  TCredPresIBSZFM gCredPresIBSZFM;
};

// ---- imposto -------------------------------------------------------------------------

struct TImposto : nfe_classes::Copiavel<TImposto> {
  base::Currency vTotTrib;  // approximate total of the item's taxes
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
  TgIS ISel;  // group IS
  TIBSCBS IBSCBS;
};
