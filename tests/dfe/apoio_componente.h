#pragma once
// What the component tests share: a services table whose every address is on
// 127.0.0.1, components whose folders live in a scratch folder, and the message of an
// exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dfe/componente.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "support/pki.h"

namespace dfeteste {

// Sections shaped like the shipped table's, and a few that only a test needs.
inline const char* const kTabela = R"(; services of the tests
[NFCe_SP_P]
NfeAutorizacao_4.00=https://127.0.0.1:9/sp/autorizacao
URL-QRCode=https://127.0.0.1:9/sp/qrcode-sem-versao
URL-QRCode_1.00=https://127.0.0.1:9/sp/qrcode
URL-ConsultaNFCe=127.0.0.1/sp/consulta-sem-versao
URL-ConsultaNFCe_1.00=127.0.0.1/sp/consulta

[NFCe_SP_H]
Usar=NFCe_SVRS_H
URL-QRCode_1.00=https://127.0.0.1:9/sp-h/qrcode
URL-ConsultaNFCe_1.00=127.0.0.1/sp-h/consulta

[NFCe_AC_P]
Usar=NFCe_SVRS_P
URL-QRCode=https://127.0.0.1:9/ac/qrcode?origem=nfce
URL-ConsultaNFCe=127.0.0.1/ac/consulta-sem-versao
URL-ConsultaNFCe_2.00=127.0.0.1/ac/consulta

[NFCe_RS_P]
Usar=NFCe_SVRS_P
URL-QRCode=https://127.0.0.1:9/rs/qrcode?p=
URL-ConsultaNFCe_2.00=127.0.0.1/rs/consulta

[NFCe_BA_H]
Usar=NFCe_SVRS_H
URL-QRCode=http://127.0.0.1:9/ba-h/qrcode
URL-ConsultaNFCe_2.00=127.0.0.1/ba-h/consulta

[NFCe_MG_P]
URL-QRCode_2.00=https://127.0.0.1:9/mg/qrcode
URL-ConsultaNFCe_2.00=127.0.0.1/mg/consulta

[NFCe_MS_P]
URL-QRCode_2.00=https://127.0.0.1:9/ms/qrcode

[NFCe_PR_P]
URL-QRCode_1.00=https://127.0.0.1:9/pr/qrcode1
URL-QRCode_2.00=https://127.0.0.1:9/pr/qrcode2
URL-QRCode=https://127.0.0.1:9/pr/qrcode-sem-versao

[NFCe_SVRS_P]
NFeAutorizacao_4.00=https://127.0.0.1:9/svrs/autorizacao4
NfeStatusServico_2.00=https://127.0.0.1:9/svrs/status2
NfeStatusServico_4.00=https://127.0.0.1:9/svrs/status4
NfeConsultaCadastro_2.0=https://127.0.0.1:9/svrs/cadastro
RecepcaoEvento_4.00=https://127.0.0.1:9/svrs/evento
NfeConsultaProtocolo=https://127.0.0.1:9/svrs/consulta-sem-versao

[NFCe_SVRS_H]
NFeAutorizacao_4.00=https://127.0.0.1:9/svrs-h/autorizacao4

[NFCe_LACO_P]
Usar=NFCe_LACO_P

[NFCe_ZZ_P]
Usar=NFCe_Z

[NFCe_Z]
Usar=NFCe_SVRS_P

[NFCe_SEMUSAR_P]
Usar=NFCe_AUSENTE_P

[NFe_BA_P]
NfeStatusServico_4.00=https://127.0.0.1:9/ba/status
NfeConsultaCadastro_2.00=https://127.0.0.1:9/ba/cadastro
SoapAction=SOAP_BA
WSDL=WSDL_BA

[SOAP_BA]
NFeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF

[WSDL_BA]
NFeStatusServico_4.00=http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4

[NFe_SVC-AN_P]
NfeAutorizacao_4.00=https://127.0.0.1:9/svc-an/autorizacao

[NFe_AN_P]
NFeDistribuicaoDFe_1.01=https://127.0.0.1:9/an/distribuicao
RecepcaoEvento_4.00=https://127.0.0.1:9/an/evento
)";

inline std::vector<std::string> LinhasTabela() { return LinhasDeTexto(kTabela); }

// The message of the EDUDeDFeException a call raises.
using ssltest::MensagemDe;

// Points the component's folders and its services-table file into the scratch folder
// (no file there yet), so no test reads or writes beside the test program.
inline void PrepararPastas(TConfiguracoes& conf, const std::filesystem::path& pasta) {
  conf.Arquivos().SetPathSalvar((pasta / "Docs").string());
  conf.Arquivos().SetPathSchemas(NFCE_SCHEMA_DIR);
  conf.Arquivos().SetIniServicos((pasta / "servicos.ini").string());
}

// An NF-e component over the test table, with its folders in a scratch folder.
struct NFeDeTeste {
  testpki::PastaTemporaria pasta{"nfce-dfe"};
  TDUDeNFe nfe;

  NFeDeTeste() {
    PrepararPastas(nfe.Configuracoes(), pasta.Caminho());
    nfe.Configuracoes().WebServices().SetParams(LinhasTabela());
  }
};

// A mail component that records what it was asked to do.
class MailDeTeste : public IDUDeMail {
 public:
  std::vector<std::string> passos;
  void Limpar() override { passos.push_back("Limpar"); }
  void AdicionarDestinatario(const std::string& e) override { passos.push_back("Para " + e); }
  void AdicionarCopia(const std::string& e) override { passos.push_back("CC " + e); }
  void AdicionarCopiaOculta(const std::string& e) override { passos.push_back("CCO " + e); }
  void AdicionarResponderPara(const std::string& e) override { passos.push_back("Responder " + e); }
  void SetAssunto(const std::string& a) override { passos.push_back("Assunto " + a); }
  void SetCorpo(const std::string& c) override { passos.push_back("Corpo " + c); }
  void SetCorpoAlternativo(const std::string& c) override { passos.push_back("Alternativo " + c); }
  void LimparAnexos() override { passos.push_back("LimparAnexos"); }
  void AdicionarAnexo(std::istream& conteudo, const std::string& nome) override {
    std::stringstream texto;
    texto << conteudo.rdbuf();
    passos.push_back("Anexo " + nome + " " + texto.str());
  }
  void AdicionarAnexoArquivo(const std::string& arquivo) override { passos.push_back("Arquivo " + arquivo); }
  void Enviar() override { passos.push_back("Enviar"); }
};

}  // namespace dfeteste
