#pragma once
// Readers of the SEFAZ NF-e answers: retEnviNFe, retConsReciNFe, retConsSitNFe (with
// retCancNFe and its procEventoNFe), retInutNFe, retConsStatServ, retConsCad and
// retAdmCscNFCe, and the writer of the ProcInutNFe wrapper.
//
// Every LerXml takes the text the caller stored (XmlRetorno, or Leitor.Arquivo) and
// never raises: a failure gives false and keeps what was read so far. Elements are
// found by local name, with or without a namespace prefix; date-times keep the clock
// time as written and drop the UTC offset.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/object_list.h"
#include "dfe/messages/cabecalho.h"
#include "dfe/messages/eventos.h"
#include "dfe/messages/proc_dfe.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"
#include "nfe/gerador/leitor.h"

struct TInfRec {
  std::string nRec;
  base::TDateTime dhRecbto = 0;
  int tMed = 0;
};

// retEnviNFe: the asynchronous answer to a batch.
class TretEnvDFe : public TCabecalhoResposta {
 public:
  TInfRec infRec;
  std::string XmlRetorno;

  // False also for a tpAmb that is not "1" or "2".
  bool LerXml();
};

struct TProtDFeCollectionItem {
  std::string Id;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  bool tpAmbInformado = false;  // "1" or "2" was written: see TCabecalhoResposta
  std::string verAplic;
  std::string chDFe;
  base::TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string XMLprotDFe;  // the whole protocol element
  int cMSg = 0;
  std::string xMsg;
  void Assign(const TProtDFeCollectionItem& s) { *this = s; }
};
using TProtDFeCollection = base::OwningList<TProtDFeCollectionItem>;

// retConsReci + group tag (retConsReciNFe): the answer of a receipt poll, its root
// element; the caller stores the text in Leitor.Arquivo.
class TRetConsReciDFe : public TCabecalhoResposta {
 public:
  explicit TRetConsReciDFe(std::string_view tagGrupoMsg);

  TLeitor Leitor;
  std::string nRec;
  int cMsg = 0;
  std::string xMsg;
  TProtDFeCollection ProtDFe;  // read only when cStat is 104

  // The protocols are the root's children (prot + group tag), as every reader finds
  // elements.
  bool LerXML();

 private:
  std::string FtagGrupoMsg;
};

// retCancNFe inside a consultation answer.
struct TRetCancNFe {
  std::string versao;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  base::TDateTime dhRecbto = 0;
  int cStat = 0;
  int cUF = 0;
  std::string chNFE;
  std::string verAplic;
  std::string nProt;
  std::string xMotivo;
};

struct TRetEventoNFeCollectionItem {
  TRetEventoNFe RetEventoNFe;
};
using TRetEventoNFeCollection = base::OwningList<TRetEventoNFeCollectionItem>;

// retConsSitNFe: the protocol consultation (and, renamed, the synchronous
// authorisation answer).
//
// The answer is read a part at a time (DFeLeitura::LerRespostaPorPartes): its protNFe,
// retCancNFe and each procEventoNFe apart from the rest, so that what a parser holds of
// it is bounded by its largest part, however many events it carries. No element a
// layout allows in a part makes more nodes than an event of 990 item groups (some
// 18,000; 32,000 once a gateway indents it): a part of more than kMaximoDeNosPorParte is
// refused, as is an answer whose other elements and texts make more than
// kMaximoDeNosForaDasPartes (its fields are a dozen).
//
// What is read of the events is bounded too, where a record would take far more than
// the text it is read from. A note's events are told apart by kind and sequence number
// (two digits): an answer of more than kMaximoDeEventos is refused, as is one of more
// parts than those and a protocol and a cancellation. Each list of an event's items
// (payments, groups, pending keys) holds at most what its layout admits, and the items
// of all the events, each counted at the fewest bytes its layout writes it in, fit in
// the answer's bytes (TRetEventoNFe::BytesDosItens): every answer the layouts allow is
// read, and what its records take is at most five times the answer. An event whose
// procEventoNFe is not one evento with one retEvento, which no layout has, is kept as
// text unread.
class TRetConsSitNFe : public TCabecalhoResposta {
 public:
  static constexpr std::size_t kMaximoDeNosPorParte = 64 * 1024;
  static constexpr std::size_t kMaximoDeNosForaDasPartes = 4096;
  static constexpr std::size_t kMaximoDeEventos = 99 * conversao::kQuantidade<TDUDeTipoEvento>;

