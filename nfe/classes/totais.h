#pragma once
// The groups that follow the items: totals (with those of the tax reform), transport,
// billing, payment, intermediary, additional information, export, purchase, the
// sugar-cane supply, the technical responsible, the agricultural group and infPAA.
#include <cstdint>
#include <string>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/decimal.h"
#include "nfe/classes/colecao.h"
#include "nfe/classes/impostos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe_itens.h"

struct TICMSTot : nfe_classes::Copiavel<TICMSTot> {
  base::Currency vBC, vICMS, vICMSDeson, vFCPUFDest, vICMSUFDest, vICMSUFRemet, vFCP, vBCST, vST;
  base::Currency vFCPST, vFCPSTRet, vProd, vFrete, vSeg, vDesc, vII, vIPI, vIPIDevol, vPIS, vCOFINS;
  base::Currency vOutro;
  base::Currency vNF;  // the note's total
  base::Currency vTotTrib;
  base::Currency vICMSMono, vICMSMonoReten, vICMSMonoRet, qBCMono, qBCMonoReten, qBCMonoRet;
};

struct TISSQNtot : nfe_classes::Copiavel<TISSQNtot> {
  base::Currency vServ, vBC, vISS, vPIS, vCOFINS;
  base::TDateTime dCompet = 0;
  base::Currency vDeducao, vOutro, vDescIncond, vDescCond, vISSRet;
  // The first value, not RTISSNenhum.
  TRegTribISSQN cRegTrib = TRegTribISSQN::RTISSMicroempresaMunicipal;
};

struct TretTrib : nfe_classes::Copiavel<TretTrib> {
  base::Currency vRetPIS, vRetCOFINS, vRetCSLL, vBCIRRF, vIRRF, vBCRetPrev, vRetPrev;
};

struct TISTot : nfe_classes::Copiavel<TISTot> {
  base::Decimal vIS;
  // Whether the note was read with the group: one read with it keeps it, even at zero.
  TPresencaGrupo Presenca = TPresencaGrupo::pgNaoRegistrada;
};

struct TgIBSUFTot : nfe_classes::Copiavel<TgIBSUFTot> {
  base::Decimal vDif, vDevTrib, vIBSUF;
};

struct TgIBSMunTot : nfe_classes::Copiavel<TgIBSMunTot> {
  base::Decimal vDif, vDevTrib, vIBSMun;
};

struct TgIBSTot : nfe_classes::Copiavel<TgIBSTot> {
  TgIBSUFTot gIBSUFTot;
  TgIBSMunTot gIBSMunTot;
  base::Decimal vIBS, vCredPres, vCredPresCondSus;
};

struct TgCBSTot : nfe_classes::Copiavel<TgCBSTot> {
  base::Decimal vDif, vDevTrib, vCBS, vCredPres, vCredPresCondSus;
};

struct TgMono : nfe_classes::Copiavel<TgMono> {
  base::Decimal vIBSMono, vCBSMono, vIBSMonoReten, vCBSMonoReten, vIBSMonoRet, vCBSMonoRet;
};

struct TIBSCBSTot : nfe_classes::Copiavel<TIBSCBSTot> {
  base::Decimal vBCIBSCBS;
  TgIBSTot gIBS;
  TgCBSTot gCBS;
  TgMono gMono;
  TgEstornoCred gEstornoCred;
};

struct TTotal : nfe_classes::Copiavel<TTotal> {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  TISTot ISTot;
  TIBSCBSTot IBSCBSTot;
  base::Decimal vNFTot;  // the total including IBS, CBS and IS charged on top
};

// ---- transp --------------------------------------------------------------------------

struct TTransporta : nfe_classes::Copiavel<TTransporta> {
  std::string CNPJCPF;  // element CNPJ or CPF
  std::string xNome, IE;
  std::string xEnder;  // full address
  std::string xMun, UF;
};

struct TretTransp : nfe_classes::Copiavel<TretTransp> {
  base::Currency vServ, vBCRet, pICMSRet, vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
};

struct TveicTransp : nfe_classes::Copiavel<TveicTransp> {
  std::string placa, UF, RNTC;
};

struct TReboqueCollectionItem : nfe_classes::Copiavel<TReboqueCollectionItem> {
  std::string placa, UF, RNTC;
};
using TReboqueCollection = nfe_classes::Colecao<TReboqueCollectionItem>;

struct TLacresCollectionItem : nfe_classes::Copiavel<TLacresCollectionItem> {
  std::string nLacre;
};
using TLacresCollection = nfe_classes::Colecao<TLacresCollectionItem>;

struct TVolCollectionItem : nfe_classes::Copiavel<TVolCollectionItem> {
  std::int64_t qVol = 0;  // up to fifteen digits
  std::string esp, marca, nVol;
  base::Currency pesoL, pesoB;
  TLacresCollection Lacres;  // element lacres
};
using TVolCollection = nfe_classes::Colecao<TVolCollectionItem>;

struct TTransp : nfe_classes::Copiavel<TTransp> {
  TpcnModalidadeFrete modFrete = TpcnModalidadeFrete::mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;          // element vol
  TReboqueCollection Reboque;  // element reboque
  std::string vagao, balsa;
};

// ---- cobr and pag ---------------------------------------------------------------------

struct TFat : nfe_classes::Copiavel<TFat> {
  std::string nFat;
  base::Currency vOrig, vDesc, vLiq;
};

