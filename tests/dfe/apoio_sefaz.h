#pragma once
// A local stand-in for SEFAZ for the service tests: the HTTPS server of the tests
// (demands a client certificate of the test authority, records every request, answers
// from a route table) and an NF-e component whose services table points at it, that
// trusts the test authority and presents the shop's certificate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/system.h"
#include "dfe/componente_nfe.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "support/pki.h"
#include "support/servidor_tls.h"
#include "tests/dfe/apoio_componente.h"

namespace dfeteste {

inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// An answer the way SEFAZ writes it: SOAP 1.2, the result element in the service's
// namespace holding the message.
inline std::string EnvelopeResposta(const std::string& resultado, const std::string& mensagem,
                                    const std::string& ns = "http://www.portalfiscal.inf.br/nfe/wsdl/Servico4") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
         "soap-envelope\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body><" +
         resultado + " xmlns=\"" + ns + "\">" + mensagem + "</" + resultado + "></soap:Body></soap:Envelope>";
}

inline testsrv::Resposta Soap(const std::string& corpo, int status = 200) {
  testsrv::Resposta r;
  r.status = status;
  r.corpo = corpo;
  return r;
}

// The status answer (retConsStatServ) with these values.
inline std::string RetConsStatServ(int cStat, const std::string& dhRecbto = "2024-05-07T10:20:30-03:00",
                                   int tMed = 1, const std::string& xObs = "") {
  return std::string("<retConsStatServ xmlns=\"") + kNamespaceNFe +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>Serviço em Operação</xMotivo><cUF>35</cUF><dhRecbto>" + dhRecbto + "</dhRecbto><tMed>" +
         std::to_string(tMed) + "</tMed>" + (xObs.empty() ? "" : "<xObs>" + xObs + "</xObs>") + "</retConsStatServ>";
}

struct SefazLocal {
  testsrv::Servidor servidor;
  testpki::PastaTemporaria pasta{"nfce-sefaz"};
  TDUDeNFe nfe;
  std::vector<std::string> log;

  SefazLocal() {
    TConfiguracoesNFe& conf = nfe.Configuracoes();
    PrepararPastas(conf, pasta.Caminho());
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetSalvar(false);
    conf.Arquivos().SetSalvar(false);
    conf.WebServices().SetSalvar(false);
    conf.WebServices().SetUF("SP");
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    conf.WebServices().SetTimeOut(testsrv::kTempoFolgadoMs);
    conf.WebServices().SetArquivoCA(pasta.Escrever("ac.pem", testpki::Autoridade::Padrao().Raiz().Pem()).string());
    conf.Certificados().SetDadosPFX(ssltest::PfxLoja());
    conf.Certificados().SetSenha(ssltest::kSenha);
    conf.WebServices().SetParams(LinhasDeTexto(Tabela()));
    nfe.SetOnGerarLog([this](const std::string& linha, bool&) { log.push_back(linha); });
  }

  // Every service of both models in São Paulo's homologation section on the server,
  // one path per service name and version.
  std::string Tabela() const {
    std::string secoes;
    for (const char* modelo : {"NFe", "NFCe"}) {
      secoes += std::string("[") + modelo + "_SP_H]\n";
      for (const char* servico : {"NfeStatusServico_4.00", "NfeStatusServico_3.10", "NfeConsultaCadastro_4.00",
                                  "NfeConsultaCadastro_3.10", "AdministrarCSCNFCe_1.00"}) {
        secoes += std::string(servico) + "=" + servidor.Url(std::string("/") + modelo + "/" + servico) + "\n";
      }
    }
    secoes += "[NFe_MT_H]\nNfeConsultaCadastro_4.00=" + servidor.Url("/mt/cadastro") + "\n";
    return secoes;
  }

  std::string Caminho(const std::string& modelo, const std::string& servico) const {
    return "/" + modelo + "/" + servico;
  }

  bool Registrou(const std::string& parte) const {
    for (const std::string& linha : log) {
      if (linha.find(parte) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace dfeteste
