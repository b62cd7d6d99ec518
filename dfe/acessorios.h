#pragma once
// The components a DF-e component can hand work to: a mail sender and a fiscal
// integrator (the document printer is the NF-e component's). This program attaches
// none of them; an operation that needs one that is absent fails with its
// "não associado" message. They are held weakly: a component that is destroyed reads
// as absent, as when it had been removed.
#include <istream>
#include <string>
#include <vector>

class IDUDeMail {
 public:
  virtual ~IDUDeMail() = default;
  // Forgets the last message: recipients, subject, bodies and attachments.
  virtual void Limpar() = 0;
  virtual void AdicionarDestinatario(const std::string& endereco) = 0;
  virtual void AdicionarCopia(const std::string& endereco) = 0;
  virtual void AdicionarCopiaOculta(const std::string& endereco) = 0;
  virtual void AdicionarResponderPara(const std::string& endereco) = 0;
  virtual void SetAssunto(const std::string& assunto) = 0;
  virtual void SetCorpo(const std::string& corpo) = 0;
  // The plain-text alternative of the body.
  virtual void SetCorpoAlternativo(const std::string& corpo) = 0;
  virtual void LimparAnexos() = 0;
  virtual void AdicionarAnexo(std::istream& conteudo, const std::string& nome) = 0;
  virtual void AdicionarAnexoArquivo(const std::string& arquivo) = 0;
  virtual void Enviar() = 0;
};

// The fiscal integrator the SOAP services can hand a request to instead of sending it.
class IDUDeIntegrador {
 public:
  virtual ~IDUDeIntegrador() = default;
  // Forgets the parameters of the last request.
  virtual void Limpar() = 0;
  virtual void SetNomeComponente(const std::string& nome) = 0;
  virtual void SetParametro(const std::string& nome, const std::string& valor) = 0;
  virtual void SetMetodo(const std::string& metodo, bool homologacao) = 0;
  // Sends and returns the answer's entries.
  virtual std::vector<std::string> Enviar(bool aguardarResposta) = 0;
};
