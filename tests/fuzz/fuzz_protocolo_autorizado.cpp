// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/protocolo_autorizado/*
// fuzz-dict: xml.dict
// The readings of stored and answered XML from the ERP, the database, SEFAZ and the
// range files: a note's protocol, its signature's digest, an invalidation answer, a
// text that reads "<signature" outside any signature (whose note a text is has a
// target of its own, fuzz_nota_do_documento), the record of a note's file that waits
// to be written, the record of a note a service failed alone.
// Any text gives an answer, and only what the text holds is found: a text that only
// reads "<signature" holds the word and is one the note list takes for unsigned. What
// the text holds is what its characters say, read as the program reads stored XML
// (by its byte-order mark, else UTF-8, else its declaration): a note in UTF-16 holds
// its DigestValue though its bytes do not spell it. A text the program cannot read
// as characters says nothing here.
#include <optional>
#include <string>

#include "app/services/emissor/emissor_dude.h"
#include "app/services/tarefa.h"
#include "app/services/transmitir_contingencia.h"
#include "base/text.h"
#include "base/text_file.h"
#include "dfe/texto_xml.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml = fuzz::Text(data, size);
  std::string texto;
  const bool legivel = fuzz::Quietly([&] { texto = base::XmlBytesToUtf8(xml); });
  const auto contem = [&](std::string_view nome) { return !legivel || texto.find(nome) != std::string::npos; };
  bool autorizado = false;
  FUZZ_CHECK(fuzz::Quietly([&] { autorizado = app::ProtocoloAutorizado(xml); }));
  FUZZ_CHECK(!autorizado || contem("protNFe"));
  std::string digest;
  FUZZ_CHECK(fuzz::Quietly([&] { digest = app::DigestValueNFe(xml); }));
  FUZZ_CHECK(digest.empty() || contem("DigestValue"));
  app::TOstrelRespostaInutilizacao inutilizacao;
  FUZZ_CHECK(fuzz::Quietly([&] { inutilizacao = app::LerRespostaInutilizacao(xml); }));
  FUZZ_CHECK(inutilizacao.Status < 0 || contem("retInutNFe"));
  bool so_no_texto = false;
  FUZZ_CHECK(fuzz::Quietly([&] { so_no_texto = app::AssinaturaSoNoTexto(xml); }));
  FUZZ_CHECK(!so_no_texto || base::LowerCase(xml).find("<signature") != std::string::npos);
  FUZZ_CHECK(!so_no_texto || !DUDeTextoXML::Assinado(xml));
  // Read under the key its own text names, a record names a note of 44 digits and a
  // file of that folder, and reads back the same once written again.
  const std::string registro(xml);
  const std::size_t chave = registro.find("chave=\"");
  const std::string marca =
      app::ChaveArquivoPendente(chave == std::string::npos ? std::string() : registro.substr(chave + 7, 44));
  std::optional<app::TArquivoPendente> pendente;
  FUZZ_CHECK(fuzz::Quietly([&] { pendente = app::LerArquivoPendente(marca, registro); }));
  if (pendente) {
    FUZZ_CHECK(pendente->chave.size() == 44 && base::IsAllDigits(pendente->chave));
    FUZZ_CHECK(pendente->nome.find('/') == std::string::npos && pendente->nome.front() != '.');
    const auto lido = app::LerArquivoPendente(marca, app::RegistroArquivoPendente(*pendente));
    FUZZ_CHECK(lido && lido->chave == pendente->chave && lido->nome == pendente->nome);
  }
  // The record of a note that failed names a note of 44 digits, under its own key, and
  // a run within the bound, and reads back the same once written again.
  const std::string marca_falha =
      app::ChaveNotaQueFalhou(chave == std::string::npos ? std::string() : registro.substr(chave + 7, 44));
  std::optional<app::TNotaQueFalhou> falhou;
  FUZZ_CHECK(fuzz::Quietly([&] { falhou = app::LerNotaQueFalhou(marca_falha, registro); }));
  if (falhou) {
    FUZZ_CHECK(falhou->chave.size() == 44 && base::IsAllDigits(falhou->chave));
    FUZZ_CHECK(app::ChaveNotaQueFalhou(falhou->chave) == marca_falha);
    FUZZ_CHECK(falhou->execucao >= 1 && falhou->execucao <= app::kMaiorExecucao);
    const auto lido = app::LerNotaQueFalhou(marca_falha, app::RegistroNotaQueFalhou(*falhou));
    FUZZ_CHECK(lido && lido->chave == falhou->chave && lido->execucao == falhou->execucao);
  }
  return 0;
}
