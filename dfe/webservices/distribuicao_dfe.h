#pragma once
// TDistribuicaoDFe: the national DF-e distribution (distDFeInt) by last NSU, by one NSU
// or by one access key; every document of the answer gets a file name and folder, and
// is saved when saving is on.
//
// True for 137 and 138. A document that could not be read does not hold the page
// back: SEFAZ sends the same page again to the same query, so refusing it would stop
// the distribution there for good. Its item in retDistDFeInt keeps its NSU and says
// why (Erro), for the caller to report; the documents that were read are named and
// saved.
//
// The answer must be the query's: a page by last NSU must not go back before the NSU
// asked for, and a query by key must bring only that key's documents. Either is
// refused (EDUDeNFeException naming what disagreed) before any file is written, so
// no caller stores an NSU that is not the one it asked about.
#include <memory>
#include <string>
#include <vector>

#include "dfe/messages/distribuicao.h"
#include "dfe/webservices/nfe_webservice.h"

class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TDUDeDFe* Dono);
  ~TDistribuicaoDFe() override;

  // The query inputs survive it.
  void Clear() override;
  std::string ClassName() const override { return "TDistribuicaoDFe"; }

  int cUFAutor() const { return FcUFAutor; }
  void SetcUFAutor(int valor) { FcUFAutor = valor; }
  const std::string& CNPJCPF() const { return FCNPJCPF; }
  void SetCNPJCPF(const std::string& valor) { FCNPJCPF = valor; }
  const std::string& ultNSU() const { return FultNSU; }
  void SetultNSU(const std::string& valor) { FultNSU = valor; }
  const std::string& NSU() const { return FNSU; }
  void SetNSU(const std::string& valor) { FNSU = valor; }
  const std::string& chNFe() const { return FchNFe; }
  void SetchNFe(const std::string& valor) { FchNFe = valor; }

  const std::string& NomeArq() const { return FNomeArq; }
  const std::vector<std::string>& ListaArqs() const { return FListaArqs; }
  const TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string MensagemDeErro(const std::exception& E) override;

  int FcUFAutor = 0;
  std::string FCNPJCPF, FultNSU, FNSU, FchNFe;
  std::string FNomeArq;
  std::vector<std::string> FListaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;

 private:
  void NomearESalvar(TdocZipCollectionItem& item);
  void ConferirPedido(const TRetDistDFeInt& retorno) const;
};
