#pragma once
// The items of a document: one TDetCollectionItem per det, with its product (prod
// and its specific groups for imports, exports, traceability, vehicles, medicines,
// weapons and fuels), its taxes and its closing fields. Unit values are exact to
// ten decimals.
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/decimal.h"
#include "nfe/classes/colecao.h"
#include "nfe/classes/impostos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"

struct TNVECollectionItem : nfe_classes::Copiavel<TNVECollectionItem> {
  std::string NVE;
};
using TNVECollection = nfe_classes::Colecao<TNVECollectionItem>;

struct TAdiCollectionItem : nfe_classes::Copiavel<TAdiCollectionItem> {
  int nAdicao = 0;
  int nSeqAdi = 0;  // element nSeqAdic
  std::string cFabricante;
  base::Currency vDescDI;
  std::string nDraw;
};
using TAdiCollection = nfe_classes::Colecao<TAdiCollectionItem>;

// One import declaration (group DI).
struct TDICollectionItem : nfe_classes::Copiavel<TDICollectionItem> {
  std::string nDi;          // element nDI
  base::TDateTime dDi = 0;  // element dDI
  std::string xLocDesemb;
  std::string UFDesemb;
  base::TDateTime dDesemb = 0;
  TpcnTipoViaTransp tpViaTransp = TpcnTipoViaTransp::tvMaritima;
  base::Currency vAFRMM;
  TpcnTipoIntermedio tpIntermedio = TpcnTipoIntermedio::tiContaPropria;
  std::string CNPJ;  // buyer or orderer: its CNPJ, or its CPF
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};
using TDICollection = nfe_classes::Colecao<TDICollectionItem>;

struct TdetExportCollectionItem : nfe_classes::Copiavel<TdetExportCollectionItem> {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  base::Currency qExport;
};
using TdetExportCollection = nfe_classes::Colecao<TdetExportCollectionItem>;

struct TRastroCollectionItem : nfe_classes::Copiavel<TRastroCollectionItem> {
  std::string nLote;
  base::Currency qLote;
  base::TDateTime dFab = 0;
  base::TDateTime dVal = 0;
  std::string cAgreg;
};
using TRastroCollection = nfe_classes::Colecao<TRastroCollectionItem>;

struct TveicProd : nfe_classes::Copiavel<TveicProd> {
  TpcnTipoOperacao tpOP = TpcnTipoOperacao::toVendaConcessionaria;  // element tpOp
  std::string chassi, cCor, xCor, pot;
  std::string Cilin;  // element cilin
  std::string pesoL, pesoB, nSerie, tpComb, nMotor, CMT, dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TpcnCondicaoVeiculo condVeic = TpcnCondicaoVeiculo::cvAcabado;
  std::string cMod, cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The fuel description of tpComb ("02 - GASOLINA" for 2 or 02); a number outside
  // the table, or a text that is no number, gives tpComb itself.
  std::string CombDescricao() const;
};

// nLote, qLote, dFab and dVal belong to layouts before 4.00; cProdANVISA and
// xMotivoIsencao to 4.00.
struct TMedCollectionItem : nfe_classes::Copiavel<TMedCollectionItem> {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  base::Currency qLote;
  base::TDateTime dFab = 0;
  base::TDateTime dVal = 0;
  base::Currency vPMC;
};
using TMedCollection = nfe_classes::Colecao<TMedCollectionItem>;

struct TArmaCollectionItem : nfe_classes::Copiavel<TArmaCollectionItem> {
  TpcnTipoArma tpArma = TpcnTipoArma::taUsoPermitido;
  std::string nSerie, nCano, descr;
};
using TArmaCollection = nfe_classes::Colecao<TArmaCollectionItem>;

struct TCIDE : nfe_classes::Copiavel<TCIDE> {
  base::Currency qBCProd, vAliqProd, vCIDE;
};

// The three fuel ICMS groups of layouts before 3.10.
struct TICMSComb : nfe_classes::Copiavel<TICMSComb> {
  base::Currency vBCICMS, vICMS, vBCICMSST, vICMSST;
};

struct TICMSInter : nfe_classes::Copiavel<TICMSInter> {
  base::Currency vBCICMSSTDest, vICMSSTDest;
};

