#pragma once
// TDistribuicaoDFe: the national DF-e distribution (distDFeInt) by last NSU, by one NSU
// or by one access key; every document of the answer gets a file name and folder.
//
// next: the exchange steps (address, action, message, answer, names, folders and files)
// are still to be written; until then Executar stops at
// "DefinirServicoEAction não implementado para: TDistribuicaoDFe".
#include <memory>
#include <string>
#include <vector>

#include "dfe/messages/distribuicao.h"
#include "dfe/webservices/nfe_webservice.h"

class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TDUDeDFe* AOwner);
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
  int FcUFAutor = 0;
  std::string FCNPJCPF, FultNSU, FNSU, FchNFe;
  std::string FNomeArq;
  std::vector<std::string> FListaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};
