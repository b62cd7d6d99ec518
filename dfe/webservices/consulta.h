#pragma once
// TNFeConsulta: the protocol consultation of one access key (consSitNFe), which brings a
// loaded note of that key up to date: its protocol, its XML as an authorised nfeProc,
// and, when saving is on, its file, a file of the note with its events (NFeDFe) and,
// on request, one file per event.
//
// True when the answer says processed (100, 150) or cancelled (101, 135, 151, 155). An
// answer that cannot be read fails as an empty one: a status 0 would read as "SEFAZ
// does not know this note".
#include <memory>
#include <string>

#include "base/datetime.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/nfe_webservice.h"
#include "nfe/proc/proc_nfe.h"

class NotaFiscal;
class TNotasFiscais;

class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TDUDeDFe* Dono, TNotasFiscais& Notas);
  ~TNFeConsulta() override;

  void Clear() override;
  std::string ClassName() const override { return "TNFeConsulta"; }

  const std::string& NFeChave() const { return FNFeChave; }
  // Stores the key without its letter prefix; a key that is not a valid access key
  // raises EDUDeNFeException "Chave \"<value>\" inválida.".
  void SetNFeChave(const std::string& valor);
  bool ExtrairEventos() const { return FExtrairEventos; }
  void SetExtrairEventos(bool valor) { FExtrairEventos = valor; }

  const std::string& Protocolo() const { return FProtocolo; }
  base::TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string& XMotivo() const { return FPCabecalho.xMotivo; }
  const std::string& versao() const { return FPCabecalho.versao; }
  // The environment and the state of the request (the first note's, the key's), then
  // of the answer.
  TDUDeTipoAmbiente TpAmb() const { return FPCabecalho.tpAmb; }
  const std::string& verAplic() const { return FPCabecalho.verAplic; }
  int cStat() const { return FPCabecalho.cStat; }
  int cUF() const { return FPCabecalho.cUF; }
  const std::string& RetNFeDFe() const { return FRetNFeDFe; }
  const TProcNFe& protNFe() const { return *FprotNFe; }
  const TRetCancNFe& retCancNFe() const { return *FretCancNFe; }
  const TRetEventoNFeCollection& procEventoNFe() const { return *FprocEventoNFe; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string PrefixoNomeArquivo() override;
  // The state of the key, not the configured one.
  std::string ElementoUFSoap() override;

  TNotasFiscais& FNotasFiscais;
  std::string FNFeChave;
  bool FExtrairEventos = false;
  std::string FProtocolo;
  base::TDateTime FDhRecbto = 0;
  std::string FRetNFeDFe;
  std::unique_ptr<TProcNFe> FprotNFe;
  std::unique_ptr<TRetCancNFe> FretCancNFe;
  std::unique_ptr<TRetEventoNFeCollection> FprocEventoNFe;

 private:
  // What the checks of the whole answer find in it, a document at a time as it is read.
  struct Conferencia;
  // Raises EDUDeNFeException, before anything of the answer is taken, for an answer
  // from the other environment or about another key, and for an authorisation
  // without nProt or digVal.
  void ConferirResposta(const TRetConsSitNFe& resposta, const Conferencia& conferencia) const;
  void ConferirSoDaChave(const TRetConsSitNFe& resposta, const Conferencia& conferencia) const;
  void AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta);
  // The answer's events, one after the other.
  std::string BlocoDeEventos() const;
  void SalvarEventos();
};
