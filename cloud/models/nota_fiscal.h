/*
 * The note to issue and the request and answer models around it. TVelmoraModeloNotaFiscal reuses
 * the electronic note's item type, embeds a recipient and an issuer by value, and owns its
 * payments. TVelmoraModeloEmail fills three owned recipient lists through chainable adders. The
 * series, numbering, invalidation and correction models are flat maps defined inline;
 * TVelmoraModeloProdutoSerieNumeracao is the one that nests another model.
 */
#pragma once
// The note to be issued, the e-mail request, series, numbering, number-range
// invalidation and the correction letter.
#include <string>
#include <vector>

#include "cloud/models/conta.h"
#include "cloud/models/empresa.h"
#include "cloud/models/nota_eletronica.h"

// Extends the person model with the IE indicator. Its Map visits indicadorIE first and then the
// inherited members, the order the base model asks for.
class TVelmoraModeloDestinatario : public TVelmoraModeloPessoa {
 public:
  TDFIndicadorIE indicadorIE = TDFIndicadorIE::ieNaoContribuinte;
  void Map(TVelmoraJsonMapper& m) override {
    m.Enum("indicadorIE", indicadorIE);
    TVelmoraModeloPessoa::Map(m);
  }
};

// The note sent for issuing. Numbers and ids are doubles mapped with Float, and money is Currency.
// destinatario uses the derived recipient type, while emitente is a plain TVelmoraModeloPessoa.
class TVelmoraModeloNotaFiscal : public TVelmoraModelo {
 public:
  double idPessoa = 0;
  std::string _id, RP;
  double numeroNota = 0;
  std::string serie, naturezaOperacao;
  base::TDateTime dataEmissao = 0, dataCompetencia = 0;
  // Map does not derive valorTroco: it holds whatever CalcularTroco or the JSON last put there.
  base::Currency valorTotalNF, valorTroco;
  std::string informacoesAdicionais, informacoesAdicionaisFisco;
  double idConta = 0;
  std::string codigoDaReserva, integrationCode, chaveEletronica;
  TVelmoraModeloDestinatario destinatario;
  TVelmoraModeloPessoa emitente;
  std::string codigoMunicipioConsumo;
  // The same item type as the electronic note, so each item also brings its embedded checking and
  // fiscal rule into this note's JSON.
  base::OwningList<TVelmoraModeloItemNota> itens;
  base::OwningList<TVelmoraModeloPagamento> pagamentos;

  void Map(TVelmoraJsonMapper& m) override;
  int AddItem();       // index of the new item
  int AddPagamento();  // index of the new payment
  // valorTroco := total minus every payment, rounded to 0.0001 after each step.
  void CalcularTroco();
};

class TVelmoraModeloEmailDestinatario : public TVelmoraModelo {
 public:
  std::string nome, email;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("nome", nome);
    m.Text("email", email);
  }
};

class TVelmoraModeloEmail : public TVelmoraModelo {
 public:
  base::TDateTime dataEmissaoInicio = 0, dataEmissaoFim = 0;
  bool enviarPeriodoCompleto = false;
  // Written under both "numeroNFSe" and "chaveEletronica": one array, two names.
  std::vector<std::string> chaves;
  std::string remetente, assunto, texto;
  base::OwningList<TVelmoraModeloEmailDestinatario> destinatarios, destinatariosCc, destinatariosBcc;

  void Map(TVelmoraJsonMapper& m) override;
  TVelmoraModeloEmail& AddDestinatario(const std::string& email, const std::string& name);
  TVelmoraModeloEmail& AddDestinatarioCc(const std::string& email, const std::string& name);
  TVelmoraModeloEmail& AddDestinatarioBcc(const std::string& email, const std::string& name);
};

