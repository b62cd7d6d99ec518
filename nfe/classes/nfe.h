#pragma once
// TNFe: the in-memory form of one NF-e or NFC-e (layout 4.00, with what layouts 2.00
// and 3.10 and the tax-reform notes add). The reader fills it, the writer writes it.
//
// Every group is a value: sub-groups and lists are members, always present, and a
// copy (or Assign) is a deep copy that shares nothing with its source. Fields start
// at zero (empty text, 0, date 0, the first value of their enumeration) unless a
// default is given beside them. Date-times that the document writes with a UTC
// offset (dhEmi, dhSaiEnt, dhCont) keep the offset text they were read with.
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/datetime_offset.h"
#include "base/decimal.h"
#include "nfe/classes/colecao.h"
#include "nfe/classes/impostos.h"
#include "nfe/classes/itens.h"
#include "nfe/classes/totais.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/proc/proc_nfe.h"
#include "nfe/xmlbase/xml_base.h"

struct TinfNFe : nfe_classes::Copiavel<TinfNFe> {
  std::string ID;     // "NFe" followed by the 44-digit access key
  double Versao = 0;  // the versao attribute as a number (4.00 is held as 4)
};

// ---- ide -----------------------------------------------------------------------------

// A referenced paper note of model 1, 1A or 2.
struct TRefNF : nfe_classes::Copiavel<TRefNF> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;  // element mod
  int serie = 0;
  int nNF = 0;
};

// A referenced producer's note.
struct TRefNFP : nfe_classes::Copiavel<TRefNFP> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;  // element CNPJ or CPF
  std::string IE;
  std::string modelo;  // element mod, held as text
  int serie = 0;
  int nNF = 0;
};

// A referenced fiscal-printer coupon.
struct TRefECF : nfe_classes::Copiavel<TRefECF> {
  TpcnECFModRef modelo = TpcnECFModRef::ECFModRefVazio;  // element mod
  std::string nECF;                                      // the printer's order number
  std::string nCOO;                                      // operation counter
};

// One NFref; which of its six forms is meant is decided by what is filled.
struct TNFrefCollectionItem : nfe_classes::Copiavel<TNFrefCollectionItem> {
  std::string refNFe;
  std::string refNFeSig;  // access key with its numeric code zeroed
  std::string refCTe;
  TRefNF RefNF;
  TRefECF RefECF;
  TRefNFP RefNFP;
};
using TNFrefCollection = nfe_classes::Colecao<TNFrefCollectionItem>;

struct TgCompraGov : nfe_classes::Copiavel<TgCompraGov> {
  TtpEnteGov tpEnteGov = TtpEnteGov::tcgNenhum;
  base::Decimal pRedutor;  // reduction percentage of the rate
  TtpOperGov tpOperGov = TtpOperGov::togNenhum;
};

struct TgPagAntecipadoCollectionItem : nfe_classes::Copiavel<TgPagAntecipadoCollectionItem> {
  std::string refNFe;
};
using TgPagAntecipadoCollection = nfe_classes::Colecao<TgPagAntecipadoCollectionItem>;

