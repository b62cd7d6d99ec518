/*
 * Plain models of a company's master data, each naming the JSON members of its fields in Map.
 * Defaults are set in the class: enums at a fixed value, numbers at zero and flags false. A
 * debit/credit type owns its list of taxes, each holding a base and a rate for one tax id, and
 * grows that list through AddImposto.
 */
#pragma once
// Master-data models of a company: taxes, items, debit/credit types, product
// parameters and system users.
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloImposto : public TVelmoraModelo {
 public:
  std::string _id, nome;
  TDFTipoImposto tipoImposto = TDFTipoImposto::tiIss;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("_id", _id);
    m.Text("nome", nome);
    m.Enum("tipoImposto", tipoImposto);
  }
};

class TVelmoraModeloItem : public TVelmoraModelo {
 public:
  std::string _id, descricao, unidadeMedida, codigoNCM, cest, codigoNBS, codigoEAN;
  // A price held as double and mapped with Float, where the tax models use base::Currency and
  // Money.
  double valorUnitario = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("_id", _id);
    m.Text("descricao", descricao);
    m.Text("unidadeMedida", unidadeMedida);
    m.Text("codigoNCM", codigoNCM);
    m.Text("cest", cest);
    m.Text("codigoNBS", codigoNBS);
    m.Text("codigoEAN", codigoEAN);
    m.Float("valorUnitario", valorUnitario);
  }
};

class TVelmoraModeloTipoDebCredXImpostoEmpresa : public TVelmoraModelo {
 public:
  std::string _idImposto;
  // Amounts mapped with Money, held as base::Currency rather than as floating point.
  base::Currency baseCalculo, aliquota;
  std::string codTributacaoCidade;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("_idImposto", _idImposto);
    m.Money("baseCalculo", baseCalculo);
    m.Money("aliquota", aliquota);
    m.Text("codTributacaoCidade", codTributacaoCidade);
  }
};

class TVelmoraModeloTipoDebCred : public TVelmoraModelo {
 public:
  std::string _id, tipoDCIntegrationCode, descricao;
  TDFTipoDebitoCredito debitoCredito = TDFTipoDebitoCredito::tdcDebito;
  std::string grupoFixo;
  bool ativo = false;
  std::string idCnae, codTipoServico, codigoTributacaoNacional;
  // The list owns its tax entries; AddImposto appends to it and ActiveImposto reads its last one.
  base::OwningList<TVelmoraModeloTipoDebCredXImpostoEmpresa> impostos;
  TDFTipoRegraDC tipoRegra = TDFTipoRegraDC::trServico;
  std::string codigoNBS, codigoClassificacaoTributaria;

  void Map(TVelmoraJsonMapper& m) override;
  // Appends a tax when the id holds more than blanks; fluent either way.
  TVelmoraModeloTipoDebCred& AddImposto(const std::string& id_imposto);
  // Reads the last entry of impostos. After an AddImposto that appended, this is the tax just
  // added, so the fluent call and this one together let its amounts be filled.
  TVelmoraModeloTipoDebCredXImpostoEmpresa* ActiveImposto() const { return impostos.Items(impostos.Count() - 1); }
};

class TVelmoraModeloProdutoParametros : public TVelmoraModelo {
 public:
  std::string _idRegraNaoTributada;
  int timeout = 0;
  std::string observacaoNFe, observacaoNFCe, emailDestCcPadrao;
  bool somaOutrosValoresNaBase = false, somaFreteNaBase = false, somaSeguroNaBase = false,
       deduzICMSBasePisCofins = false;
  TDFTipoPeriodo tipoPrazoCancelamentoNFCe = TDFTipoPeriodo::tpcNenhum;
  int prazoCancelamentoNFCe = 0;
  TDFTipoPeriodo tipoPrazoCancelamentoNFe = TDFTipoPeriodo::tpcNenhum;
  int prazoCancelamentoNFe = 0;
  TDFTipoEnvio tipoEnvioNFe = TDFTipoEnvio::teSincrono;
  TDFTipoEnvio tipoEnvioNFCe = TDFTipoEnvio::teSincrono;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloUsuarioSistema : public TVelmoraModelo {
 public:
  std::string email, senha, nome, numeroDocumento;
  // A number read through Float, so it is held as a double even when it is whole.
  double idUsuarioCM = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("email", email);
    m.Text("senha", senha);
    m.Text("nome", nome);
    m.Text("numeroDocumento", numeroDocumento);
    m.Float("idUsuarioCM", idUsuarioCM);
  }
};