  explicit TRetConsSitNFe(std::string_view Versao);

  base::TDateTime dhRecbto = 0;
  std::string chNfe;
  TProcDFe protNFe;
  TRetCancNFe retCancNFe;
  std::string nRec;
  std::string XMLprotNFe;  // the protNFe element, its namespace declared on it
  // nullptr until the first read; a new list at every read. Each event's XML is the
  // procEventoNFe kept; its XmlRetorno is left empty.
  std::unique_ptr<TRetEventoNFeCollection> procEventoNFe;
  std::string XmlRetorno;
  // When set, called with the root of each document the answer is read in: the answer
  // without its parts (parte nullptr; the first part left there as an empty element),
  // then each part (protNFe, retCancNFe, procEventoNFe, in the answer's order) under
  // the answer's root: what a check of the whole answer must see, a part at a time. It
  // must not raise.
  std::function<void(const TDUDeXmlNode* raiz, const TDUDeXmlNode* parte)> AoLer;

  bool LerXml();
};

// retInutNFe, alone or inside a ProcInutNFe.
class TRetInutNFe : public TCabecalhoResposta {
 public:
  std::string Id;
  std::string xJust;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  base::TDateTime dhRecbto = 0;
  std::string nProt;
  std::string XmlRetorno;

  bool LerXml();
};

// retConsStatServ: the service status.
class TRetConsStatServ : public TCabecalhoResposta {
 public:
  explicit TRetConsStatServ(std::string_view tagGrupoMsg);

  base::TDateTime dhRecbto = 0;
  int tMed = 0;
  base::TDateTime dhRetorno = 0;
  std::string xObs;
  std::string XmlRetorno;

  // False also for a tpAmb that is not "1" or "2".
  bool LerXml();

 private:
  std::string FtagGrupoMsg;
};

struct TInfCadCollectionItem {
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  base::TDateTime dIniAtiv = 0;
  base::TDateTime dUltSit = 0;
  base::TDateTime dBaixa = 0;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string CEP;
  void Assign(const TInfCadCollectionItem& s) { *this = s; }
};
using TInfCadCollection = base::OwningList<TInfCadCollectionItem>;

// retConsCad: the taxpayer register (its layout has no tpAmb, which reads as production).
class TRetConsCad : public TCabecalhoResposta {
 public:
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  base::TDateTime dhCons = 0;
  TInfCadCollection InfCad;
  std::string XmlRetorno;

  bool LerXML();
};

struct TRetdadosCscCollectionItem {
  int idCsc = 0;
  std::string codigoCsc;
};
using TRetdadosCscCollection = base::OwningList<TRetdadosCscCollectionItem>;

// retAdmCscNFCe: the NFC-e CSC administration (no verAplic nor cUF: they read as "" and 0).
class TRetAdmCSCNFCe : public TCabecalhoResposta {
 public:
  TpcnIndOperacao indOP = TpcnIndOperacao::ioConsultaCSC;
  TRetdadosCscCollection dadosCsc;
  std::string XmlRetorno;

  bool LerXml();
};

namespace DFeRespostas {

// The ProcInutNFe document: the UTF-8 declaration, then ProcInutNFe (versao, NF-e
// namespace) holding the signed inutNFe as sent and the retInutNFe as received (a
// declaration in front of either is left out).
std::string GerarProcInutNFe(std::string_view versao, std::string_view inutNFe, std::string_view retInutNFe);

}  // namespace DFeRespostas
