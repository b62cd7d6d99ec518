/*
 * Types of the electronic-note tree. TVelmoraModeloNotaEletronica embeds one checking, one return
 * and one manifestation by value and owns a list of items. Each item embeds its own checking item
 * and fiscal rule and owns its attachments. Leaf types with short maps are defined inline; the
 * larger maps and the helpers are in the matching source file. Every field has a default, so a new
 * model maps to zeros, empty texts and the enum value named at each declaration.
 */
#pragma once
// The electronic note as the cloud service keeps it, with its items, fiscal rule,
// checking, return, manifestation and attachments.
#include <memory>
#include <string>

#include "cloud/models/arquivo.h"
#include "cloud/models/modelo.h"

// An attachment whose bytes travel only as Base64 text; GetStream and SetStream are the only
// conversions between raw bytes and content64.
class TVelmoraModeloAnexo : public TVelmoraModelo {
 public:
  std::string _id, descricao, formato;
  base::TDateTime data = 0;
  // Holds the encoded text, not raw bytes; Map passes it through Text unchanged.
  std::string content64;

  void Map(TVelmoraJsonMapper& m) override;
  // The decoded bytes; nullptr when there is no content.
  std::unique_ptr<std::string> GetStream() const;
  // content64 := Base64 of the bytes, empty for none.
  void SetStream(const std::string* bytes);
};

class TVelmoraModeloRegraFiscalItem : public TVelmoraModelo {
 public:
  std::string codigoProduto, descricao;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("codigoProduto", codigoProduto);
    m.Text("descricao", descricao);
  }
};

// One presumed-credit entry of a fiscal rule, created by AddCreditoPresumido or read from the
// rule's creditosPresumidos list.
class TVelmoraModeloRegraFiscalCreditoPresumido : public TVelmoraModelo {
 public:
  std::string codigo;
  // A double mapped with Float, unlike the rule's rates, which are Currency.
  double percentual = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("codigo", codigo);
    m.Float("percentual", percentual);
  }
};

// A fiscal rule: tax codes as text, rates and calculation bases as Currency, a validity period,
// and two owned lists, presumed credits and the products it names.
class TVelmoraModeloRegraFiscal : public TVelmoraModelo {
 public:
  std::string _id, descricao, ncm, cest, nbs, cfop, codSta, codStb, cstPis, cstCofins;
  base::Currency aliquotaIcms, aliquotaPis, aliquotaCofins, aliquotaIss, baseCalculo, baseCalculoPIS,
      baseCalculoCofins, baseCalculoIss;
  std::string csosn;
  base::Currency fecp;
  std::string codItemServico, codigoBeneficioFiscal;
  TDFMotivoDesoneracaoICMS motivoDesoneracaoICMS = TDFMotivoDesoneracaoICMS::mdNenhum;
  base::TDateTime dataInicioVigencia = 0, dataFinalVigencia = 0;
  std::string codigoClassificacaoTributaria;
  base::Currency aliquotaIbsMunicipal, aliquotaIbsEstadual, aliquotaCbs, aliquotaReducaoIbs, aliquotaReducaoCbs;
  bool tributacaoRegular = false;
  base::OwningList<TVelmoraModeloRegraFiscalCreditoPresumido> creditosPresumidos;
  base::OwningList<TVelmoraModeloRegraFiscalItem> itens;

  void Map(TVelmoraJsonMapper& m) override;
  void AddCreditoPresumido(const std::string& codigo, double percentual);
};

// The checking result for one item, tied to it by numeroItem; quantities are Currency, so they
// keep Currency's fixed decimals.
class TVelmoraModeloItemConferencia : public TVelmoraModelo {
 public:
  bool conferido = false;
  int numeroItem = 0;
  base::Currency quantidade, quantidadeConferida;
  std::string unidadeConferida;
  base::TDateTime dataValidade = 0;  // date only
  base::Currency diferenca;
  base::TDateTime data = 0;
  std::string idUsuario, nomeUsuario, observacao;

  void Map(TVelmoraJsonMapper& m) override;
};