struct TIde : nfe_classes::Copiavel<TIde> {
  int cUF = 0;
  // The numeric code of the access key; -2 asks the key builder for the code 0
  // instead of a random one.
  int cNF = 0;
  std::string natOp;
  // Payment indicator of layouts before 4.00; ipVista, unlike the payment items.
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipVista;
  int modelo = 0;  // element mod: 55 or 65
  int serie = 0;
  int nNF = 0;
  base::DateTimeOffset dEmi;     // dhEmi (dEmi before 3.00)
  base::DateTimeOffset dSaiEnt;  // dhSaiEnt (dSaiEnt before 3.00)
  base::TDateTime hSaiEnt = 0;   // layouts before 3.00
  TTipoNFe tpNF = TTipoNFe::tnEntrada;
  TpcnDestinoOperacao idDest = TpcnDestinoOperacao::doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TDUDeTipoImpressao tpImp = TDUDeTipoImpressao::tiSemGeracao;
  TDUDeTipoEmissao tpEmis = TDUDeTipoEmissao::teNormal;
  int cDV = 0;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  TpcnFinalidadeNFe finNFe = TpcnFinalidadeNFe::fnNormal;
  TpcnConsumidorFinal indFinal = TpcnConsumidorFinal::cfNao;
  TpcnPresencaComprador indPres = TpcnPresencaComprador::pcNao;
  TindIntermed indIntermed = TindIntermed::iiSemOperacao;
  TDUDeProcessoEmissao procEmi = TDUDeProcessoEmissao::peAplicativoContribuinte;
  std::string verProc;
  base::DateTimeOffset dhCont;
  std::string xJust;
  base::TDateTime dPrevEntrega = 0;
  int cMunFGIBS = 0;
  TtpNFDebito tpNFDebito = TtpNFDebito::tdNenhum;
  TtpNFCredito tpNFCredito = TtpNFCredito::tcNenhum;
  TgCompraGov gCompraGov;
  TgPagAntecipadoCollection gPagAntecipado;
};

// ---- parties ---------------------------------------------------------------------------

// The address of the issuer (enderEmit) or of the recipient (enderDest).
struct TEndereco : nfe_classes::Copiavel<TEndereco> {
  std::string xLgr, nro, xCpl, xBairro;
  int cMun = 0;
  std::string xMun, UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
};
using TenderEmit = TEndereco;
using TEnderDest = TEndereco;

struct TEmit : nfe_classes::Copiavel<TEmit> {
  std::string CNPJCPF;  // element CNPJ or CPF
  std::string xNome, xFant;
  TenderEmit EnderEmit;
  std::string IE, IEST, IM, CNAE;
  TpcnCRT CRT = TpcnCRT::crtRegimeNormal;  // the third value, not the first
};

// The issuing tax office of a note issued by the tax authority.
struct TAvulsa : nfe_classes::Copiavel<TAvulsa> {
  std::string CNPJ, xOrgao, matr, xAgente, fone, UF, nDAR;
  base::TDateTime dEmi = 0;
  base::Currency vDAR;
  std::string repEmi;
  base::TDateTime dPag = 0;
};

struct TDest : nfe_classes::Copiavel<TDest> {
  std::string CNPJCPF;  // element CNPJ or CPF
  std::string idEstrangeiro;
  std::string xNome;
  TEnderDest EnderDest;
  TindIEDest indIEDest = TindIEDest::inContribuinte;
  std::string IE, ISUF, IM;
  std::string Email;  // element email
};

// A pick-up (retirada) or delivery (entrega) place, its address held flat.
struct TLocal : nfe_classes::Copiavel<TLocal> {
  std::string CNPJCPF;  // element CNPJ or CPF
  std::string xNome, xLgr, nro, xCpl, xBairro;
  int cMun = 0;
  std::string xMun, UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais, fone;
  std::string Email;  // element email
  std::string IE;
};
using TRetirada = TLocal;
using TEntrega = TLocal;

struct TautXMLCollectionItem : nfe_classes::Copiavel<TautXMLCollectionItem> {
  std::string CNPJCPF;
};
using TautXMLCollection = nfe_classes::Colecao<TautXMLCollectionItem>;

// Supplementary NFC-e information.
struct TinfNFeSupl : nfe_classes::Copiavel<TinfNFeSupl> {
  std::string qrCode;  // the QR-code text, without any CDATA wrapper
  std::string urlChave;
};

// ---- the document ----------------------------------------------------------------------

struct TNFe : nfe_classes::Copiavel<TNFe> {
  TNFe();

  TinfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  Tcana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;
  // The protocol record chooses what its copy takes.
  nfe_classes::CopiadoPorAssign<TProcNFe> procNFe;
  TinfRespTec infRespTec;
  TinfSolicNFF infSolicNFF;
  Tagropecuario agropecuario;
  TinfPAA infPAA;
};
