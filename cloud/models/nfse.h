#pragma once
// Models of the NFS-e domain: the company's NFS-e parameters, the service-invoice
// receipts and the patch of their situation.
#include <filesystem>
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloNFSeParametrosExtra : public TVelmoraModelo {
 public:
  std::string chave, valor;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("chave", chave);
    m.Text("valor", valor);
  }
};

class TVelmoraModeloNFSeParametros : public TVelmoraModelo {
 public:
  std::string seriePrefeitura, codMunicipio;
  double proximoNumLote = 0;
  std::string _idTipoDCTxTurismo, codItemTxTurismo;
  double valorTxTurismo = 0;
  std::string emailDestPadrao, numDocumentoContador;
  bool usaDataAtual = false, notaSequencial = false, deducao = false, possuiRetencao = false, destacaImpFed = false;
  std::string codItemServico;
  base::OwningList<TVelmoraModeloNFSeParametrosExtra> extras;

  void Map(TVelmoraJsonMapper& m) override;

  // Appends an extra when the key holds more than blanks and no extra has it yet
  // (keys compared trimmed and without regard to case); the key is kept as given.
  void AddExtra(const std::string& chave, const std::string& valor);
  // The logo travels beside the members, never as one of them: the parameters client
  // adds it to the body itself. A missing file changes nothing.
  void SetLogotipo(const std::filesystem::path& file_name);
  const std::string& GetLogotipo() const { return logotipo_; }

 private:
  std::string logotipo_;  // Base64 of the image file
};

class TVelmoraModeloNFSeNotaEletronica : public TVelmoraModelo {
 public:
  std::string _id, RP;
  double numeroRPSVelmora = 0, idConta = 0;
  std::string serieRP, serieRPS;
  TDFSituacaoRP situacaoRP = TDFSituacaoRP::srNormal;
  base::Currency valorTotal;
  std::string nomeDestinatario, numeroDocumentoDestinatario, emailDestinatario, erro;
  base::TDateTime dataErro = 0;
  std::string protocolo, numeroNFSe;
  base::TDateTime dataEmissaoNFSe = 0, dataAutorizacao = 0, dataCancelamento = 0;
  std::string codVerificacao, chaveCancelamento;
  TDFSituacaoNota situacao = TDFSituacaoNota::snEmAberto;

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloNFSeNotaEletronicaPatchSituacao : public TVelmoraModelo {
 public:
  std::string numeroNFSe, serieRP, RP;
  TDFSituacaoNota situacao = TDFSituacaoNota::snEmAberto;
  base::TDateTime dataCancelamento = 0;
  TDFMotivoCancelamento justificativaCancelamento = TDFMotivoCancelamento::mcErroEmissao;
  std::string xml, pdf;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("numeroNFSe", numeroNFSe);
    m.Text("serieRP", serieRP);
    m.Text("RP", RP);
    m.Enum("situacao", situacao);
    m.DateTime("dataCancelamento", dataCancelamento);
    m.Enum("justificativaCancelamento", justificativaCancelamento);
    m.Text("xml", xml);
    m.Text("pdf", pdf);
  }
};
