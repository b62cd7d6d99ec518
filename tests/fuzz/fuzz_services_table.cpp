// fuzz-seeds: resources/DUDeNFeServicos.ini tests/fuzz/seeds/servicos/*
// fuzz-dict: servicos.dict
// The services table as a file in the program's folder may give it: the INI text
// loaded, written back and loaded again the same; sections and keys found whatever
// their ASCII case; and the look-up of a service through the sections' delegations
// gives an address or a clear error, never a hang. What is looked up comes from the
// table's own sections and keys, as the bytes decide.
#include <array>

#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/ini.h"
#include "fuzz.h"

namespace {

constexpr std::array<double, 6> kVersoes = {0, 1.00, 2.00, 3.10, 4.00, 4.01};
constexpr std::array<const char*, 4> kServicos = {"NfeAutorizacao", "NfeStatusServico", "URL-QRCode",
                                                  "NFeDistribuicaoDFe"};

// A name with its ASCII letters' case swapped.
std::string OutraCaixa(std::string nome) {
  for (char& c : nome) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return nome;
}

// "NfeAutorizacao_4.00" names the service NfeAutorizacao.
std::string Servico(const std::string& chave) { return chave.substr(0, chave.rfind('_')); }

TDUDeDFe& Componente() {
  static TDUDeDFe* dfe = new TDUDeDFe();  // the process's for its lifetime
  return *dfe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view texto = fuzz::Text(data, size);
  TDUDeIni ini;
  ini.CarregarTexto(texto);

  const std::string escrito = ini.Texto();
  TDUDeIni relido;
  relido.CarregarTexto(escrito);
  FUZZ_CHECK(relido.Texto() == escrito);

  const std::vector<std::string> secoes = ini.Secoes();
  for (std::size_t i = 0; i < secoes.size() && i < 8; ++i) {
    FUZZ_CHECK(ini.SecaoExiste(OutraCaixa(secoes[i])));
    const std::vector<std::string> chaves = ini.Chaves(secoes[i]);
    for (std::size_t k = 0; k < chaves.size() && k < 8; ++k)
      FUZZ_CHECK(ini.LerTexto(OutraCaixa(secoes[i]), OutraCaixa(chaves[k]), "\n") ==
                 ini.LerTexto(secoes[i], chaves[k]));
  }

  TDUDeDFe& dfe = Componente();
  dfe.Configuracoes().WebServices().SetParams(LinhasDeTexto(texto));
  dfe.CarregarTabelaServicos(false);
  std::uint32_t sorteio = fuzz::Semente(texto);
  for (int vez = 0; vez < 4 && !secoes.empty(); ++vez, sorteio = sorteio * 2654435761u + 1) {
    // A section named Model_UF_Environment and a service of its keys, or a usual one.
    const std::vector<std::string> partes = base::Split(secoes[sorteio % secoes.size()], '_');
    if (partes.size() != 3) continue;
    const std::vector<std::string> chaves = ini.Chaves(secoes[sorteio % secoes.size()]);
    const std::string servico = !chaves.empty() && (sorteio >> 8) % 2
                                    ? Servico(chaves[(sorteio >> 9) % chaves.size()])
                                    : kServicos[(sorteio >> 9) % kServicos.size()];
    const double pedida = kVersoes[(sorteio >> 16) % kVersoes.size()];
    const auto ambiente = partes[2] == "H" ? TDUDeTipoAmbiente::taHomologacao : TDUDeTipoAmbiente::taProducao;
    double versao = pedida;
    std::string url, wsdl, soapAction;
    const bool achado = fuzz::Quietly(
        [&] { dfe.LerServicoDeParams(partes[0], partes[1], ambiente, servico, versao, url, wsdl, soapAction); });
    if (achado) FUZZ_CHECK(!url.empty());
    versao = pedida;
    dfe.LerServicoChaveDeParams(secoes[sorteio % secoes.size()], servico, versao, url);
  }
  return 0;
}
