#pragma once
// The in-memory model of one NF-e event (infEvento with its detEvento and detail
// groups) and the reader of the event answers: retEnvEvento, procEventoNFe, envEvento,
// evento and the download wrapper NFeDFe.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/object_list.h"
#include "dfe/messages/cabecalho.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_nfe.h"

namespace DFeLeitura {
class TPartesGuardadas;
}
#include "nfe/conversao/conversao_nfe_itens.h"
#include "nfe/conversao/tipo_evento.h"
#include "nfe/classes/colecao.h"
#include "nfe/classes/itens.h"  // TDFeReferenciado, the record an event item refers to
#include "nfe/xmlbase/xml_base.h"

class TDUDeXmlNode;

// The error class of the event request writer.
class EventoException : public EDUDeException {
 public:
  using EDUDeException::EDUDeException;
};

struct TDestinatario {
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

struct TitemPedidoCollectionItem {
  base::Currency qtdeItem;
  int numItem = 0;
  void Assign(const TitemPedidoCollectionItem& s) { *this = s; }
};
using TitemPedidoCollection = nfe_classes::Colecao<TitemPedidoCollectionItem>;

// The note model has an autXML list of the same name; the event's lives in its own
// namespace, so one program can hold both (one name, one definition).
namespace pcnEventoNFe {
struct TautXMLCollectionItem {
  std::string CNPJCPF;
  void Assign(const TautXMLCollectionItem& s) { *this = s; }
};
using TautXMLCollection = nfe_classes::Colecao<TautXMLCollectionItem>;
}  // namespace pcnEventoNFe

struct TdetPagCollectionItem {
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipVista;
  TpcnFormaPagamento tPag = TpcnFormaPagamento::fpDinheiro;
  std::string xPag;
  base::Currency vPag;
  base::TDateTime dPag = 0;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJIF;
  TpcnBandeiraCartao tBand = TpcnBandeiraCartao::bcVisa;
  std::string cAut;
  std::string CNPJReceb;
  std::string UFReceb;
  void Assign(const TdetPagCollectionItem& s) { *this = s; }
};
using TdetPagCollection = nfe_classes::Colecao<TdetPagCollectionItem>;

struct TgIBSgCBS {
  TcCredPres cCredPres = TcCredPres::cpNenhum;
  double pCredPres = 0;
  double vCredPres = 0;
};

struct TgCredPresCollectionItem {
  int nItem = 0;
  double vBC = 0;
  TgIBSgCBS gIBS;
  TgIBSgCBS gCBS;
  void Assign(const TgCredPresCollectionItem& s) { *this = s; }
};
using TgCredPresCollection = nfe_classes::Colecao<TgCredPresCollectionItem>;

struct TgControleEstoqueConsumo {
  double qConsumo = 0;
  std::string uConsumo;
};
struct TgConsumoCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoqueConsumo gControleEstoque;
  TDFeReferenciado DFeReferenciado;
  void Assign(const TgConsumoCollectionItem& s) { *this = s; }
};
using TgConsumoCollection = nfe_classes::Colecao<TgConsumoCollectionItem>;

struct TgControleEstoquePerecimento {
  double qPerecimento = 0;
  std::string uPerecimento;
};
struct TgPerecimentoCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoquePerecimento gControleEstoque;
  void Assign(const TgPerecimentoCollectionItem& s) { *this = s; }
};
using TgPerecimentoCollection = nfe_classes::Colecao<TgPerecimentoCollectionItem>;

struct TgControleEstoqueImobilizacao {
  double qImobilizado = 0;
  std::string uImobilizado;
};
struct TgImobilizacaoCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoqueImobilizacao gControleEstoque;
  void Assign(const TgImobilizacaoCollectionItem& s) { *this = s; }
};
using TgImobilizacaoCollection = nfe_classes::Colecao<TgImobilizacaoCollectionItem>;

