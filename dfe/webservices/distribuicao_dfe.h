#pragma once
// TDistribuicaoDFe: the national DF-e distribution (distDFeInt) by last NSU, by one NSU
// or by one access key; every document of the answer gets a file name and folder, and
// is saved when saving is on.
//
// True for 137 and 138 when every document of the page could be read. A page with a
// document that could not be read is no success: the caller would store its ultNSU and
// never see that document again. Msg then names each one by NSU, and the items of
// retDistDFeInt say why (Erro); the documents that were read are named and saved.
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
};
