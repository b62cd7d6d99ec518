#pragma once
// The NFC-e component of the samples (Bahia, homologation, the samples' certificate)
// against the fake SEFAZ of the tests: its services table, trusting its authority,
// presenting the shop's certificate over TLS. Notes are the sample NFC-e under other
// numbers, so each gets a key of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe/nota_fiscal.h"
#include "support/esquema.h"
#include "support/fake_sefaz.h"
#include "support/pki.h"
#include "tests/dfe/apoio_notas.h"

namespace dfeteste {

class NoFake : public ::testing::Test {
 protected:
  NoFake() {
    TConfiguracoesNFe& conf = t.nfe.Configuracoes();
    conf.WebServices().SetParams(LinhasDeTexto(fake.TabelaServicos()));
    conf.WebServices().SetArquivoCA(t.pasta.Escrever("ac.pem", fake.PemAutoridade()).string());
    // The first schema the fake parses takes a while under the sanitizers.
    conf.WebServices().SetTimeOut(testsrv::kTempoFolgadoMs);
    t.nfe.SetOnGerarLog([this](const std::string& linha, bool&) { log.push_back(linha); });
  }

  TNotasFiscais& Notas() { return t.Notas(); }
  TConfiguracoesNFe& Conf() { return t.nfe.Configuracoes(); }

  // The sample NFC-e under that number (and code), signed by the shop, alone in the
  // list; its key.
  std::string Carregar(int numero) {
    Notas().Clear();
    static const std::string amostra = Amostra("nfce_sem_qrcode.xml");
    EXPECT_TRUE(Notas().LoadFromString(amostra));
    NotaFiscal& nota = Notas().Items(0);
    nota.NFe().Ide.nNF = numero;
    nota.NFe().Ide.cNF = numero;
    nota.Assinar();
    return nota.NumID();
  }

  // The signed NFe element of the loaded note, as SEFAZ would keep it.
  std::string NFeAssinada() {
    const std::string& xml = Notas().Items(0).XMLAssinado();
    return xml.substr(xml.find("<NFe"));
  }

  // Saving on, into the scratch folder.
  void Salvar() {
    Conf().Arquivos().SetSalvar(true);
    Conf().Arquivos().SetSalvarEvento(true);
  }

  // The files under the scratch folder's documents, by name.
  std::vector<std::string> Arquivos() const {
    std::vector<std::string> nomes;
    const std::filesystem::path docs = t.pasta.Caminho() / "Docs";
    if (!std::filesystem::exists(docs)) return nomes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(docs))
      if (e.is_regular_file()) nomes.push_back(e.path().filename().string());
    return nomes;
  }

  // xmlsec1's verdict on every signature of a document whose signed elements carry the
  // Id attribute named.
  testpki::ResultadoComando Xmlsec1(const std::string& xml, const std::string& elemento) {
    return testpki::Executar("xmlsec1", {"--verify", "--insecure", "--id-attr:Id", elemento,
                                         t.pasta.Escrever("xmlsec1.xml", xml).string()});
  }

  fakesefaz::FakeSefaz fake{fakesefaz::Opcoes{.uf = "BA"}};
  NFCeDeTeste t;
  std::vector<std::string> log;
};

}  // namespace dfeteste
