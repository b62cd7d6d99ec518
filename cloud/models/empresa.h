#pragma once
// Company, address, CSC token, certificate and login-token models.
#include <filesystem>
#include <memory>
#include <string>

#include "cloud/models/modelo.h"

class TVelmoraModeloEndereco : public TVelmoraModelo {
 public:
  std::string logradouro, numero, complemento, bairro, cep, codMunicipioIBGE, nomeCidade, uf, codigoPais, nomePais;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("logradouro", logradouro);
    m.Text("numero", numero);
    m.Text("complemento", complemento);
    m.Text("bairro", bairro);
    m.Text("cep", cep);
    m.Text("codMunicipioIBGE", codMunicipioIBGE);
    m.Text("nomeCidade", nomeCidade);
    m.Text("uf", uf);
    m.Text("codigoPais", codigoPais);
    m.Text("nomePais", nomePais);
  }
  void Assign(const TVelmoraModeloEndereco& source) { *this = source; }
};

class TVelmoraModeloPessoa : public TVelmoraModelo {
 public:
  std::string _id, nome, nomeFantasia, numDocumento, email, dddTelefone, telefone;
  std::string inscricaoMunicipal, inscricaoSuframa;
  TVelmoraModeloEndereco endereco;

  const std::string& inscricaoEstadual() const { return inscricao_estadual_; }
  // Stored without outer blanks, also when read from JSON.
  void inscricaoEstadual(const std::string& value);

  void Map(TVelmoraJsonMapper& m) override;
  void Assign(const TVelmoraModeloPessoa& source);

 protected:
  void AssignPerson(const TVelmoraModeloPessoa& source);  // every member but _id

 private:
  std::string inscricao_estadual_;
};

class TVelmoraModeloCSCToken : public TVelmoraModelo {
 public:
  std::string id, codigo;
  void Map(TVelmoraJsonMapper& m) override {
    m.Text("id", id);
    m.Text("codigo", codigo);
  }
  void Assign(const TVelmoraModeloCSCToken& source) { *this = source; }
};

// The company's own _id stands first and is the only _id on the wire.
class TVelmoraModeloEmpresa : public TVelmoraModeloPessoa {
 public:
  TDFRegime regime = TDFRegime::rRegimeNormal;
  std::string cnae, logotipo;
  TVelmoraModeloCSCToken cscHomologacao, cscProducao;

  void Map(TVelmoraJsonMapper& m) override;
  void Assign(const TVelmoraModeloEmpresa& source);
};

class TVelmoraModeloInfoCertificado : public TVelmoraModelo {
 public:
  std::string password;
  base::TDateTime dataValidade = 0;
  std::string numeroSerie, razaoSocial, cnpj, emissor;
  int diasParaVencimento = 0;
  bool vencido = false;
  std::string certificado;  // the PFX file in Base64

  void Map(TVelmoraJsonMapper& m) override;
};

class TVelmoraModeloCertificadoDigital : public TVelmoraModelo {
 public:
  std::string fileName, password, certificado;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("fileName", fileName);
    m.Text("password", password);
    m.Text("certificado", certificado);
  }
  // certificado := Base64 of the file named by fileName.
  void ToBase64();
  // Writes the decoded certificate for its owner alone (file 0600, folders it creates
  // 0700), through a temporary file renamed over the target.
  void SaveToFile(const std::filesystem::path& file_name) const;
};

class TVelmoraModeloToken : public TVelmoraModelo {
 public:
  std::string token;
  base::TDateTime expirationDate = 0;
  base::TDateTime creationDate = 0;

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("token", token);
    m.DateTime("expirationDate", expirationDate);
    m.DateTime("creationDate", creationDate);
  }
  // True for no token or when the current clock is at or after expirationDate.
  static bool Expired(const TVelmoraModeloToken* token);
  bool Expired() const { return Expired(this); }
};
