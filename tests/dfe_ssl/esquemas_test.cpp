// The schemas the validator reads from a folder: only regular files of that folder,
// none through a link, none waited on, with no document type, so no DTD is loaded
// and no entity brings another file into a schema or into a message.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "nfe/xml/xml_esquemas.h"
#include "support/espera_fifo.h"
#include "support/pasta_temporaria.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const std::string kAbre =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" xmlns=\"urn:t\" "
    "elementFormDefault=\"qualified\">";
const std::string kTipos =
    kAbre + "<xs:simpleType name=\"Texto\"><xs:restriction base=\"xs:string\"/></xs:simpleType></xs:schema>";

std::string Raiz(const std::string& inclui) {
  return kAbre + "<xs:include schemaLocation=\"" + inclui + "\"/><xs:element name=\"a\" type=\"Texto\"/></xs:schema>";
}

std::unique_ptr<TDFeSSL> Validador() {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLCryptLib(cryOpenSSL);
  ssl->SetSSLXmlSignLib(xsLibXml2);
  return ssl;
}

TEST(EsquemasDeUmaPasta, SoArquivosComunsDaPastaSemDtdNemEntidades) {
  nfce_teste::PastaTemporaria raiz("esquemas");
  const fs::path segredo = raiz.Escrever("segredo.txt", "segredo da raiz");
  fs::permissions(segredo, fs::perms(0600));
  raiz.Escrever("fora.xsd", kTipos);
  // An internal entity that holds the file's text may stand in an attribute, which the
  // schema parser then quotes in its message.
  const std::string entidade =
      "<!ENTITY % conteudo SYSTEM \"file://" + segredo.string() + "\"><!ENTITY segredo \"%conteudo;\">";
  const std::string dtdAoLado = "<!DOCTYPE xs:schema [<!ENTITY % e SYSTEM \"entidades.dtd\"> %e;]>";
  const std::string comSegredo = kAbre + "<xs:element name=\"&segredo;\"/></xs:schema>";
  const auto escrever = [](const fs::path& arquivo, const std::string& bytes) {
    std::ofstream(arquivo, std::ios::binary) << bytes;
  };
  const auto fifo = [](const fs::path& arquivo) {
    fs::remove(arquivo);
    ASSERT_EQ(::mkfifo(arquivo.c_str(), 0660), 0);
  };
  const struct Caso {
    const char* nome;
    std::function<void(const fs::path& pasta)> preparar;
    bool valido;
    const char* fifo = "raiz.xsd";  // what the validation must not wait on
  } casos[] = {
      {"the folder's own schemas", [](const fs::path&) {}, true},
      {"a DTD beside pulling a file in",
       [&](const fs::path& pasta) {
         escrever(pasta / "entidades.dtd", entidade);
         escrever(pasta / "raiz.xsd", dtdAoLado + comSegredo);
       },
       false},
      {"a DTD named as the document type's",
       [&](const fs::path& pasta) {
         escrever(pasta / "entidades.dtd", entidade);
         escrever(pasta / "raiz.xsd", "<!DOCTYPE xs:schema SYSTEM \"entidades.dtd\">" + comSegredo);
       },
       false},
      {"an included schema with a DTD beside",
       [&](const fs::path& pasta) {
         escrever(pasta / "entidades.dtd", entidade);
         escrever(pasta / "tipos.xsd", dtdAoLado + kAbre + "<xs:simpleType name=\"&segredo;\"><xs:restriction "
                                                            "base=\"xs:string\"/></xs:simpleType></xs:schema>");
       },
       false},
      {"an entity the schema declares itself, that makes it another schema",
       [&](const fs::path& pasta) {
         escrever(pasta / "raiz.xsd", "<!DOCTYPE xs:schema [<!ENTITY tipo \"Texto\">]>" + kAbre +
                                          "<xs:include schemaLocation=\"tipos.xsd\"/><xs:element name=\"a\" "
                                          "type=\"&tipo;\"/></xs:schema>");
       },
       false},
      {"an include from outside the folder",
       [&](const fs::path& pasta) { escrever(pasta / "raiz.xsd", Raiz("../fora.xsd")); }, false},
      {"an include by its full path outside the folder",
       [&](const fs::path& pasta) { escrever(pasta / "raiz.xsd", Raiz("file://" + (raiz.Caminho() / "fora.xsd").string())); },
       false},
      {"a link at an included name",
       [&](const fs::path& pasta) {
         fs::remove(pasta / "tipos.xsd");
         fs::create_symlink(raiz.Caminho() / "fora.xsd", pasta / "tipos.xsd");
       },
       false},
      {"a link at the schema's name",
       [&](const fs::path& pasta) {
         escrever(raiz.Caminho() / "fora_raiz.xsd", Raiz("tipos.xsd"));
         fs::remove(pasta / "raiz.xsd");
         fs::create_symlink(raiz.Caminho() / "fora_raiz.xsd", pasta / "raiz.xsd");
       },
       false},
      {"a FIFO at the schema's name", [&](const fs::path& pasta) { fifo(pasta / "raiz.xsd"); }, false},
      {"a FIFO at an included name", [&](const fs::path& pasta) { fifo(pasta / "tipos.xsd"); }, false, "tipos.xsd"},
  };
  const auto ssl = Validador();
  int n = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path pasta = raiz.Caminho() / ("caso" + std::to_string(++n));
    fs::create_directory(pasta);
    escrever(pasta / "raiz.xsd", Raiz("tipos.xsd"));
    escrever(pasta / "tipos.xsd", kTipos);
    caso.preparar(pasta);
    std::string mensagem;
    bool valido = false;
    EXPECT_FALSE(nfce_teste::EsperouPeloFifo(pasta / caso.fifo, [&] {
      valido = ssl->Validar("<a xmlns=\"urn:t\">texto</a>", (pasta / "raiz.xsd").string(), mensagem);
    }));
    EXPECT_EQ(valido, caso.valido) << mensagem;
    EXPECT_THAT(mensagem, Not(HasSubstr("segredo da raiz")));
  }
}