struct TICMSCons : nfe_classes::Copiavel<TICMSCons> {
  base::Currency vBCICMSSTCons, vICMSSTCons;
  std::string UFcons;
};

struct Tencerrante : nfe_classes::Copiavel<Tencerrante> {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  base::Currency vEncIni, vEncFin;
};

struct TorigCombCollectionItem : nfe_classes::Copiavel<TorigCombCollectionItem> {
  TindImport indImport = TindImport::iiNacional;
  int cUFOrig = 0;
  base::Currency pOrig;
};
using TorigCombCollection = nfe_classes::Colecao<TorigCombCollectionItem>;

struct TComb : nfe_classes::Copiavel<TComb> {
  int cProdANP = 0;
  base::Currency pMixGN;  // layouts before 4.00
  std::string descANP;
  base::Currency pGLP, pGNn, pGNi, vPart;
  std::string CODIF;
  base::Currency qTemp;
  std::string UFcons;  // element UFCons
  TCIDE CIDE;
  TICMSComb ICMS;  // group ICMSComb
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  base::Currency pBio;
  TorigCombCollection origComb;
};

// The product's fiscal code and the operation of the note it belongs to (group
// infProdNFF).
struct TinfProdNFF : nfe_classes::Copiavel<TinfProdNFF> {
  std::string cProdFisco;
  std::string cOperNFF;
};

// The product's packaging: kind, volume in it and its unit (group infProdEmb).
struct TinfProdEmb : nfe_classes::Copiavel<TinfProdEmb> {
  std::string xEmb;
  base::Currency qVolEmb;
  std::string uEmb;
};

// One presumed credit (group gCred).
struct TCredPresumidoCollectionItem : nfe_classes::Copiavel<TCredPresumidoCollectionItem> {
  std::string cCredPresumido;
  base::Decimal pCredPresumido;
  base::Decimal vCredPresumido;
};
using TCredPresumidoCollection = nfe_classes::Colecao<TCredPresumidoCollectionItem>;

struct TProd : nfe_classes::Copiavel<TProd> {
  std::string cProd;
  int nItem = 0;  // the nItem attribute of det
  std::string cEAN, cBarra, xProd, NCM;
  TNVECollection NVE;
  std::string EXTIPI, CFOP, uCom;
  base::Currency qCom;
  base::Decimal vUnCom;  // up to 10 decimals
  base::Currency vProd;
  std::string cEANTrib, cBarraTrib, uTrib;
  base::Currency qTrib;
  base::Decimal vUnTrib;  // up to 10 decimals
  base::Currency vFrete, vSeg, vDesc, vOutro;
  TpcnIndicadorTotal IndTot = TpcnIndicadorTotal::itSomaTotalNFe;  // element indTot
  TDICollection DI;
  std::string xPed, nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TinfProdNFF infProdNFF;
  TinfProdEmb infProdEmb;
  TveicProd veicProd;
  TMedCollection med;
  TArmaCollection arma;
  TComb comb;
  std::string nRECOPI, nFCI, CEST;
  TpcnIndEscala indEscala = TpcnIndEscala::ieNenhum;
  std::string CNPJFab, cBenef;
  TCredPresumidoCollection CredPresumido;  // group gCred
  TIndicadorEx indBemMovelUsado = TIndicadorEx::tieNenhum;
  TTpCredPresIBSZFM tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpNenhum;
};

// A free observation of an item (obsCont or obsFisco of obsItem).
struct TobsItem : nfe_classes::Copiavel<TobsItem> {
  std::string xCampo;  // the xCampo attribute
  std::string xTexto;
};

// The item of another document that an item refers to.
struct TDFeReferenciado : nfe_classes::Copiavel<TDFeReferenciado> {
  std::string chaveAcesso;
  int nItem = 0;
};

struct TDetCollectionItem : nfe_classes::Copiavel<TDetCollectionItem> {
  TProd Prod;
  TImposto Imposto;
  base::Currency pDevol;     // impostoDevol
  base::Currency vIPIDevol;  // impostoDevol
  std::string infAdProd;
  TobsItem obsCont;
  TobsItem obsFisco;
  base::Currency vItem;
  TDFeReferenciado DFeReferenciado;
};
using TDetCollection = nfe_classes::Colecao<TDetCollectionItem>;