// One note item. Its checking and fiscal rule are embedded by value, so each item holds full
// copies rather than references to shared ones.
class TVelmoraModeloItemNota : public TVelmoraModelo {
 public:
  int numeroItem = 0;
  std::string codigoProduto, descricaoProduto, codigoNCM, codigoCEST, codigoEAN, codigoNBS, unidadeMedida;
  // The only numeric amount of the item kept as a double; the prices beside it are Currency.
  double quantidade = 0;
  base::Currency valorUnitario, valorFrete, valorSeguro, outrosValores, valorDesconto;
  std::string chaveNFCe;
  base::Currency valorIssRetido;
  TVelmoraModeloItemConferencia conferencia;
  base::OwningList<TVelmoraModeloAnexo> anexos;
  TVelmoraModeloRegraFiscal regraFiscal;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloNotaEletronicaManifesto : public TVelmoraModelo {
 public:
  TDFSituacaoManifesto tipo = TDFSituacaoManifesto::smSemManifesto;
  std::string justificativa;
  base::TDateTime data = 0, dataRecebimento = 0;
  std::string protocolo;
  int status = 0;
  std::string motivo, tipoEvento, descricaoEvento, cnpjDestinatario, emailDestinatario;
  int sequencial = 0;

  void Map(TVelmoraJsonMapper& m) override;
};

// The checking of a whole note. Its itens hold TVelmoraModeloItemConferencia, the same type each
// TVelmoraModeloItemNota embeds once, so a result per item can appear in both places.
class TVelmoraModeloNotaEletronicaConferencia : public TVelmoraModelo {
 public:
  bool conferido = false;
  std::string chaveEletronica;
  base::TDateTime data = 0;
  std::string idUsuario, nomeUsuario, emailUsuario, observacao;
  TDFStatusConferencia status = TDFStatusConferencia::scEmAberto;
  base::OwningList<TVelmoraModeloItemConferencia> itens;

  void Map(TVelmoraJsonMapper& m) override;
  void AddItem(int numero_item, base::Currency quantidade_conferida, const std::string& unidade_conferida,
               base::TDateTime data_validade, const std::string& observacao_item);
};

class TVelmoraModeloNotaEletronicaDevolucao : public TVelmoraModelo {
 public:
  TDFSituacaoDevolucao situacao = TDFSituacaoDevolucao::sdSemDevolucao;
  base::TDateTime data = 0;
  std::string idUsuario, nomeUsuario, emailUsuario;

  void Map(TVelmoraJsonMapper& m) override {
    m.Enum("situacao", situacao);
    m.DateTime("data", data);
    m.Text("idUsuario", idUsuario);
    m.Text("nomeUsuario", nomeUsuario);
    m.Text("emailUsuario", emailUsuario);
  }
};

// The sub-models are held by value and itens is an owning list, so destroying the note destroys
// the whole tree with it.
class TVelmoraModeloNotaEletronica : public TVelmoraModelo {
 public:
  std::string RP;
  double numeroNota = 0;
  std::string serie;
  double idConta = 0;
  std::string _id, integrationCode;
  base::TDateTime dataEmissao = 0, dataEmissaoSefaz = 0;
  base::Currency valorTotal;
  std::string nomeEmitente, numeroDocumentoEmitente, inscricaoEstadualEmitente, nomeDestinatario,
      numeroDocumentoDestinatario, emailDestinatario;
  TDFFormaEmissao formaEmissao = TDFFormaEmissao::feNormal;
  TDFTipoOperacao tipoOperacao = TDFTipoOperacao::toSaida;
  TDFSituacaoNota situacao = TDFSituacaoNota::snEmAberto;
  std::string protocolo, chaveEletronica, chaveDevolvida, numeroRecibo, nsu;
  base::TDateTime dataCancelamento = 0;
  std::string protocoloCancelamento, justificativaCancelamento, erro;
  base::TDateTime dataErro = 0;
  int status = 0;
  std::string hook;
  TVelmoraModeloNotaEletronicaConferencia conferencia;
  TVelmoraModeloNotaEletronicaDevolucao devolucao;
  TVelmoraModeloNotaEletronicaManifesto manifesto;
  base::OwningList<TVelmoraModeloItemNota> itens;
  TDFModeloEmissao modelo = TDFModeloEmissao::meNFSe;
  std::string xmlContent;
  bool integrado = false;

  void Map(TVelmoraJsonMapper& m) override;
  // nullptr without xmlContent; else a payload named by the key holding xmlContent as it is.
  std::unique_ptr<TPluginModeloArquivo> XmlDestinatario() const;
};