struct TgControleEstoqueComb {
  double qComb = 0;
  std::string uComb;
};
struct TgConsumoCombCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoqueComb gControleEstoque;
  void Assign(const TgConsumoCombCollectionItem& s) { *this = s; }
};
using TgConsumoCombCollection = nfe_classes::Colecao<TgConsumoCombCollectionItem>;

struct TgCreditoCollectionItem {
  int nItem = 0;
  double vCredIBS = 0;
  double vCredCBS = 0;
  void Assign(const TgCreditoCollectionItem& s) { *this = s; }
};
using TgCreditoCollection = nfe_classes::Colecao<TgCreditoCollectionItem>;

struct TgControleEstoqueZFM {
  double qtde = 0;
  std::string unidade;
};
struct TgConsumoZFMCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoqueZFM gControleEstoque;
};
using TgConsumoZFMCollection = nfe_classes::Colecao<TgConsumoZFMCollectionItem>;

struct TgControleEstoquePerecimentoForn {
  double qPerecimento = 0;
  std::string uPerecimento;
  double vCBS = 0;
  double vIBS = 0;
};
struct TgPerecimentoFornCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoquePerecimentoForn gControleEstoque;
};
using TgPerecimentoFornCollection = nfe_classes::Colecao<TgPerecimentoFornCollectionItem>;

struct TgControleEstoqueNaoFornecido {
  double qNaoFornecida = 0;
  std::string uNaoFornecida;
};
struct TgItemNaoFornecidoCollectionItem {
  int nItem = 0;
  double vIBS = 0;
  double vCBS = 0;
  TgControleEstoqueNaoFornecido gControleEstoque;
};
using TgItemNaoFornecidoCollection = nfe_classes::Colecao<TgItemNaoFornecidoCollectionItem>;

// The condition of use of a correction letter when none is given.
inline constexpr std::string_view kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de "
    "1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
    "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
    "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de "
    "dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

// Its lists copy their items, so the compiler's copy is a deep copy of every field.
class TDetEvento {
 public:
  void Assign(const TDetEvento& origem) { *this = origem; }

  std::string versao;
  std::string descEvento;
  std::string xCorrecao;
  const std::string& xCondUso() const { return FxCondUso; }
  // The empty text stores the default condition of use.
  void SetxCondUso(std::string_view valor);
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TpcnTipoAutor tpAutor = TpcnTipoAutor::taEmpresaEmitente;
  std::string verAplic;
  base::TDateTime dhEmi = 0;
  TTipoNFe tpNF = TTipoNFe::tnEntrada;
  std::string IE;
  TDestinatario dest;
  base::Currency vNF;
  base::Currency vICMS;
  base::Currency vST;
  TitemPedidoCollection itemPedido;
  std::string idPedidoCancelado;
  std::string chNFeRef;
  base::TDateTime dhEntrega = 0;
  std::string nDoc;
  std::string xNome;
  double latGPS = 0;
  double longGPS = 0;
  std::string hashComprovante;
  base::TDateTime dhHashComprovante = 0;
  std::string nProtEvento;
  pcnEventoNFe::TautXMLCollection autXML;
  TAutorizacao tpAutorizacao = TAutorizacao::taNaoPermite;
  base::TDateTime dhTentativaEntrega = 0;
  int nTentativa = 0;
  TtpMotivo tpMotivo = TtpMotivo::tmNaoEncontrado;
  std::string xJustMotivo;
  std::string hashTentativaEntrega;
  base::TDateTime dhHashTentativaEntrega = 0;
  std::string UF;
  TdetPagCollection detPag;
  std::string tpEventoAut;
  TgCredPresCollection gCredPres;
  TgConsumoCollection gConsumo;
  TgPerecimentoCollection gPerecimento;
  TgImobilizacaoCollection gImobilizacao;
  TgConsumoCombCollection gConsumoComb;
  TgCreditoCollection gCredito;
  TIndAceitacao indAceitacao = TIndAceitacao::iaNaoAceite;
  const TgConsumoZFMCollection& gConsumoZFM() const { return FgConsumoZFM; }
  const TgPerecimentoFornCollection& gPerecimentoForn() const { return FgPerecimentoForn; }
  const TgItemNaoFornecidoCollection& gItemNaoFornecido() const { return FgItemNaoFornecido; }
  base::TDateTime dPrevEntrega = 0;

