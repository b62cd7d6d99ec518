// The emitter adapter and its preparation: where the certificate comes from, which
// CSC pair and state the component gets, the file written from the cloud service's
// certificate, the answer it keeps for the services, and the readings of a note's
// protocol.
#include "app/services/emissor/emissor_dude.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/pastas.h"
#include "app/services/emissor/preparar_emissor.h"
#include "base/pastas.h"
#include "cloud/rest.h"
#include "dfe/componente_nfe.h"
#include "nfe/proc/nota_do_documento.h"
#include "support/assinatura_prefixada.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::HasSubstr;

mode_t Modo(const std::filesystem::path& caminho) {
  struct stat st {};
  EXPECT_EQ(::stat(caminho.c_str(), &st), 0) << caminho;
  return st.st_mode & 0777;
}

std::string RotaEmpresa() { return std::string("/velmora_brasil/v1/empresa/") + kIdEmpresa; }

class PrepararEmissor : public Tarefas {
 protected:
  std::unique_ptr<app::TOstrelComponentsEmissorDUDe> Preparar(TNFCeAmbiente ambiente = TNFCeAmbiente::taHomologacao) {
    return app::PrepararEmissor(kIdEmpresa, ambiente, *dao_, *hub_);
  }
  void EmpresaNaNuvem(const std::string& uf = "SE") {
    nuvem_.On("GET", RotaEmpresa(),
              {200, R"({"_id":")" + std::string(kIdEmpresa) + R"(","endereco":{"uf":")" + uf +
                        R"("},"cscHomologacao":{"id":"7","codigo":"NUVEMHOM"},"cscProducao":{"id":"8","codigo":"NUVEMPROD"}})"});
  }
  void CertificadoNaNuvem(const std::string& pfx) {
    nuvem_.On("GET", RotaEmpresa() + "/certificadoDigital",
              {200, R"({"certificado":")" + base::EncodeBase64(pfx) + R"(","password":")" + kSenhaNuvem + R"("})"});
  }
};

TEST_F(PrepararEmissor, TheCompanyFileWinsAndTheCloudIsNotAsked) {
  for (const auto ambiente : {TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taProducao}) {
    const auto emissor = Preparar(ambiente);
    TConfiguracoesNFe& conf = emissor->DUDe().Configuracoes();
    EXPECT_EQ(conf.Certificados().ArquivoPFX(), ArquivoCertificadoLocal().string());
    EXPECT_EQ(conf.Certificados().Senha(), kSenha);
    EXPECT_EQ(conf.WebServices().UF(), "BA");
    const bool producao = ambiente == TNFCeAmbiente::taProducao;
    EXPECT_EQ(conf.WebServices().Ambiente(),
              producao ? TDUDeTipoAmbiente::taProducao : TDUDeTipoAmbiente::taHomologacao);
    EXPECT_EQ(conf.Geral().IdCSC(), producao ? "000002" : "000001");
    EXPECT_EQ(conf.Geral().CSC(), producao ? "PRODUCAO0123456789ABCDEF01234567" : kCSC);
    EXPECT_EQ(conf.Geral().ModeloDF(), TpcnModeloDF::moNFCe);
    // The services table and the authorities the settings name, from the program's folder.
    EXPECT_EQ(conf.Arquivos().IniServicos(), (dir_.path() / "sefaz.ini").string());
    EXPECT_EQ(conf.WebServices().ArquivoCA(), (dir_.path() / "ac.pem").string());
    // The bound the fixture gives every exchange; what a shop gets is 20 seconds.
    EXPECT_EQ(conf.WebServices().TimeOut(), app::TOstrelComponentsEmissorDUDe::TempoLimiteSefaz().count());
    EXPECT_EQ(tempo_sefaz_.count(), 20000);
  }
  EXPECT_TRUE(Registrou("Certificado localizado automaticamente: " + ArquivoCertificadoLocal().string() + "."));
  EXPECT_TRUE(nuvem_.Requests().empty());
}

