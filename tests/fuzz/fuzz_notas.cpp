// fuzz-seeds: tests/data/samples/*.xml
// fuzz-dict: xml.dict
// The note list of the NF-e component on a text read from outside: the split into NFe,
// nfeProc and procNFe documents and the reading of each, then the file name each note
// would be saved under, which must stay in the folder it is given. A text the rule of
// whose note a document is reads as one note's gives that note, or none, never
// another or a second one: what the tasks check is what the component sends.
#include <filesystem>
#include <memory>

#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "base/text.h"
#include "fuzz.h"
#include "nfe/proc/nota_do_documento.h"

namespace {

TDUDeNFe& Componente() {
  static const std::unique_ptr<TDUDeNFe> nfe = [] {
    auto c = std::make_unique<TDUDeNFe>();
    c->Configuracoes().Arquivos().SetSalvar(false);
    return c;
  }();
  return *nfe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TNotasFiscais& notas = Componente().NotasFiscais();
  notas.Clear();
  const std::string texto(fuzz::Text(data, size));
  fuzz::Quietly([&] { notas.LoadFromString(texto); });
  const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(texto);
  if (lida.Leitura == pcnProcNFe::TNotaDoDocumento::TLeitura::Nota && lida.Chave.size() == 44 &&
      base::IsAllDigits(lida.Chave)) {
    FUZZ_CHECK(notas.Count() <= 1);
    FUZZ_CHECK(notas.Count() == 0 || notas.Items(0).NumID() == lida.Chave);
  }
  for (int i = 0; i < notas.Count(); ++i) {
    fuzz::Quietly([&] {
      const std::filesystem::path nome = notas.Items(i).CalcularNomeArquivoCompleto("", "/pasta");
      if (nome.parent_path() != "/pasta") fuzz::Broken("note file outside its folder", __FILE__, __LINE__);
    });
  }
  return 0;
}