// A folder whose schema set the program registered is never read: what stands at a
// schema's name there (a changed schema, a FIFO) changes nothing, and a name the set
// does not hold is not there, even when the folder has it.
TEST(EsquemasDeUmaPasta, OsDoProgramaVemDoConjuntoQueEleRegistrou) {
  nfce_teste::PastaTemporaria pasta("registrados");
  pasta.Escrever("raiz.xsd", kAbre + "<xs:element name=\"outro\"/></xs:schema>");
  ASSERT_EQ(::mkfifo((pasta.Caminho() / "tipos.xsd").c_str(), 0660), 0);
  pasta.Escrever("extra.xsd", kAbre + "<xs:element name=\"a\"/></xs:schema>");
  nfe_xml::RegistrarEsquemas(pasta.Caminho() / "", std::make_shared<const nfe_xml::Esquemas>(nfe_xml::Esquemas{
                                                       {"raiz.xsd", Raiz("tipos.xsd")}, {"tipos.xsd", kTipos}}));
  const auto ssl = Validador();
  const std::string documento = "<a xmlns=\"urn:t\">texto</a>";
  std::string mensagem;
  bool valido = false;
  EXPECT_FALSE(nfce_teste::EsperouPeloFifo(pasta.Caminho() / "tipos.xsd", [&] {
    valido = ssl->Validar(documento, (pasta.Caminho() / "raiz.xsd").string(), mensagem);
  }));
  EXPECT_TRUE(valido) << mensagem;
  const std::string extra = (pasta.Caminho() / "extra.xsd").string();
  EXPECT_EQ(ssltest::MensagemDe([&] { ssl->Validar(documento, extra, mensagem); }),
            "Arquivo \r\n" + extra + "\r\nNão encontrado");
}

