// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/nota_do_documento/*
// fuzz-dict: xml.dict
// The note list of the NF-e component on a text read from outside: the split into NFe,
// nfeProc and procNFe documents and the reading of each, then the file name each note
// would be saved under, which must stay in the folder it is given. A text the rule of
// whose note a document is reads as one note's, key K, gives exactly that note: one
// note of key K, or, when the note's content cannot be read (a code no conversion
// lists), an error that says so and no note at all; never another note, a second one
// or one without its key: what the tasks check is what the component sends. A text
// the list cannot read leaves no note behind.
#include <filesystem>
#include <memory>

#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "dfe/texto_xml.h"
#include "base/text.h"
#include "fuzz.h"
#include "nfe/leitura/no_xml.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_parse.h"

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
  std::string erro;
  const bool lido = fuzz::Quietly([&] {
    try {
      notas.LoadFromString(texto);
    } catch (const base::Exception& e) {
      erro = e.what();
      throw;
    }
  });
  if (!lido) FUZZ_CHECK(notas.Count() == 0);
  const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(texto);
  if (lida.Leitura == pcnProcNFe::TNotaDoDocumento::TLeitura::Nota && lida.Chave.size() == 44 &&
      base::IsAllDigits(lida.Chave)) {
    if (lido) {
      FUZZ_CHECK(notas.Count() == 1);
      FUZZ_CHECK(notas.Items(0).NumID() == lida.Chave);
    } else {
      // The text itself read as the rule read it, and the reader finds there the note
      // and its key: only what the note holds failed (a code no conversion lists, a
      // date that is none), its protocol's or its own.
      FUZZ_CHECK(erro.starts_with("O XML da nota não pôde ser lido: "));
      const std::string lista = DUDeTextoXML::SemDeclaracao(DUDeTextoXML::ParaUTF8(texto));
      const pcnProcNFe::TNotasDoTexto cortes = pcnProcNFe::NotasDoTexto(lista);
      FUZZ_CHECK(cortes.Erro.empty() && cortes.Trechos.size() == 1);
      const pcnProcNFe::TNotasDoTexto::TTrecho& corte = cortes.Trechos.front();
      const std::string nota = lista.substr(corte.Inicio, corte.Fim - corte.Inicio);
      xmlDocPtr arvore = nullptr;
      FUZZ_CHECK(fuzz::Quietly([&] { arvore = nfe_xml::ParseMemory(nota); }));
      const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(arvore, xmlFreeDoc);
      xmlNodePtr documento = xmlDocGetRootElement(doc.get());
      if (nfe_leitura::NomeLocal(documento, "nfeProc") || nfe_leitura::NomeLocal(documento, "procNFe"))
        documento = nfe_leitura::FilhoQualquerPrefixo(documento, "NFe");
      const xmlNodePtr inf = nfe_leitura::Filho(documento, "infNFe");
      std::string id;
      FUZZ_CHECK(inf && nfe_leitura::Atributo(inf, "Id", id) && id == "NFe" + lida.Chave);
    }
  }
  for (int i = 0; i < notas.Count(); ++i) {
    fuzz::Quietly([&] {
      const std::filesystem::path nome = notas.Items(i).CalcularNomeArquivoCompleto("", "/pasta");
      if (nome.parent_path() != "/pasta") fuzz::Broken("note file outside its folder", __FILE__, __LINE__);
    });
  }
  return 0;
}
