/*
 * Declares one TVelmoraModelo subclass per EFD-Reinf record, each holding public fields with
 * in-class defaults and overriding Map. The bodies are in reinf.cpp except for the three federal
 * sub-models and TVelmoraModeloReinfTransmissaoEnvio, which map inline. A federal entry holds
 * three OwningList members of those sub-models, and a transmission holds five lists of
 * TVelmoraModeloReinfTransmissaoEvento, one per group. Several records track progress in a
 * TDFReinfSituacaoTransmissao with protocolo, recibo and erro strings beside it. The transmission
 * and the period closing add year and month accessors over their data field, and the transmission
 * adds boolean tests over each group's situacao.
 */
#pragma once
// The EFD-Reinf records the cloud service keeps per company: linked entities, period
// closings, income statements, federal and social-security entries, entry summaries,
// transmissions with their events and the R-1000 taxpayer record.
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloReinfEntidadeLigada : public TVelmoraModelo {
 public:
  std::string nome, numeroDocumento;
  TDFReinfTipoEntidadeLigacao tipoLigacao = TDFReinfTipoEntidadeLigacao::telFundoInvestimento;
  base::TDateTime validadeInicio = 0, validadeFim = 0;
  // stEmAberto is the starting situacao of every record here that has one, including each of the
  // transmission's five groups.
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  base::TDateTime dataEnvioInclusao = 0;
  std::string protocoloInclusao, reciboInclusao;
  base::TDateTime dataProcessamentoInclusao = 0;
  std::string erro;
  base::TDateTime dataEnvioExclusao = 0;
  std::string protocoloExclusao, reciboExclusao;
  base::TDateTime dataProcessamentoExclusao = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloReinfFechamentoPeriodo : public TVelmoraModelo {
 public:
  std::string id;
  base::TDateTime data = 0;
  int sequencial = 0;
  base::TDateTime dataProcessamento = 0;
  // registro starts at r1000 here, in TVelmoraModeloReinfLancamentoPrevidenciario and in
  // TVelmoraModeloReinfTransmissaoEvento, but at r4010 in the federal entry.
  TDFReinfRegistro registro = TDFReinfRegistro::r1000;
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocolo, recibo, erro, protocoloReabertura, reciboReabertura;
  void Map(TVelmoraJsonMapper& m) override;
  // Year and month of data.
  int Ano() const;
  int Mes() const;
};

class TVelmoraModeloReinfInformeRendimento : public TVelmoraModelo {
 public:
  std::string id, numeroDocumento, nome, email, numeroDocumentoFontePagadora, nomeFontePagadora, nomeResponsavel;
  base::TDateTime dataInformacao = 0;
  int calendario = 0, exercicio = 0;
  // These four amounts are double, unlike the Currency amounts of the entry models, and map with
  // Float.
  double valorDividendo = 0, valorContribuicaoSocialRetidoNaFonte = 0, valorIRRetidoNaFonte = 0,
         valorRendimentos = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

// One element of a federal entry's deducoes list; tipo starts at tdPrevidenciaOficial and valor is
// Currency mapped with Money.
class TVelmoraModeloReinfLancamentoFederalDeducao : public TVelmoraModelo {
 public:
  TDFReinfTipoDeducao tipo = TDFReinfTipoDeducao::tdPrevidenciaOficial;
  base::Currency valor;
  void Map(TVelmoraJsonMapper& m) override {
    m.Enum("tipo", tipo);
    m.Money("valor", valor);
  }
};

// One element of a federal entry's dependentes list, read and written under the keys
// numeroDocumento, relacao and descricaoDependencia.
class TVelmoraModeloReinfLancamentoFederalDependente : public TVelmoraModelo {
 public:
  std::string numeroDocumento;
  TDFReinfRelacaoPessoa relacao = TDFReinfRelacaoPessoa::rpConjuge;
  std::string descricaoDependencia;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("numeroDocumento", numeroDocumento);
    m.Enum("relacao", relacao);
    m.Text("descricaoDependencia", descricaoDependencia);
  }
};

// One element of a federal entry's rendimentosIsentos list; descricao is free text beside the
// typed tipo.
class TVelmoraModeloReinfLancamentoFederalRendimentoIsento : public TVelmoraModelo {
 public:
  TDFReinfTipoIsencaoRendimento tipo = TDFReinfTipoIsencaoRendimento::tirParcelaIsenta65Anos;
  base::Currency valor;
  std::string descricao;
  void Map(TVelmoraJsonMapper& m) override {
    m.Enum("tipo", tipo);
    m.Money("valor", valor);
    m.Text("descricao", descricao);
  }
};

class TVelmoraModeloReinfLancamentoFederal : public TVelmoraModelo {
 public:
  std::string id, idOrigem, idEmpresa;
  TDFReinfRegistro registro = TDFReinfRegistro::r4010;
  std::string numeroDocumento, serie;
  base::TDateTime dataEmissao = 0, dataApuracao = 0, dataCompetencia = 0;
  std::string pessoaNome, pessoaNumeroDocumento, codigoNaturezaRendimento;
  base::Currency valorBruto, valorRendimentoTributavel, valorBaseRetencao, valorBaseRetencaoAgregada,
      valorRetencaoAgregada, valorImpostoRetido, valorBaseCSLL, valorCSLL, valorBaseCofins, valorCofins,
      valorBasePisPasep, valorPisPasep;
  TDFReinfIndicativoParticipacao indicativoParticipacao = TDFReinfIndicativoParticipacao::ipFundoInvestimento;
  std::string numeroInscricaoFciScp;
  base::Currency percentualFciScp;
  std::string codigoPaisResidenteExterior;
  base::TDateTime dataEscrituracaoContabil = 0;
  std::string observacao, idTransmissao, idEvento, protocolo;
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string recibo, erro;
  bool integrado = false;
  std::string protocoloExclusao, reciboExclusao;
  base::TDateTime dataProcessamentoExclusao = 0;
  // Read and written through Map's List calls under the keys dependentes, deducoes and
  // rendimentosIsentos.
  base::OwningList<TVelmoraModeloReinfLancamentoFederalDependente> dependentes;
  base::OwningList<TVelmoraModeloReinfLancamentoFederalDeducao> deducoes;
  base::OwningList<TVelmoraModeloReinfLancamentoFederalRendimentoIsento> rendimentosIsentos;
  // Defaults to tCNPJ here and in TVelmoraModeloReinfLancamentoPrevidenciario.
  TDFTipoDocumento pessoaTipoDocumento = TDFTipoDocumento::tCNPJ;
  std::string filialNumeroDocumento, filialNome;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloReinfLancamentoPrevidenciario : public TVelmoraModelo {
 public:
  std::string id, idOrigem, idEmpresa, numeroDocumento, serie;
  base::TDateTime dataEmissao = 0, dataApuracao = 0;
  std::string observacao;
  TDFTipoDocumento pessoaTipoDocumento = TDFTipoDocumento::tCNPJ;
  std::string pessoaNumeroDocumento, pessoaNome;
  TDFReinfRegistro registro = TDFReinfRegistro::r1000;
  TDFReinfTipoServicoTabela06 tipoServico = TDFReinfTipoServicoTabela06::tsLimpeza;
  TDFReinfIndicativoCprb indicativoCprb = TDFReinfIndicativoCprb::icNaoContribuinte;
  TDFReinfIndicativoObra indicativoObra = TDFReinfIndicativoObra::ioNaoConstrucaoCivil;
  base::Currency aliquota, valorBruto, valorBaseRetencao, valorRetencao, valorRetencaoSub, valorNaoRetidoPrincipal,
      valorServicos15, valorServicos20, valorServicos25, valorAdicional, valorNaoRetidoAdicional;
  std::string idTransmissao, idEvento, protocolo;
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string recibo, erro;
  bool integrado = false;
  std::string protocoloExclusao, reciboExclusao;
  base::TDateTime dataProcessamentoExclusao = 0;
  // Declared after the exclusion fields and mapped at that same point, near the end of Map.
  base::Currency valorGiilRat, valorSenar;
  std::string filialNumeroDocumento, filialNome;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloReinfResumoLancamentos : public TVelmoraModelo {
 public:
  std::string numeroDocumento, nome;
  bool matriz = false;
  // Value and count of each group, transmitted and not, in the order they travel.
  base::Currency valorR2010Transmitido;
  int quantidadeR2010Transmitido = 0;
  base::Currency valorR2010NaoTransmitido;
  int quantidadeR2010NaoTransmitido = 0;
  base::Currency valorR2020Transmitido;
  int quantidadeR2020Transmitido = 0;
  base::Currency valorR2020NaoTransmitido;
  int quantidadeR2020NaoTransmitido = 0;
  base::Currency valorR2055Transmitido;
  int quantidadeR2055Transmitido = 0;
  base::Currency valorR2055NaoTransmitido;
  int quantidadeR2055NaoTransmitido = 0;
  base::Currency valorR4010Transmitido;
  int quantidadeR4010Transmitido = 0;
  base::Currency valorR4010NaoTransmitido;
  int quantidadeR4010NaoTransmitido = 0;
  base::Currency valorR4020Transmitido;
  int quantidadeR4020Transmitido = 0;
  base::Currency valorR4020NaoTransmitido;
  int quantidadeR4020NaoTransmitido = 0;
  base::Currency valorPrevidenciarioTransmitido;
  int quantidadePrevidenciarioTransmitido = 0;
  base::Currency valorPrevidenciarioNaoTransmitido;
  int quantidadePrevidenciarioNaoTransmitido = 0;
  // Only the Previdenciario and Federal groups have a Total pair; the R groups have only
  // transmitted and not transmitted.
  base::Currency valorPrevidenciarioTotal;
  int quantidadePrevidenciarioTotal = 0;
  base::Currency valorFederalTransmitido;
  int quantidadeFederalTransmitido = 0;
  base::Currency valorFederalNaoTransmitido;
  int quantidadeFederalNaoTransmitido = 0;
  base::Currency valorFederalTotal;
  int quantidadeFederalTotal = 0;
  base::Currency valorTransmitido;
  int quantidadeTransmitido = 0;
  base::Currency valorNaoTransmitido;
  int quantidadeNaoTransmitido = 0;
  // Nothing in this class computes a total or a count from the other pairs: each figure holds
  // whatever was set or read.
  base::Currency valor;
  int quantidade = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloReinfTransmissaoEvento : public TVelmoraModelo {
 public:
  TDFReinfRegistro registro = TDFReinfRegistro::r1000;
  std::string idTransmissao, idEvento, pessoaNumeroDocumento;
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  base::TDateTime dataProcessamento = 0;
  std::string recibo, erro, erroCodigos, protocoloExclusao, reciboExclusao;
  base::TDateTime dataProcessamentoExclusao = 0;
  void Map(TVelmoraJsonMapper& m) override;
};

// The period of a transmission, closing, reopening or R-1000 request.
class TVelmoraModeloReinfTransmissaoEnvio : public TVelmoraModelo {
 public:
  // Unlike the transmission's computed ano() and mes(), these are stored ints that map both ways,
  // mes first.
  int mes = 0, ano = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Integer("mes", mes);
    m.Integer("ano", ano);
  }
};

class TVelmoraModeloReinfTransmissao : public TVelmoraModelo {
 public:
  std::string id, idEmpresa;
  TDFAmbiente ambiente = TDFAmbiente::taProducao;
  std::string idEvento;
  // data is the only source of the year and month that ano() and mes() give, so changing it
  // changes the ano and mes written to JSON.
  base::TDateTime data = 0;
  std::string filialNumeroDocumento;
  int sequencial = 0;
  TDFReinfSituacaoTransmissao situacaoR2010 = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocoloR2010, mensagemR2010;
  TDFReinfSituacaoTransmissao situacaoR2020 = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocoloR2020, mensagemR2020;
  TDFReinfSituacaoTransmissao situacaoR2055 = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocoloR2055, mensagemR2055;
  TDFReinfSituacaoTransmissao situacaoR4010 = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocoloR4010, mensagemR4010;
  TDFReinfSituacaoTransmissao situacaoR4020 = TDFReinfSituacaoTransmissao::stEmAberto;
  std::string protocoloR4020, mensagemR4020;
  base::TDateTime dataEnvio = 0;
  // One list per group, each element a TVelmoraModeloReinfTransmissaoEvento.
  base::OwningList<TVelmoraModeloReinfTransmissaoEvento> eventosR2010, eventosR2020, eventosR2055, eventosR4010,
      eventosR4020;

  // Computed from data: written to JSON, never read from it.
  int ano() const;
  int mes() const;

  // Each helper tests one group's situacao against a single value; a group in any other state,
  // stEmAberto included, makes both of its helpers false.
  bool R2010EmProcessamento() const { return situacaoR2010 == TDFReinfSituacaoTransmissao::stEmProcessamento; }
  bool R2020EmProcessamento() const { return situacaoR2020 == TDFReinfSituacaoTransmissao::stEmProcessamento; }
  bool R2055EmProcessamento() const { return situacaoR2055 == TDFReinfSituacaoTransmissao::stEmProcessamento; }
  bool R4010EmProcessamento() const { return situacaoR4010 == TDFReinfSituacaoTransmissao::stEmProcessamento; }
  bool R4020EmProcessamento() const { return situacaoR4020 == TDFReinfSituacaoTransmissao::stEmProcessamento; }
  bool R2010Transmitido() const { return situacaoR2010 == TDFReinfSituacaoTransmissao::stTransmitido; }
  bool R2020Transmitido() const { return situacaoR2020 == TDFReinfSituacaoTransmissao::stTransmitido; }
  bool R2055Transmitido() const { return situacaoR2055 == TDFReinfSituacaoTransmissao::stTransmitido; }
  bool R4010Transmitido() const { return situacaoR4010 == TDFReinfSituacaoTransmissao::stTransmitido; }
  bool R4020Transmitido() const { return situacaoR4020 == TDFReinfSituacaoTransmissao::stTransmitido; }

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloReinfTransmissaoR1000 : public TVelmoraModelo {
 public:
  std::string id, idEvento;
  int sequencial = 0;
  base::TDateTime validadeInicio = 0, validadeFim = 0;
  // classificacaoTributaria starts at ctNenhum and situacaoPessoaJuridica at spjNormal, the values
  // an R-1000 record keeps until they are set or read.
  TDFReinfClassificacaoTributariaTabela08 classificacaoTributaria = TDFReinfClassificacaoTributariaTabela08::ctNenhum;
  bool obrigaEscrituracao = false, desoneracaoFolhaPagamento = false, acordoIsencaoMulta = false;
  TDFReinfSituacaoPessoaJuridica situacaoPessoaJuridica = TDFReinfSituacaoPessoaJuridica::spjNormal;
  bool entidadeVinculadaUniao = false;
  std::string contatoNome, contatoCPF, contatoFoneFixo, contatoFoneCel, contatoEmail, softwareHouseCnpj,
      softwareHouseRazaoSocial, softwareHouseNomeContato, softwareHouseFone, softwareHouseEmail, protocoloInclusao,
      reciboInclusao;
  TDFReinfSituacaoTransmissao situacao = TDFReinfSituacaoTransmissao::stEmAberto;
  base::TDateTime dataEnvioInclusao = 0, dataProcessamentoInclusao = 0;
  std::string erro, protocoloExclusao, reciboExclusao;
  base::TDateTime dataEnvioExclusao = 0, dataProcessamentoExclusao = 0;
  void Map(TVelmoraJsonMapper& m) override;
};