TEST_F(PrepararEmissor, WithoutTheFileTheCloudCertificateIsWrittenForTheGroupToRead) {
  RemoverCertificadoLocal();
  EmpresaNaNuvem();
  CertificadoNaNuvem("primeiro");
  const auto arquivo = dir_.path() / "Certificados" / (std::string(kIdEmpresa) + ".pfx");
  {
    const auto emissor = Preparar();
    TConfiguracoesNFe& conf = emissor->DUDe().Configuracoes();
    EXPECT_EQ(conf.Certificados().ArquivoPFX(), arquivo.string());
    EXPECT_EQ(conf.Certificados().Senha(), kSenhaNuvem);
    // The cloud record's CSC pairs and state, not the local row's.
    EXPECT_EQ(conf.WebServices().UF(), "SE");
    EXPECT_EQ(conf.Geral().IdCSC(), "000007");
    EXPECT_EQ(conf.Geral().CSC(), "NUVEMHOM");
  }
  EXPECT_EQ(base::ReadFileBytes(arquivo), "primeiro");
  // Its fetcher writes it and the program folder's group reads it; its folder holds
  // each company's, each its fetcher's: it is the program's, shared as the program's
  // folder is, so every account can fetch its own.
  const struct stat banco = app::PartilhaDoPrograma().Referencia();
  const mode_t certificado = base::Partilha::DireitosDeCertificado(banco, banco) & 0777;
  EXPECT_EQ(Modo(arquivo), certificado);
  EXPECT_EQ(Modo(arquivo.parent_path()), base::Partilha::DireitosDePasta(banco, banco) & 0777);
  EXPECT_TRUE(Registrou("Certificado não encontrado em " + ArquivoCertificadoLocal().string() +
                        ". Consultando empresa no ZELT."));

  // The next preparation asks again and replaces the file whole.
  CertificadoNaNuvem("segundo");
  Preparar(TNFCeAmbiente::taProducao);
  EXPECT_EQ(base::ReadFileBytes(arquivo), "segundo");
  EXPECT_EQ(Modo(arquivo), certificado);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(arquivo.parent_path()), {}), 1);
}