class TVelmoraModeloSerie : public TVelmoraModelo {
 public:
  std::string serie;
  bool principal = false, ativo = false;
  // The numbering fields here are int, while TVelmoraModeloFaixaInutilizacao and
  // TVelmoraModeloSerieNumeracao hold their numbers as doubles.
  int ultimoNumero = 0, numeroInicial = 0, numeroFinal = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("serie", serie);
    m.Boolean("principal", principal);
    m.Boolean("ativo", ativo);
    m.Integer("ultimoNumero", ultimoNumero);
    m.Integer("numeroInicial", numeroInicial);
    m.Integer("numeroFinal", numeroFinal);
  }
};

class TVelmoraModeloSerieNumeracao : public TVelmoraModelo {
 public:
  std::string serieRPS;
  double numeroRPSVelmora = 0;
  std::string RP;
  bool bloqueado = false;
  std::string serieRP;
  base::TDateTime dataEmissao = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("serieRPS", serieRPS);
    m.Float("numeroRPSVelmora", numeroRPSVelmora);
    m.Text("RP", RP);
    m.Boolean("bloqueado", bloqueado);
    m.Text("serieRP", serieRP);
    m.DateTime("dataEmissao", dataEmissao);
  }
};

// The status nested in TVelmoraModeloProdutoSerieNumeracao; its situation defaults to blocked
// until set or read.
class TVelmoraModeloProdutoSerieNumeracaoStatus : public TVelmoraModelo {
 public:
  int numeroNota = 0;
  std::string RP;
  base::TDateTime data = 0;
  TDFSituacaoSerieNumeracaoStatus situacao = TDFSituacaoSerieNumeracaoStatus::snsBloqueado;
  void Map(TVelmoraJsonMapper& m) override {
    m.Integer("numeroNota", numeroNota);
    m.Text("RP", RP);
    m.DateTime("data", data);
    m.Enum("situacao", situacao);
  }
};

class TVelmoraModeloProdutoSerieNumeracao : public TVelmoraModelo {
 public:
  int numeroNota = 0;
  std::string RP;
  base::TDateTime dataEmissao = 0;
  TVelmoraModeloProdutoSerieNumeracaoStatus status;
  void Map(TVelmoraJsonMapper& m) override {
    m.Integer("numeroNota", numeroNota);
    m.Text("RP", RP);
    m.DateTime("dataEmissao", dataEmissao);
    // Embedded by value and always visited through Object, after the scalars of the numbering.
    m.Object("status", status);
  }
};

class TVelmoraModeloFaixaInutilizacao : public TVelmoraModelo {
 public:
  // Doubles mapped with Float; nothing here checks that numeroInicial is not above numeroFinal.
  double numeroInicial = 0, numeroFinal = 0;
  std::string serie, justificativa;
  void Map(TVelmoraJsonMapper& m) override {
    m.Float("numeroInicial", numeroInicial);
    m.Float("numeroFinal", numeroFinal);
    m.Text("serie", serie);
    m.Text("justificativa", justificativa);
  }
};

// The answer to an invalidation request. Here the range comes back as int, not as the doubles of
// the request.
class TVelmoraModeloInfoInutilizacao : public TVelmoraModelo {
 public:
  std::string serie, modelo;
  int status = 0;
  std::string motivo;
  int numeroInicial = 0, numeroFinal = 0;
  base::TDateTime dataRecebimento = 0;
  std::string numeroProtocolo;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("serie", serie);
    m.Text("modelo", modelo);
    m.Integer("status", status);
    m.Text("motivo", motivo);
    m.Integer("numeroInicial", numeroInicial);
    m.Integer("numeroFinal", numeroFinal);
    m.DateTime("dataRecebimento", dataRecebimento);
    m.Text("numeroProtocolo", numeroProtocolo);
  }
};

class TVelmoraModeloCCe : public TVelmoraModelo {
 public:
  std::string chaveEletronica, textoCorrecao;
  base::TDateTime dataEmissao = 0;
  std::string protocolo;
  // An int mapped with Integer, as in the manifestation model's sequencial.
  int sequencial = 0;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("chaveEletronica", chaveEletronica);
    m.Text("textoCorrecao", textoCorrecao);
    m.DateTime("dataEmissao", dataEmissao);
    m.Text("protocolo", protocolo);
    m.Integer("sequencial", sequencial);
  }
};