struct TDupCollectionItem : nfe_classes::Copiavel<TDupCollectionItem> {
  std::string nDup;
  base::TDateTime dVenc = 0;
  base::Currency vDup;
};
using TDupCollection = nfe_classes::Colecao<TDupCollectionItem>;

struct TCobr : nfe_classes::Copiavel<TCobr> {
  TFat Fat;            // element fat
  TDupCollection Dup;  // element dup
};

// One payment (detPag).
struct TpagCollectionItem : nfe_classes::Copiavel<TpagCollectionItem> {
  // No indication, unlike the first value that Ide.indPag starts at.
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipNenhum;
  TpcnFormaPagamento tPag = TpcnFormaPagamento::fpDinheiro;
  std::string xPag;
  base::Currency vPag;
  TtpIntegra tpIntegra = TtpIntegra::tiNaoInformado;
  std::string CNPJ;
  // 255 is none of the brands: no card brand.
  TpcnBandeiraCartao tBand = conversao::kNaoInformado<TpcnBandeiraCartao>;
  std::string cAut;
  base::TDateTime dPag = 0;
  std::string CNPJPag, UFPag, CNPJReceb, idTermPag;
};

// The payments, with the change given.
class TpagCollection : public nfe_classes::Colecao<TpagCollectionItem> {
 public:
  base::Currency vTroco;

  void Assign(const TpagCollection& source) { *this = source; }
};

struct TinfIntermed : nfe_classes::Copiavel<TinfIntermed> {
  std::string CNPJ;
  std::string idCadIntTran;
};

// ---- infAdic ---------------------------------------------------------------------------

struct TobsContCollectionItem : nfe_classes::Copiavel<TobsContCollectionItem> {
  std::string xCampo;  // the xCampo attribute
  std::string xTexto;
};
using TobsContCollection = nfe_classes::Colecao<TobsContCollectionItem>;

struct TobsFiscoCollectionItem : nfe_classes::Copiavel<TobsFiscoCollectionItem> {
  std::string xCampo;  // the xCampo attribute
  std::string xTexto;
};
using TobsFiscoCollection = nfe_classes::Colecao<TobsFiscoCollectionItem>;

struct TprocRefCollectionItem : nfe_classes::Copiavel<TprocRefCollectionItem> {
  std::string nProc;
  TpcnIndicadorProcesso indProc = TpcnIndicadorProcesso::ipSEFAZ;
  TtpAto tpAto = TtpAto::taNenhum;
};
using TprocRefCollection = nfe_classes::Colecao<TprocRefCollectionItem>;

struct TInfAdic : nfe_classes::Copiavel<TInfAdic> {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

// ---- exporta, compra, cana -------------------------------------------------------------

struct TExporta : nfe_classes::Copiavel<TExporta> {
  std::string UFembarq, xLocEmbarq;  // layouts before 3.10
  std::string UFSaidaPais, xLocExporta, xLocDespacho;
};

struct TCompra : nfe_classes::Copiavel<TCompra> {
  std::string xNEmp, xPed, xCont;
};

struct TForDiaCollectionItem : nfe_classes::Copiavel<TForDiaCollectionItem> {
  int dia = 0;  // the dia attribute
  // Kilograms, read and written with ten decimals: a four-place Currency would
  // lose what the document carries.
  base::Decimal qtde;
};
using TForDiaCollection = nfe_classes::Colecao<TForDiaCollectionItem>;

struct TDeducCollectionItem : nfe_classes::Copiavel<TDeducCollectionItem> {
  std::string xDed;
  base::Currency vDed;
};
using TDeducCollection = nfe_classes::Colecao<TDeducCollectionItem>;

struct Tcana : nfe_classes::Copiavel<Tcana> {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;  // element forDia
  base::Decimal qTotMes, qTotAnt, qTotGer;
  TDeducCollection deduc;
  base::Currency vFor, vTotDed, vLiqFor;
};

// ---- closing groups --------------------------------------------------------------------

struct TinfRespTec : nfe_classes::Copiavel<TinfRespTec> {
  std::string CNPJ, xContato, email, fone;
  int idCSRT = 0;
  std::string hashCSRT;
};

// The request of a note issued on the tax office's own form (NFF).
struct TinfSolicNFF : nfe_classes::Copiavel<TinfSolicNFF> {
  std::string xSolic;
};

struct TdefensivoCollectionItem : nfe_classes::Copiavel<TdefensivoCollectionItem> {
  std::string nReceituario;
  std::string CPFRespTec;
};
using TdefensivoCollection = nfe_classes::Colecao<TdefensivoCollectionItem>;

struct TguiaTransito : nfe_classes::Copiavel<TguiaTransito> {
  std::string UFGuia;
  TtpGuia tpGuia = TtpGuia::tpgNenhum;
  std::string serieGuia;
  std::string nGuia;
};

struct Tagropecuario : nfe_classes::Copiavel<Tagropecuario> {
  TdefensivoCollection defensivo;
  TguiaTransito guiaTransito;
};

// A CNPJ with a signature value and the RSA public key (modulus and exponent) of
// PAASignature.
struct TinfPAA : nfe_classes::Copiavel<TinfPAA> {
  std::string CNPJPAA;
  std::string SignatureValue;
  std::string Modulus;
  std::string Exponent;
};
