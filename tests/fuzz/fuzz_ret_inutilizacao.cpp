// fuzz-seeds: tests/fuzz/seeds/inutilizacao/* tests/data/dfe_ssl/inutilizacao.xml
// fuzz-dict: xml.dict
// The invalidation: the answer retInutNFe, the read-back of a stored inutNFe or
// ProcInutNFe, and the ProcInutNFe the product stores, the request as sent wrapped
// with the answer. Readers never raise; a request written from what was read back
// reads back and, its year in this century, is written the same; an answer that
// reads alone reads the same from inside its ProcInutNFe.
#include "dfe/messages/leitura.h"
#include "dfe/messages/requisicoes.h"
#include "dfe/messages/respostas.h"
#include "fuzz.h"
#include "nfe/xml/xml_document.h"

namespace {

// A request as the service sends it, with a signature of the right shape.
const std::string& Pedido() {
  static const std::string pedido = [] {
    TinutNFe inut;
    inut.tpAmb = TDUDeTipoAmbiente::taHomologacao;
    inut.cUF = 35;
    inut.ano = 2024;
    inut.CNPJ = "12345678000195";
    inut.modelo = 65;
    inut.serie = 1;
    inut.nNFIni = 10;
    inut.nNFFin = 12;
    inut.xJust = "Numeracao pulada por falha no sistema";
    inut.Versao = "4.00";
    inut.GerarXML();
    inut.signature.URI = "#" + inut.ID();
    inut.signature.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
    inut.signature.SignatureValue = "U2lnbmF0dXJlVmFsdWU=";
    inut.signature.X509Certificate = "Q2VydGlmaWNhZG8=";
    return inut.GerarXML();
  }();
  return pedido;
}

std::string EscritoDeNovo(const std::string& xml) {
  TinutNFe lido;
  FUZZ_CHECK(lido.LerXMLFromString(xml));
  lido.Versao = "4.00";
  return lido.GerarXML();
}

void MesmaResposta(const TRetInutNFe& a, const TRetInutNFe& b, const std::string& xJustPedido) {
  FUZZ_CHECK(a.Id == b.Id);
  FUZZ_CHECK(a.tpAmb == b.tpAmb);
  FUZZ_CHECK(a.verAplic == b.verAplic);
  FUZZ_CHECK(a.cStat == b.cStat);
  FUZZ_CHECK(a.xMotivo == b.xMotivo);
  FUZZ_CHECK(a.cUF == b.cUF);
  FUZZ_CHECK(a.ano == b.ano);
  FUZZ_CHECK(a.CNPJ == b.CNPJ);
  FUZZ_CHECK(a.Modelo == b.Modelo);
  FUZZ_CHECK(a.Serie == b.Serie);
  FUZZ_CHECK(a.nNFIni == b.nNFIni);
  FUZZ_CHECK(a.nNFFin == b.nNFFin);
  FUZZ_CHECK(a.dhRecbto == b.dhRecbto);
  FUZZ_CHECK(a.nProt == b.nProt);
  // An answer without a justification takes the request's.
  FUZZ_CHECK(b.xJust == (a.xJust.empty() ? xJustPedido : a.xJust));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(fuzz::Text(data, size));

  TRetInutNFe resposta;
  resposta.XmlRetorno = texto;
  const bool lida = resposta.LerXml();

  TinutNFe lido;
  if (lido.LerXMLFromString(texto)) {
    // Only a year of this century is turned into two digits for good; another one
    // moves at every write.
    const bool anoDoSeculo = lido.ano < 100 || (lido.ano > 2000 && lido.ano < 2100);
    lido.Versao = "4.00";
    const std::string escrito = lido.GerarXML();
    const std::string segundo = EscritoDeNovo(escrito);
    if (anoDoSeculo) FUZZ_CHECK(segundo == escrito);
  }

  if (!lida) return 0;
  TDUDeXmlDocument documento;
  DFeLeitura::Carregar(documento, texto);
  if (documento.Root()->LocalName() != "retInutNFe") return 0;
  DFeLeitura::TPartesGuardadas partes(texto.size());
  const std::string proc =
      DFeRespostas::GerarProcInutNFe("4.00", Pedido(), DFeLeitura::TextoElemento(documento.Root(), partes));
  TinutNFe guardado;
  FUZZ_CHECK(guardado.LerXMLFromString(proc));
  FUZZ_CHECK(guardado.Versao == "4.00");
  MesmaResposta(resposta, guardado.RetInutNFe, "Numeracao pulada por falha no sistema");
  return 0;
}