TEST_F(PrepararEmissor, A404LeadsToTheWindowsStoreWhichThisBuildCannotOpen) {
  RemoverCertificadoLocal();
  struct Caso {
    const char* nome;
    bool empresa_na_nuvem;
  } casos[] = {{"company unknown to the cloud", false}, {"certificate unknown to the cloud", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    log_.clear();
    if (caso.empresa_na_nuvem) EmpresaNaNuvem();
    try {
      Preparar();
      ADD_FAILURE() << "prepared without a certificate";
    } catch (const EDUDeDFeException& e) {
      EXPECT_STREQ(e.what(), "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
    }
    EXPECT_TRUE(Registrou("Empresa não encontrada no ZELT. Selecionando certificado instalado na máquina."))
        << Log();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Certificados"));
}

TEST_F(PrepararEmissor, OtherCloudFailuresAndAMissingCompanyStopThePreparation) {
  RemoverCertificadoLocal();
  nuvem_.On("GET", RotaEmpresa(), {500, R"({"message":"Falha interna"})"});
  EXPECT_THROW(Preparar(), EGBRestException);
  EXPECT_FALSE(Registrou("Empresa não encontrada no ZELT. Selecionando certificado instalado na máquina."));

  Exec("delete from velmora_empresa");
  try {
    Preparar();
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), "Empresa não encontrada localmente em velmora_empresa.");
  }
}

TEST_F(PrepararEmissor, TheAdapterTakesOnlyAFileAndOnlyACheckedIdNamesTheCloudFile) {
  app::TOstrelComponentsEmissorDUDe emissor;
  try {
    emissor.CertificadoArquivo(dir_.path().string(), kSenha);
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Certificado deve apontar para o arquivo (.pfx ou .cert), não para uma pasta: " + dir_.path().string());
  }
  EXPECT_THROW(emissor.CertificadoArquivo((dir_.path() / "nada.pfx").string(), kSenha), base::Exception);

  EXPECT_EQ(app::CaminhoCertificadoNuvem("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"),
            dir_.path() / "Certificados" / "3f2504e0-4f89-11d3-9a0c-0305e82c3301.pfx");
  for (const char* id : {"", "../../etc/passwd", "3f2504e0-4f89-11d3-9a0c-0305e82c330/", "3f2504e0",
                         "3f2504e0-4f89-11d3-9a0c-0305e82c3301/../x", "zf2504e0-4f89-11d3-9a0c-0305e82c3301"})
    EXPECT_THROW(app::CaminhoCertificadoNuvem(id), base::Exception) << id;
}

TEST_F(PrepararEmissor, HomologationTakesItsOwnCscPairEvenWhenEmpty) {
  Exec("update velmora_empresa set CscHomId = '', CscHomCodigo = ''");
  const auto emissor = Preparar(TNFCeAmbiente::taHomologacao);
  EXPECT_EQ(emissor->DUDe().Configuracoes().Geral().IdCSC(), "000000");
  EXPECT_EQ(emissor->DUDe().Configuracoes().Geral().CSC(), "");
}

// The answer the services read belongs to the last consult alone: one that fails
// without an answer (SEFAZ cuts the connection) leaves it empty, not holding the
// status, protocol and nfeProc of the note consulted before.
TEST_F(PrepararEmissor, AFailedConsultLeavesNoAnswerOfTheNoteBefore) {
  sefaz_->RegistrarNota(NFCeAssinada(1), 100);
  sefaz_->Roteiro({{fakesefaz::Servico::Consulta, Chave(2), {}, {.falha = fakesefaz::Falha::QuedaConexao}}});
  const auto emissor = Preparar();
  const std::string autorizado = emissor->ConsultarChave(Chave(1), NFCeAssinada(1));
  const app::TOstrelRetornoSefaz& ultimo = emissor->UltimoRetorno();
  ASSERT_EQ(ultimo.Status, 100) << ultimo.Motivo;
  EXPECT_TRUE(ultimo.Autorizada);
  EXPECT_FALSE(ultimo.Protocolo.empty());
  EXPECT_EQ(ultimo.XmlAutorizado, autorizado);
  EXPECT_TRUE(app::ProtocoloAutorizado(autorizado));

  for (const std::string& xml : {NFCeAssinada(2), std::string()}) {
    SCOPED_TRACE(xml.empty() ? "by key" : "with the note's XML");
    EXPECT_ANY_THROW(emissor->ConsultarChave(Chave(2), xml));
    EXPECT_EQ(emissor->UltimoStatus(), 0);
    EXPECT_EQ(emissor->UltimoMotivo(), "");
    EXPECT_EQ(emissor->UltimoProtocolo(), "");
    EXPECT_FALSE(emissor->UltimoRetorno().Autorizada);
    EXPECT_EQ(emissor->UltimoRetorno().XmlAutorizado, "");
    // The next consult of the first note finds it as before.
    emissor->ConsultarChave(Chave(1), "");
    EXPECT_EQ(emissor->UltimoStatus(), 100);
  }
}

// The adapter itself never signs again a note whose signature does not verify, as
// any caller may hand it one: edited after it was signed, or damaged, its signature
// under the default namespace or under a prefix (ds:, as other emitters write it).
// Nothing is sent; an unsigned note is signed and goes.
TEST_F(PrepararEmissor, TransmitirRefusesANoteWhoseSignatureDoesNotVerify) {
  const auto emissor = Preparar();
  const auto danificada = [](std::string xml, const std::string& tag) {
    const std::size_t valor = xml.find(tag) + tag.size() + 4;
    xml[valor] = xml[valor] == 'A' ? 'B' : 'A';
    return xml;
  };
  const auto editada = [](const std::string& xml) { return base::ReplaceAll(xml, "CLIENTE RECUSOU", "CLIENTE ACEITOU"); };
  const std::string prefixada = testassinatura::ComAssinaturaPrefixada(NFCeAssinada(4), CertificadoLoja());
  ASSERT_THAT(prefixada, HasSubstr("<ds:SignatureValue>"));
  for (const std::string& xml : {editada(NFCeAssinada(1)), danificada(NFCeAssinada(2), "<SignatureValue>"),
                                 editada(prefixada), danificada(prefixada, "<ds:SignatureValue>")}) {
    try {
      emissor->Transmitir(xml);
      ADD_FAILURE() << "sent";
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(),
                   "A assinatura do XML não confere com o seu conteúdo (alterado depois da emissão ou danificado); a "
                   "NF-e não será assinada de novo nem transmitida.");
    }
    EXPECT_FALSE(emissor->UltimoRetorno().Autorizada);
  }
  EXPECT_TRUE(sefaz_->Pedidos().empty());

  EXPECT_TRUE(emissor->Transmitir(NFCeSemAssinatura(3)).Autorizada) << emissor->UltimoMotivo();
  EXPECT_EQ(sefaz_->Pedidos(fakesefaz::Servico::Autorizacao).size(), 1u);
}

// An unsigned note whose text reads "<Signature" outside any signature (a comment, a
// CDATA section, an element of another namespace) is held for signed, so it is
// neither signed nor sent; the adapter says what it found, not that a signature
// fails to verify.
TEST_F(PrepararEmissor, TransmitirSaysWhenTheTextOnlyReadsSignature) {
  const auto emissor = Preparar();
  const auto antes_do_fim = [](std::string xml, const std::string& texto) {
    return xml.insert(xml.find("</NFe>"), texto);
  };
  for (const std::string& xml :
       {antes_do_fim(NFCeSemAssinatura(1), "<!--<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>-->"),
        antes_do_fim(NFCeSemAssinatura(2), "<!-- <signature> -->"),
        base::ReplaceAll(NFCeSemAssinatura(3), "CLIENTE RECUSOU", "<![CDATA[<Signature/>]]>"),
        antes_do_fim(NFCeSemAssinatura(4), "<Signature xmlns=\"urn:outro\"/>")}) {
    ASSERT_TRUE(app::AssinaturaSoNoTexto(xml));
    try {
      emissor->Transmitir(xml);
      ADD_FAILURE() << "sent";
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(),
                   "O XML traz o texto \"<Signature\" fora de uma assinatura (num comentário, por exemplo) e não "
                   "está assinado; a NF-e não será assinada nem transmitida.");
    }
  }
  EXPECT_TRUE(sefaz_->Pedidos().empty());
  // A real signature, verifying or not, is no such text.
  EXPECT_FALSE(app::AssinaturaSoNoTexto(NFCeAssinada(5)));
  EXPECT_FALSE(app::AssinaturaSoNoTexto(base::ReplaceAll(NFCeAssinada(5), "CLIENTE RECUSOU", "CLIENTE ACEITOU")));
  EXPECT_FALSE(app::AssinaturaSoNoTexto(NFCeSemAssinatura(5)));
}

