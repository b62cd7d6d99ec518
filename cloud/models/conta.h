/*
 * Declares the data models of a sale account and of its log; each is a TVelmoraModelo whose Map
 * sends its members through a TVelmoraJsonMapper, and the same call serves both writing and
 * reading. TVelmoraModeloConta holds its consumer and its NF-e, NFC-e and NFS-e states by value,
 * and owns its entries, items and payments in OwningLists. The Add methods create elements, and
 * the Active methods hand back the last element of a list, so a list that may be empty is checked
 * first with ContaSemItem or ContaSemLancamento. The id, log and log filter models map their
 * members inline.
 */
#pragma once
// The sale account ("RP") with its consumer, entries, items, payments and the state
// of its NF-e, NFC-e and NFS-e, and the account log.
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloContaConsumidor : public TVelmoraModelo {
 public:
  // A new consumer holds tCNPJ until the member is set or read.
  TDFTipoDocumento tipoDocumento = TDFTipoDocumento::tCNPJ;
  std::string numDocumento, nome, inscricaoEstadual, inscricaoMunicipal, email, ddd, numeroTelefone,
      codigoOutrosSistemas, cep;
  TDFTipoLogradouro tipoLogradouro = TDFTipoLogradouro::tRua;
  std::string logradouro, bairro, codigoCidade, descricaoCidade, complemento, uf, numero, nomePais, codigoBCB;
  bool retencaoIss = false, retencaoFederal = false, retencaoIRRF = false, retencaoCSLL = false,
       retencaoPIS = false, retencaoCOFINS = false;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloContaItem : public TVelmoraModelo {
 public:
  std::string _id, descricao, unidadeMedida, codigoNCM, codigoNBS, cest, codigoEAN;
  double valorUnitario = 0, quantidade = 0, valorDesconto = 0, valorAcrescimo = 0, valorFrete = 0;
  // Unlike the double amounts beside it, this is a fixed-point base::Currency.
  base::Currency outrosValores;
  std::string chaveEletronica;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloContaLancamento : public TVelmoraModelo {
 public:
  std::string _id;
  // 0 stands for no date: DateTimeToJsonText writes it as "", and JsonTextToDateTime reads any
  // text it does not accept back as 0.
  base::TDateTime dataLancamento = 0;
  std::string tipoDCIntegrationCode;
  double quantidade = 0;
  base::Currency valorUnitario, valorDesconto, valorTotal, issValorRetido;
  std::string chaveEletronica, descricao;
  double pisBase = 0, pisAliquota = 0, cofinsBase = 0, cofinsAliquota = 0, csllBase = 0, csllAliquota = 0,
         irrfBase = 0, irrfAliquota = 0;

  void Map(TVelmoraJsonMapper& m) override;
};

// The NF-e and NFC-e states of an account have the same members.
class TVelmoraModeloContaDocumentoFiscal : public TVelmoraModelo {
 public:
  std::string rpVelmora;
  TDFSituacaoNota situacao = TDFSituacaoNota::snEmAberto;
  base::TDateTime dataAutorizacao = 0;
  std::string numeroEletronico, protocolo, serie;
  base::TDateTime dataCancelamento = 0;
  std::string protocoloCancelamento, justificativaCancelamento, motivoErro, situacaoDescription;

  void Map(TVelmoraJsonMapper& m) override;
};
// These two empty subclasses give the account's NF-e and NFC-e members types of their own, while
// both use the base class's Map.
class TVelmoraModeloContaNFe : public TVelmoraModeloContaDocumentoFiscal {};
class TVelmoraModeloContaNFCe : public TVelmoraModeloContaDocumentoFiscal {};

class TVelmoraModeloContaNFSe : public TVelmoraModelo {
 public:
  double idContaNFSe = 0, idConta = 0;
  std::string idEmpresa, rpVelmora;
  TDFStatus status = TDFStatus::sEmProcessamento;
  TDFSituacaoNota situacao = TDFSituacaoNota::snEmAberto;
  base::TDateTime dataEnvio = 0, dataAutorizacao = 0;
  std::string numeroEletronico, codVerificacao, protocolo, serie;
  base::TDateTime dataCancelamento = 0;
  std::string chaveCancelamento, motivoErro, situacaoDescription;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPagamento : public TVelmoraModelo {
 public:
  TDFFormaPagamento forma = TDFFormaPagamento::fpDinheiro;
  double valor = 0;
  TDFBandeiraOperadora bandeiraCartao = TDFBandeiraOperadora::boNull;
  TDFTipoIntegracaoPagamento tipoIntegracao = TDFTipoIntegracaoPagamento::tipNull;
  std::string cnpjCredenciadora, codigoAutorizacao, nsuTransacao;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloConta : public TVelmoraModelo {
 public:
  double idConta = 0, idContaSubstituida = 0;
  std::string _id, RP;
  TDFAmbiente ambiente = TDFAmbiente::taHomologacao;
  std::string serie, serieFiscal;
  TDFSituacaoRP situacaoRP = TDFSituacaoRP::srNormal;
  std::string naturezaOperacao;
  base::TDateTime dataEncerramento = 0, dataEmissao = 0, dataCancelamento = 0;
  std::string motivoCancelamento;
  base::Currency valorTotal;
  std::string ratePlanCode, codigoDaReserva, codigoFaturamentoAgencia;
  base::Currency valorDeducoes;
  bool emitir = false;
  std::string observacao;
  bool permiteReabertura = false, permiteCancelamento = false;
  TVelmoraModeloContaConsumidor contaConsumidor;
  // The list owns its entries, and the Add methods create the elements of these lists. The
  // pointers they hand out stay owned by the list.
  base::OwningList<TVelmoraModeloContaLancamento> contaLancamentos;
  std::string situacaoRPDescription, codigoMunicipioConsumo;
  TVelmoraModeloContaNFe contaNFe;
  TVelmoraModeloContaNFCe contaNFCe;
  TVelmoraModeloContaNFSe contaNFSe;
  base::OwningList<TVelmoraModeloContaItem> contaItens;
  base::OwningList<TVelmoraModeloPagamento> contaPagamentos;

  void Map(TVelmoraJsonMapper& m) override;

  TVelmoraModeloContaItem* AddItem() { return contaItens.New(); }
  TVelmoraModeloContaLancamento* AddLancamento() { return contaLancamentos.New(); }
  TVelmoraModeloPagamento* AddPagamento() { return contaPagamentos.New(); }
  // The last element; an empty list raises base::EArgumentOutOfRangeException.
  TVelmoraModeloContaItem* ActiveItem() const { return contaItens.Items(contaItens.Count() - 1); }
  TVelmoraModeloContaLancamento* ActiveLancamento() const {
    return contaLancamentos.Items(contaLancamentos.Count() - 1);
  }
  TVelmoraModeloPagamento* ActivePagamento() const { return contaPagamentos.Items(contaPagamentos.Count() - 1); }
  // ActiveItem raises on an empty contaItens, so make this check before calling it.
  // ContaSemLancamento does the same for ActiveLancamento.
  bool ContaSemItem() const { return contaItens.Empty(); }
  bool ContaSemLancamento() const { return contaLancamentos.Empty(); }
};

class TVelmoraModeloContaId : public TVelmoraModelo {
 public:
  double idConta = 0;
  std::string serie, RP;
  void Map(TVelmoraJsonMapper& m) override {
    // Written through JsonFloat, so a whole id such as 42.0 goes out as the integer 42. Reading
    // accepts either a number or numeric text.
    m.Float("idConta", idConta);
    m.Text("serie", serie);
    m.Text("RP", RP);
  }
};

class TVelmoraModeloContaLog : public TVelmoraModelo {
 public:
  double idContaLog = 0;
  std::string _idConta, serie, RP;
  base::TDateTime dataEncerramento = 0;
  base::Currency valorTotal;
  std::string erro;

  void Map(TVelmoraJsonMapper& m) override {
    m.Float("idContaLog", idContaLog);
    m.Text("_idConta", _idConta);
    m.Text("serie", serie);
    m.Text("RP", RP);
    // A log with no closing date (0) is written as "" rather than as a date.
    m.DateTime("dataEncerramento", dataEncerramento);
    // A whole amount is written as an integer, e.g. 150.00 as 150. Any other amount is written as
    // a decimal number, such as 150.25.
    m.Money("valorTotal", valorTotal);
    m.Text("erro", erro);
  }
};

class TVelmoraModeloContaLogFiltro : public TVelmoraModelo {
 public:
  base::TDateTime dataEncerramentoInicial = 0, dataEncerramentoFinal = 0;
  void Map(TVelmoraJsonMapper& m) override {
    // A date left at 0 goes out as "", and RemoveEmptyValues drops that member from the written
    // object.
    m.DateTime("dataEncerramentoInicial", dataEncerramentoInicial);
    m.DateTime("dataEncerramentoFinal", dataEncerramentoFinal);
  }
};