// Each thread reads the schemas of its own folder, whatever another thread reads
// meanwhile: the program's set on one, a folder of the same names on another.
TEST(EsquemasDeUmaPasta, CadaLinhaLeOsDaSuaPasta) {
  nfce_teste::PastaTemporaria registrada("registrada"), comum("comum");
  nfe_xml::RegistrarEsquemas(registrada.Caminho(), std::make_shared<const nfe_xml::Esquemas>(nfe_xml::Esquemas{
                                                       {"raiz.xsd", Raiz("tipos.xsd")}, {"tipos.xsd", kTipos}}));
  comum.Escrever("raiz.xsd", Raiz("tipos.xsd"));
  comum.Escrever("tipos.xsd", kAbre + "<xs:simpleType name=\"Texto\"><xs:restriction base=\"xs:int\"/>"
                                      "</xs:simpleType></xs:schema>");
  const auto validos = [](const fs::path& pasta, int& quantos) {
    const auto ssl = Validador();
    std::string mensagem;
    for (int i = 0; i < 25; ++i)
      if (ssl->Validar("<a xmlns=\"urn:t\">texto</a>", (pasta / "raiz.xsd").string(), mensagem)) ++quantos;
  };
  int doPrograma = 0, daPasta = 0;
  {
    const std::jthread outra([&] { validos(comum.Caminho(), daPasta); });
    validos(registrada.Caminho(), doPrograma);
  }
  EXPECT_EQ(doPrograma, 25);
  EXPECT_EQ(daPasta, 0);
}

// A schema of the program's set is parsed once and kept while that set is the one
// registered for its folder: a set registered anew in its place, even one of the same
// bytes, is read anew. A folder's own files are read at each validation, so that a
// schema changed there counts at once.
TEST(EsquemasDeUmaPasta, UmEsquemaLidoValeEnquantoSeuConjuntoForORegistrado) {
  const std::string kInteiro =
      kAbre + "<xs:simpleType name=\"Texto\"><xs:restriction base=\"xs:int\"/></xs:simpleType></xs:schema>";
  const auto conjunto = [](const std::string& tipos) {
    return std::make_shared<const nfe_xml::Esquemas>(
        nfe_xml::Esquemas{{"raiz.xsd", Raiz("tipos.xsd")}, {"tipos.xsd", tipos}});
  };
  const auto ssl = Validador();
  const auto valido = [&](const fs::path& pasta, const std::string& documento) {
    std::string mensagem;
    return ssl->Validar(documento, (pasta / "raiz.xsd").string(), mensagem);
  };
  const std::string texto = "<a xmlns=\"urn:t\">texto</a>";

  nfce_teste::PastaTemporaria registrada("registrada");
  const auto primeiro = conjunto(kTipos);
  nfe_xml::RegistrarEsquemas(registrada.Caminho(), primeiro);
  EXPECT_TRUE(valido(registrada.Caminho(), texto));
  EXPECT_TRUE(valido(registrada.Caminho() / "." / "", texto));
  nfe_xml::RegistrarEsquemas(registrada.Caminho(), conjunto(kInteiro));
  EXPECT_FALSE(valido(registrada.Caminho(), texto));
  EXPECT_TRUE(valido(registrada.Caminho(), "<a xmlns=\"urn:t\">12</a>"));
  nfe_xml::RegistrarEsquemas(registrada.Caminho(), conjunto(kTipos));
  EXPECT_TRUE(valido(registrada.Caminho(), texto));
  nfe_xml::RegistrarEsquemas(registrada.Caminho(), primeiro);
  EXPECT_TRUE(valido(registrada.Caminho(), texto));

  nfce_teste::PastaTemporaria comum("comum");
  comum.Escrever("raiz.xsd", Raiz("tipos.xsd"));
  comum.Escrever("tipos.xsd", kTipos);
  EXPECT_TRUE(valido(comum.Caminho(), texto));
  comum.Escrever("tipos.xsd", kInteiro);
  EXPECT_FALSE(valido(comum.Caminho(), texto));
}

}  // namespace