// A signed note goes to SEFAZ as it was stored, byte for byte, whatever prefix its
// signature is written with: signed again from the model it would be another
// document under the shop's name (the writer's rewrites, a new digest), while the
// consumer holds the QR code of the one issued. The nfeProc kept, after the send and
// after a consult, is built around those same bytes.
TEST_F(PrepararEmissor, ASignedNoteGoesAsStoredWhateverItsSignaturePrefix) {
  const auto emissor = Preparar();
  const std::string prefixada = testassinatura::ComAssinaturaPrefixada(NFCeAssinada(11), CertificadoLoja());
  ASSERT_THAT(prefixada, HasSubstr("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"));
  ASSERT_TRUE(app::AssinaturaNFeConfere(prefixada));
  const struct {
    const char* nome;
    int numero;
    std::string xml;
  } casos[] = {{"default namespace", 10, NFCeAssinada(10)}, {"ds: prefix", 11, prefixada}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t inicio = c.xml.find("<NFe");
    const std::string nfe = c.xml.substr(inicio, c.xml.find("</NFe>") + 6 - inicio);
    const app::TOstrelRetornoTransmissao ret = emissor->Transmitir(c.xml);
    ASSERT_TRUE(ret.Autorizada) << ret.Motivo;
    const auto envios = sefaz_->Pedidos(fakesefaz::Servico::Autorizacao);
    ASSERT_FALSE(envios.empty());
    EXPECT_EQ(envios.back().chave, Chave(c.numero));
    EXPECT_THAT(envios.back().envelope, HasSubstr(nfe));
    EXPECT_THAT(ret.XmlAutorizado, HasSubstr(nfe));
    EXPECT_TRUE(pcnProcNFe::NotaDoDocumento(ret.XmlAutorizado).DaNota(Chave(c.numero)));

    EXPECT_THAT(emissor->ConsultarChave(Chave(c.numero), c.xml), HasSubstr(nfe));
    EXPECT_TRUE(emissor->UltimoRetorno().Autorizada);
  }
  EXPECT_EQ(sefaz_->Pedidos(fakesefaz::Servico::Autorizacao).size(), 2u);
  EXPECT_TRUE(sefaz_->Falhas().empty());
}

TEST(ProtocoloAutorizado, OnlyAnAuthorisingProtocolCounts) {
  const auto proc = [](const std::string& cstat) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><NFe><infNFe/></NFe><protNFe versao=\"4.00\"><infProt><cStat>" +
           cstat + "</cStat></infProt></protNFe></nfeProc>";
  };
  struct Caso {
    std::string xml;
    bool autorizado;
  } casos[] = {
      {proc("100"), true},
      {proc("150"), true},
      {proc(" 100 "), true},
      {proc("110"), false},  // denied
      {proc("301"), false},
      {proc(""), false},
      // A status is decimal digits: other number forms are not 100 or 150.
      {proc("$64"), false},
      {proc("+150"), false},
      // A protocol SEFAZ signed under a prefix keeps it.
      {"<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe/><ns2:protNFe xmlns:ns2=\"http://www.portalfiscal.inf.br/"
       "nfe\" xmlns=\"\"><ns2:infProt><ns2:cStat>100</ns2:cStat></ns2:infProt></ns2:protNFe></nfeProc>",
       true},
      {"<NFe><infNFe/></NFe>", false},
      {"<nfeProc><!-- <protNFe> --><NFe/></nfeProc>", false},
      {"<nfeProc><protNFe><infProt><cStat>100", false},  // cut off
      {"", false},
  };
  for (const auto& caso : casos) EXPECT_EQ(app::ProtocoloAutorizado(caso.xml), caso.autorizado) << caso.xml;
}

}  // namespace
}  // namespace tarefas