 private:
  friend class TRetEventoNFe;
  std::string FxCondUso;
  TgConsumoZFMCollection FgConsumoZFM;
  TgPerecimentoFornCollection FgPerecimentoForn;
  TgItemNaoFornecidoCollection FgItemNaoFornecido;
};

class TInfEvento {
 public:
  // Every field of the other event, its detail deep-copied.
  void Assign(const TInfEvento& origem) { *this = origem; }

  std::string id;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  std::string CNPJ;
  // The stored value, or when it is 0 the state code in the key's first two digits.
  int cOrgao() const;
  void SetcOrgao(int valor) { FcOrgao = valor; }
  std::string chNFe;
  base::TDateTime dhEvento = 0;
  TDUDeTipoEvento tpEvento = TDUDeTipoEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // Short description of tpEvento; "" for a type without one.
  std::string DescEvento() const;
  // The event code of tpEvento ("110111" ...).
  std::string TipoEvento() const;

 private:
  int FcOrgao = 0;
};

// Long description of any event type ("Não Definido" for the types without one).
std::string DescricaoTipoEvento(TDUDeTipoEvento TipoEvento);

struct TRetchNFePendCollectionItem {
  std::string ChavePend;
};
using TRetchNFePendCollection = base::OwningList<TRetchNFePendCollectionItem>;

// One infEvento of a retEvento.
class TRetInfEvento {
 public:
  std::string Id;
  std::string NomeArquivo;  // for the service's use
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  bool tpAmbInformado = false;  // "1" or "2" was written: see TCabecalhoResposta
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TDUDeTipoEvento tpEvento = TDUDeTipoEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  base::TDateTime dhRegEvento = 0;
  std::string nProt;
  TRetchNFePendCollection chNFePend;
  std::string XML;  // the infEvento element as text
};

// One retEvento's infEvento of a document of the kind tpDFe ("NFe": the key is chNFe
// and the event codes are the NF-e ones), kept among the parts of its answer. The
// answer to an event batch and the registration inside a distributed event are read
// by this one routine.
void LerRetInfEvento(const TDUDeXmlNode* inf, TRetInfEvento& item, DFeLeitura::TPartesGuardadas& partes,
                     std::string_view tpDFe = "NFe");

struct TRetInfEventoCollectionItem {
  TRetInfEvento RetInfEvento;
};
using TRetInfEventoCollection = base::OwningList<TRetInfEventoCollectionItem>;

// The answer's header has cOrgao where others have cUF (cUF reads as 0).
class TRetEventoNFe : public TCabecalhoResposta {
 public:
  std::int64_t idLote = 0;
  int cOrgao = 0;
  TRetInfEventoCollection retEvento;
  TInfEvento InfEvento;
  TSignature signature;
  std::string XML;         // set by the caller
  std::string XmlRetorno;  // the message to read

  // Reads XmlRetorno; never raises. False when it is empty, does not parse, lacks an
  // element the message must have, or holds a code a strict conversion refuses; what
  // was read before stays.
  bool LerXml();

  // The fewest bytes the items read into its lists (the detail's groups and items,
  // the registrations' pending keys) take in an answer, each written as its layout
  // writes it at its shortest; their records take at most five times that. A list of
  // more items than its layout admits is named in alemDoLeiaute ("101 detPag, mais que
  // os 100 que o leiaute admite"), which is left empty otherwise.
  std::size_t BytesDosItens(std::string& alemDoLeiaute) const;

 private:
  void LerInfEvento(const TDUDeXmlNode* inf);
  void LerDetEvento(const TDUDeXmlNode* det);
  void LerRetorno(const TDUDeXmlNode* no, DFeLeitura::TPartesGuardadas& partes);
};
