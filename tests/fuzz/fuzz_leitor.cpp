// fuzz-seeds: tests/data/samples/*.xml tests/fuzz/seeds/protocolo/*
// fuzz-dict: xml.dict
// The substring reader and the protocol record: groups by level and item, every
// field type, attributes; the text as the protocol that SEFAZ returned, and as a
// receipt answer and a situation answer read from files.
#include <array>

#include "fuzz.h"
#include "nfe/gerador/leitor.h"
#include "nfe/proc/proc_nfe.h"

namespace {

constexpr int kTipos = 26;
constexpr std::array<const char*, 8> kGrupos = {"protNFe", "infProt", "NFe", "infNFe", "det", "retConsReciNFe", "a", "x:y"};
constexpr std::array<const char*, 8> kCampos = {"chNFe", "nProt", "cStat", "dhRecbto", "vProd", "CNPJ", "qCom", "x"};

// A small signed note: the record's own work, not a large sample, is what is fuzzed.
const std::string kNota =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35180834128745000152550010000476861118934859\" "
    "versao=\"4.00\"><ide><cUF>35</cUF></ide></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
    "<SignedInfo/></Signature></NFe>";

const std::filesystem::path& ArquivoNota() {
  static const std::filesystem::path arquivo = [] {
    const auto p = fuzz::TempDir() / "nota.xml";
    fuzz::WriteFile(p, kNota);
    return p;
  }();
  return arquivo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t escolha = in.Byte();
  std::array<std::uint8_t, 12> campos{};
  for (auto& c : campos) c = in.Byte();
  const std::string texto(in.Rest());

  TLeitor l;
  l.FloatIsIntString = escolha & 1;
  l.Arquivo = texto;
  for (int item = 1; item <= 3; ++item) {
    const char* g1 = kGrupos[(escolha + item) % kGrupos.size()];
    if (l.rExtrai(1, g1, "", item).empty()) continue;
    l.GroupStore();
    l.rExtrai(2, kGrupos[(escolha / 8 + item) % kGrupos.size()]);
    for (std::size_t i = 0; i + 1 < campos.size(); i += 2) {
      const auto tipo = static_cast<TDUDeTipoCampo>(campos[i] % kTipos);
      const char* campo = kCampos[campos[i + 1] % kCampos.size()];
      fuzz::Quietly([&] { (void)l.rCampo(tipo, campo, campos[i + 1] & 0x80 ? "det" : ""); });
    }
    (void)l.rAtributo("Id");
    (void)l.rAtributo("versao", "<infProt");
    (void)l.rCampoCNPJCPF();
    l.GroupRestore();
  }

  // The protocol as given to the record.
  TProcNFe p;
  p.XML_NFe = kNota;
  p.XML_prot = texto;
  p.Versao = "4.00";
  (void)p.GerarXML();

  // The text as an answer file, now and then: files are slow.
  if (escolha & 4) {
    const auto arquivo = fuzz::TempDir() / "resposta.xml";
    fuzz::WriteFile(arquivo, texto);
    TProcNFe r;
    r.PathNFe = ArquivoNota().string();
    if (escolha & 2) {
      r.PathRetConsSitNFe = arquivo.string();
    } else {
      r.PathRetConsReciNFe = arquivo.string();
    }
    r.Versao = "4.00";
    fuzz::Quietly([&] { (void)r.GerarXML(); });
  }
  return 0;
}
