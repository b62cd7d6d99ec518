/*
 * Signs a note's NFe element, either through the NF-e component's SSL layer or, with no
 * certificate, by pasting in a template signature. It then takes the digest from the result and,
 * when the note carries the markers, builds its QR code and consultation address with the CSC of
 * the chosen environment. The component is configured once in the constructor and reused for every
 * note.
 */
#include "app/demo/demo_assinatura.h"

#include "app/demo/demo_templates.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "dfe/componente_nfe.h"
#include "dfe_ssl/dfe_ssl.h"

namespace app::demo {
namespace {

// Returns the text between the first <tag> and the next </tag>; a missing tag throws. For example,
// "<DigestValue>abc</DigestValue>" gives "abc".
std::string Entre(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const auto inicio = xml.find(abre);
  const auto fim = inicio == std::string::npos ? inicio : xml.find("</" + tag + ">", inicio);
  if (fim == std::string::npos) throw base::Exception("Nota de demonstração sem " + tag);
  return xml.substr(inicio + abre.size(), fim - inicio - abre.size());
}

}  // namespace

AssinadorDemo::AssinadorDemo(const std::string& pfx, const std::string& senha, CscDemo homologacao,
                             CscDemo producao)
    : FComponente(std::make_unique<TDUDeNFe>()),
      FAssinar(!pfx.empty()),
      FHomologacao(std::move(homologacao)),
      FProducao(std::move(producao)) {
  // The component is set for OpenSSL and the NFC-e model and writes no files; it receives the
  // certificate only when one was given.
  auto& conf = FComponente->Configuracoes();
  conf.Geral().SetSSLLib(libOpenSSL);
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.Arquivos().SetSalvar(false);
  if (FAssinar) {
    conf.Certificados().SetDadosPFX(pfx);
    conf.Certificados().SetSenha(senha);
  }
}

AssinadorDemo::~AssinadorDemo() = default;

AssinadorDemo::NFeAssinada AssinadorDemo::Assinar(const std::string& nfe, int c_uf, bool producao,
                                                  const std::string& chave, base::TDateTime emissao,
                                                  base::Currency valor) {
  NFeAssinada r;
  if (FAssinar) {
    r.xml = FComponente->SSL().Assinar(nfe, "NFe", "infNFe");
  } else {
    r.xml = nfe;
    // Inserts the template signature, with the note's key in place of {CHAVE}, before the last
    // </NFe>, which the input must contain.
    r.xml.insert(r.xml.rfind("</NFe>"), base::ReplaceAll(kAssinaturaModelo, "{CHAVE}", chave));
  }
  r.digest = Entre(r.xml, "DigestValue");
  // A note without {QRCODE} is returned as it is, leaving any {URLCHAVE} untouched.
  if (r.xml.find("{QRCODE}") == std::string::npos) return r;

  // The supplementary group lies outside what the signature covers: the QR code,
  // which repeats the digest of an offline note, is filled in after signing.
  auto& geral = FComponente->Configuracoes().Geral();
  // The CSC id and code are set on the shared configuration for each note, because one instance
  // serves both environments.
  const CscDemo& csc = producao ? FProducao : FHomologacao;
  geral.SetIdCSC(csc.id);
  geral.SetCSC(csc.codigo);
  const auto ambiente = producao ? TDUDeTipoAmbiente::taProducao : TDUDeTipoAmbiente::taHomologacao;
  const std::string qrcode =
      FComponente->GetURLQRCode(c_uf, ambiente, chave, "", emissao, valor, base::Currency(), r.digest, 4.00);
  // XmlEncode escapes characters such as '&' in the URLs so the XML stays well formed.
  r.xml = base::ReplaceAll(r.xml, "{QRCODE}", base::XmlEncode(qrcode));
  r.xml = base::ReplaceAll(r.xml, "{URLCHAVE}", base::XmlEncode(FComponente->GetURLConsultaNFCe(c_uf, ambiente, 4.00)));
  return r;
}

}  // namespace app::demo
