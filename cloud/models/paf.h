/*
 * Declares one TVelmoraModelo subclass per PAF register, each a set of public fields with in-class
 * defaults plus a Map override that pairs them with JSON keys. Map bodies live in paf.cpp, except
 * for Z4 and Z9, which map inline here. Dates and plain numbers start at 0 and each enum at a
 * named member, so a record nobody filled still maps defined values. D4 alone adds a helper,
 * SetHoraAlteracao, which its Map calls while reading.
 */
#pragma once
// The PAF-NFC-e registers the cloud service keeps per company: generated files,
// pre-sale documents (D2 to D4), the software developer, issued (J1) and contingency
// (J2) NFC-e, payments (A2), stock (E2), goods (P2) and the totals (Z4, Z9).
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloPAFArquivo : public TVelmoraModelo {
 public:
  base::TDateTime dataInicio = 0, dataFim = 0;
  // A fresh record starts at taNull and saAndamento; tipoDescription and statusDescription are
  // plain strings that nothing in this header fills from these enums.
  TDFTipoArquivoPAF tipo = TDFTipoArquivoPAF::taNull;
  TDFStatusArquivo status = TDFStatusArquivo::saAndamento;
  std::string erro, tipoDescription, statusDescription;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFDAVD2 : public TVelmoraModelo {
 public:
  std::string numeroDAV;
  base::TDateTime dataDAV = 0;
  std::string titulo;
  base::Currency valorTotal;
  std::string nomeDoAdquirente, numDocumentoAdquirente;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFDAVD3 : public TVelmoraModelo {
 public:
  std::string _id, numeroDAV;
  base::TDateTime dataInclusaoItem = 0;
  std::string numeroDoItem, codigoProdutoServico, descricao, codigoNCM, cest;
  // quantidade and aliquota are double and map with Float, while the valor fields are Currency and
  // map with Money; a type change here needs the matching call in paf.cpp.
  double quantidade = 0;
  std::string unidade;
  base::Currency valorUnitario, descontoSobreItem, acrescimoSobreItem, valorTotalLiquido;
  std::string codigoSituacaoTributaria;
  double aliquota = 0;
  bool indicadorCancelamento = false;
  int casasDecimaisQuantidade = 0, casasDecimaisValorUnitario = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFDAVD4 : public TVelmoraModelo {
 public:
  std::string _id, numeroDAV;
  // Holds date and time of day together; when reading, SetHoraAlteracao may replace its time part
  // after the date arrives.
  base::TDateTime dataAlteracao = 0;
  std::string codigoProdutoServico, descricao, codigoNCM, cest;
  double quantidade = 0;
  base::Currency valorUnitario, descontoSobreItem, acrescimoSobreItem, valorTotalLiquido;
  std::string codigoSituacaoTributaria;
  double aliquota = 0;
  bool indicadorCancelamento = false;
  int casasDecimaisQuantidade = 0, casasDecimaisValorUnitario = 0;
  TDFTipoAlteracao tipoAlteracao = TDFTipoAlteracao::taInclusao;

  // Read from JSON after dataAlteracao, never written: "hh:nn:ss" (colons optional)
  // sets the time of day of dataAlteracao, each part 0 when it is no number; empty
  // or blank text changes nothing.
  void SetHoraAlteracao(const std::string& hora);
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFEmpresaDesenvolvedora : public TVelmoraModelo {
 public:
  std::string cnpj, razaoSocial, inscricaoEstadual, inscricaoMunicipal, endereco, telefone, contato,
      nomeComercialPAF, versaoPAF;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFNFCeEmitidaJ1 : public TVelmoraModelo {
 public:
  std::string cnpjEstabelecimento;
  base::TDateTime dataEmissao = 0;
  base::Currency subTotalDocumento, desconto, acrescimo, valorLiquido;
  TDFFormaEmissao formaEmissao = TDFFormaEmissao::feNormal;
  std::string chaveEletronica;
  double numeroNota = 0;
  std::string serie, numeroDocumentoAdquirente, formaEmissaoDescription;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFNFCeContingenciaJ2 : public TVelmoraModelo {
 public:
  std::string cnpjEstabelecimento;
  base::TDateTime dataEmissao = 0;
  int numeroItem = 0;
  std::string codigoProdutoServico, descricao, unidadeMedida;
  // Here the quantity and both aliquota fields are Currency and map with Money, unlike the double
  // quantidade of D3, D4 and E2.
  base::Currency quantidade, valorUnitario, desconto, acrescimo, valorLiquido, aliquotaIcms, aliquotaIssqn;
  std::string chaveEletronica;
  double numeroNota = 0;
  std::string serie;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFPagamentoA2 : public TVelmoraModelo {
 public:
  base::TDateTime data = 0;
  // fpNull is what meioPagamento holds until something sets or reads it.
  TDFFormaPagamento meioPagamento = TDFFormaPagamento::fpNull;
  std::string codigoTipoDocumento;
  base::Currency valor;
  std::string numeroDocumentoCliente, numeroDocumento, meioPagamentoDescription;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFEstoqueE2 : public TVelmoraModelo {
 public:
  std::string _id, cest, ncm;
  base::TDateTime dataEstoque = 0;
  std::string descricao, unidade;
  double mensuracao = 0, quantidade = 0;
  bool possuiVenda = false;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFMercadoriaP2 : public TVelmoraModelo {
 public:
  std::string _id, cest, codigoNCM, descricao, unidade;
  // iat and ippt start at iaArredondamento and ipPropria and map with Enum.
  TDFIndicadorArredondamento iat = TDFIndicadorArredondamento::iaArredondamento;
  TDFIndicadorProducao ippt = TDFIndicadorProducao::ipPropria;
  base::Currency valorUnitario;
  std::string codigoSituacaoTributaria;
  double aliquota = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloPAFTotalizacaoVendasZ4 : public TVelmoraModelo {
 public:
  std::string numeroCpfCnpj;
  base::Currency totalizacaoMensal;
  base::TDateTime dataInicial = 0, dataFinal = 0, dataGeracaoRelatorio = 0;
  // Z4's Map is inline rather than in paf.cpp, so its fields and keys are edited together here.
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("numeroCpfCnpj", numeroCpfCnpj);
    m.Money("totalizacaoMensal", totalizacaoMensal);
    m.DateTime("dataInicial", dataInicial);
    m.DateTime("dataFinal", dataFinal);
    m.DateTime("dataGeracaoRelatorio", dataGeracaoRelatorio);
  }
};

class TVelmoraModeloPAFTotalizacaoArquivoZ9 : public TVelmoraModelo {
 public:
  std::string cnpj, inscricaoEstadual;
  // A plain int read and written as given; nothing in this file counts Z4 objects to fill it.
  int totalRegistrosZ4 = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("cnpj", cnpj);
    m.Text("inscricaoEstadual", inscricaoEstadual);
    m.Integer("totalRegistrosZ4", totalRegistrosZ4);
  }
};
