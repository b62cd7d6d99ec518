/*
 * Four flat models, each a set of public fields with defaults, whose Map visits every field once
 * in declared order through the mapper call that fits its type. Because of this, one method both
 * writes the JSON body and fills the fields back from it. Enum fields pass through the Enum
 * template, which hands the mapper the ordinal and the enum's name list and casts the result back.
 * None of these models nests another model or a list, and they share no state.
 */
#pragma once
// Models of the MD-e domain: batch processes, the control and history of the
// distribution queries, and the answer of one distribution query.
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloProcesso : public TVelmoraModelo {
 public:
  std::string id, descricao;
  // Starts as the XML-download kind; when reading, the ordinal that Enum gets back replaces it.
  TDFProcessoTipo tipo = TDFProcessoTipo::ptDownloadXML;
  TDFProcessoSituacao situacao = TDFProcessoSituacao::psEmAberto;
  base::TDateTime dataSolicitacao = 0, dataInicio = 0, dataFim = 0, dataStatus = 0;
  std::string emailNotificacao, hook, mensagem;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("id", id);
    m.Text("descricao", descricao);
    m.Enum("tipo", tipo);
    m.Enum("situacao", situacao);
    m.DateTime("dataSolicitacao", dataSolicitacao);
    m.DateTime("dataInicio", dataInicio);
    m.DateTime("dataFim", dataFim);
    m.DateTime("dataStatus", dataStatus);
    m.Text("emailNotificacao", emailNotificacao);
    m.Text("hook", hook);
    m.Text("mensagem", mensagem);
  }
};

class TVelmoraModeloControleConsultaDistribuicaoDFe : public TVelmoraModelo {
 public:
  // NSU counters are doubles mapped with Float, not Integer, so a counter beyond int's range still
  // keeps its exact value up to 2^53.
  double ultimoNSUConsultado = 0, ultimoNSURetornado = 0, ultimoNSUDisponivel = 0;
  base::TDateTime dataUltimaConsulta = 0;
  std::string retornoUltimaConsulta;
  bool ultimaConsultaErro = false;

  void Map(TVelmoraJsonMapper& m) override {
    m.Float("ultimoNSUConsultado", ultimoNSUConsultado);
    m.Float("ultimoNSURetornado", ultimoNSURetornado);
    m.Float("ultimoNSUDisponivel", ultimoNSUDisponivel);
    m.DateTime("dataUltimaConsulta", dataUltimaConsulta);
    m.Text("retornoUltimaConsulta", retornoUltimaConsulta);
    m.Boolean("ultimaConsultaErro", ultimaConsultaErro);
  }
};

class TVelmoraModeloHistoricoDistribuicao : public TVelmoraModelo {
 public:
  std::string id;
  // Defaults to the last-NSU kind of query until set or read.
  TDFTipoConsultaDistribuicao tipo = TDFTipoConsultaDistribuicao::tcdUltimoNSU;
  base::TDateTime data = 0;
  std::string valorConsultado;
  int status = 0;
  std::string motivo;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("id", id);
    m.Enum("tipo", tipo);
    m.DateTime("data", data);
    m.Text("valorConsultado", valorConsultado);
    m.Integer("status", status);
    m.Text("motivo", motivo);
  }
};

class TVelmoraModeloRetornoConsultaDistribuicao : public TVelmoraModelo {
 public:
  int status = 0;
  std::string motivo;
  int quantidadeDocumentos = 0;
  base::TDateTime dataResposta = 0;
  // Both are doubles mapped with Float, like the NSU counters of
  // TVelmoraModeloControleConsultaDistribuicaoDFe.
  double ultimoNSU = 0, maximoNSU = 0;

  void Map(TVelmoraJsonMapper& m) override {
    m.Integer("status", status);
    m.Text("motivo", motivo);
    m.Integer("quantidadeDocumentos", quantidadeDocumentos);
    m.DateTime("dataResposta", dataResposta);
    m.Float("ultimoNSU", ultimoNSU);
    m.Float("maximoNSU", maximoNSU);
  }
};
