#pragma once
// The components a DF-e component can hand work to: a mail sender, a fiscal
// integrator and, for the NF-e component, a document printer. This program attaches
// none of them; an operation that needs one that is absent fails with its
// "não associado" message. They are held weakly: a component that is destroyed reads
// as absent, as when it had been removed.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "nfe/conversao/conversao_dfe.h"

class TDUDeNFe;
struct TNFe;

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

// The document printer of the NF-e component (DANFE, DANFC-e, event and invalidation
// reports). A note given as nullptr means every note of the component's list.
class IDUDeDANFE {
 public:
  virtual ~IDUDeDANFE() = default;
  // The component it serves; nullptr when it is detached.
  virtual void SetDUDeNFe(TDUDeNFe* componente) = 0;
  // The print type new notes take (Ide.tpImp).
  virtual TDUDeTipoImpressao TipoDANFE() const = 0;
  // The report's class name: "TDUDeNFeDANFCEFR" and "TDUDeNFeDANFEFR" number the notes
  // from 1, every other report from 0 (SetIndiceNota).
  virtual std::string NomeClasse() const = 0;
  virtual void SetIndiceNota(int indice) = 0;
  // The PDF file the last PDF operation wrote.
  virtual std::string ArquivoPDF() const = 0;

  virtual void ImprimirDANFE(const TNFe* nfe) = 0;
  virtual void ImprimirDANFECancelado(const TNFe* nfe) = 0;
  virtual void ImprimirDANFEResumido(const TNFe* nfe) = 0;
  virtual void ImprimirDANFEPDF(const TNFe* nfe) = 0;
  virtual void ImprimirDANFEPDF(std::ostream& saida, const TNFe* nfe) = 0;
  virtual void ImprimirDANFEResumidoPDF(const TNFe* nfe) = 0;
  virtual void ImprimirDANFEResumidoPDF(std::ostream& saida, const TNFe* nfe) = 0;
  virtual void ImprimirEVENTO(const TNFe* nfe) = 0;
  virtual void ImprimirEVENTOPDF(const TNFe* nfe) = 0;
  virtual void ImprimirINUTILIZACAO(const TNFe* nfe) = 0;
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* nfe) = 0;
};
