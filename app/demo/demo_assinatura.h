#pragma once
// Signs a demo company's notes with its demo certificate and fills their QR code
// and consultation address, through the NF-e component as the emitter would.
#include <memory>
#include <string>

#include "base/currency.h"
#include "base/datetime.h"

class TDUDeNFe;

namespace app::demo {

struct CscDemo {
  std::string id;
  std::string codigo;
};

class AssinadorDemo {
 public:
  // `pfx` empty: nothing is signed, and each note keeps the signature block of the
  // real note the template was made from, which verifies nothing (only for callers
  // that never read the XML, such as a benchmark of the ERP comparison, where signing
  // a hundred thousand notes would take minutes).
  AssinadorDemo(const std::string& pfx, const std::string& senha, CscDemo homologacao, CscDemo producao);
  ~AssinadorDemo();
  AssinadorDemo(const AssinadorDemo&) = delete;
  AssinadorDemo& operator=(const AssinadorDemo&) = delete;

  struct NFeAssinada {
    std::string xml;     // the NFe element, signed, with its supplementary group
    std::string digest;  // the DigestValue that the protocol repeats
  };
  // Signs the NFe element `nfe` (no declaration); where it holds the markers
  // {QRCODE} and {URLCHAVE}, they become the note's QR code and consultation address.
  NFeAssinada Assinar(const std::string& nfe, int c_uf, bool producao, const std::string& chave,
                      base::TDateTime emissao, base::Currency valor);

 private:
  std::unique_ptr<TDUDeNFe> FComponente;
  bool FAssinar = false;
  CscDemo FHomologacao;
  CscDemo FProducao;
};

}  // namespace app::demo
