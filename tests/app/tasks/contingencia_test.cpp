// The contingency transmission of a period against the fake SEFAZ: notes unknown
// to SEFAZ are transmitted, notes already authorised (100 and 150) are marked, the
// others are left for a person; afterwards the rows, the stored content, the files,
// the queue and the dead letters tell what happened.
#include "app/services/transmitir_contingencia.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/services/emissor/emissor_dude.h"
#include "app/services/tarefa.h"
#include "support/utf16_bytes.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/app/tasks/outro_processo.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

class Contingencia : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    servico_ = app::NewOstrelServiceTransmitirContingencia();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
  }
  std::string Arquivo(int numero, const std::string& chave) const {
    return (PastaXml() / ("serie_1_rp_" + std::to_string(20000000 + numero) + "_numero_" + std::to_string(numero) +
                          "_chave_" + chave + "-nfe.xml"))
        .string();
  }
  // The integration messages queued, by key.
  std::map<std::string, nlohmann::json> Fila() {
    std::map<std::string, nlohmann::json> fila;
    auto linhas = direct_->Open({"select Mensagem from nfce_mensagemcloud where Action = 'AC_INTEGRAR_NOTA_ELETRONICA'", {}});
    for (linhas->First(); !linhas->Eof(); linhas->Next()) {
      auto m = nlohmann::json::parse(linhas->FieldByName("Mensagem").AsString());
      fila[m["chaveEletronica"].get<std::string>()] = m;
    }
    return fila;
  }
  int MensagensMortas(const std::string& chave) {
    const std::string padrao = "%" + chave + "%";
    return Count("select (select count(*) from nfce_mensagem_morta where Mensagem like ?) +"
                 " (select count(*) from nfce_mensagemcloud_morta where Mensagem like ?) as n",
                 {db::Value::Str(padrao), db::Value::Str(padrao)});
  }

  // The run of the period for one key, as a new start of the program makes it.
  Fim Rodar(const std::string& chave, const Queda& queda = {}) {
    return RodarEmOutroProcesso(
        [&](auto hub, auto dao) {
          app::NewOstrelServiceTransmitirContingencia()
              ->Components(hub)
              .DAO(dao)
              .IdEmpresa(kIdEmpresaBanco)
              .Ambiente(TNFCeAmbiente::taHomologacao)
              .DataInicio(kDia)
              .DataFim(kDia)
              .ChaveEletronica(chave)
              .Executar();
        },
        queda);
  }

  // The note resolved whole: its row, the stored nfeProc holding the NFe that was
  // issued byte for byte with the protocol whose digVal is that NFe's digest, the
  // file, one queue message naming the file, and no dead letter.
  void ConferirResolvida(int numero, const std::string& emitida) {
    const std::string chave = Chave(numero);
    const auto linha = Linha(chave);
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "AUTORIZADA");
    EXPECT_EQ(linha->FieldByName("Status").AsInteger(), 100);
    EXPECT_FALSE(linha->FieldByName("Protocolo").AsString().empty());
    const std::string guardado = XmlGuardado(chave);
    EXPECT_TRUE(app::ProtocoloAutorizado(guardado));
    EXPECT_THAT(guardado, HasSubstr(emitida));
    EXPECT_EQ(DigVal(guardado), app::DigestValueNFe(emitida));
    EXPECT_EQ(linha->FieldByName("PathXml").AsString(), Arquivo(numero, chave));
    EXPECT_THAT(base::ReplaceAll(Conteudo(Arquivo(numero, chave)), "\r\n", "\n"), HasSubstr(emitida));
    int mensagens = 0;
    auto linhas = direct_->Open({"select Mensagem from nfce_mensagemcloud", {}});
    for (linhas->First(); !linhas->Eof(); linhas->Next()) {
      const auto m = nlohmann::json::parse(linhas->FieldByName("Mensagem").AsString());
      if (m["chaveEletronica"] != chave) continue;
      ++mensagens;
      EXPECT_EQ(m["pathXml"], Arquivo(numero, chave));
    }
    EXPECT_EQ(mensagens, 1);
    EXPECT_EQ(MensagensMortas(chave), 0);
  }
  static std::string DigVal(const std::string& xml) {
    const std::size_t inicio = xml.find("<digVal>");
    const std::size_t fim = xml.find("</digVal>");
    return inicio == std::string::npos || fim == std::string::npos ? "" : xml.substr(inicio + 8, fim - inicio - 8);
  }

  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> servico_;
};

// The note the shop's emitter signed and printed, with what our writer would write
// otherwise (four places in vUnCom, the zero retained-ST elements of ICMS60, the
// emitter's indentation): that very NFe goes to SEFAZ, and the same bytes are what
// is stored, written and queued, with the protocol whose digVal is their digest.
TEST_F(Contingencia, TheIssuedNoteGoesAndStaysByteForByte) {
  const std::string emitida = NFCeAssinada(1);
  ASSERT_THAT(emitida, HasSubstr("<vUnCom>96.2200</vUnCom>"));
  ASSERT_THAT(emitida, HasSubstr("<vBCSTRet>0.00</vBCSTRet>"));
  ASSERT_THAT(emitida, HasSubstr("</qCom>                <vUnCom>"));
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), emitida);
  InserirMensagemMorta("nfce_mensagem_morta", Chave(1));
  servico_->Executar();

  const auto envios = sefaz_->Pedidos(Servico::Autorizacao);
  ASSERT_EQ(envios.size(), 1u) << Log();
  EXPECT_THAT(envios[0].envelope, HasSubstr(emitida));
  ConferirResolvida(1, emitida);
}

// A stored note without signature is signed before it goes, and the nfeProc kept
// is built around the document that went.
TEST_F(Contingencia, AnUnsignedNoteIsSignedAndItsSignedFormKept) {
  InserirNota({.numero = 2});
  GuardarXml(Chave(2), NFCeSemAssinatura(2));
  servico_->Executar();
  const auto envios = sefaz_->Pedidos(Servico::Autorizacao);
  ASSERT_EQ(envios.size(), 1u) << Log();
  const std::string& envelope = envios[0].envelope;
  const std::string enviada = envelope.substr(envelope.find("<NFe"), envelope.find("</NFe>") + 6 - envelope.find("<NFe"));
  ASSERT_TRUE(app::AssinaturaNFeConfere(enviada)) << enviada;
  ConferirResolvida(2, enviada);
}

// Killed as any commit of a note's wrap-up begins, a run leaves the note either
// pending or resolved whole; the next run, a new process on the same database and
// files, completes it (by the consultation, SEFAZ having authorised it already).
TEST_F(Contingencia, AKillAtAnyCommitIsCompletedByTheNextRun) {
  for (int commit = 1;; ++commit) {
    SCOPED_TRACE("morta no commit " + std::to_string(commit));
    ASSERT_LE(commit, 10) << Logs();
    const int numero = commit;
    const std::string emitida = NFCeAssinada(numero);
    InserirNota({.numero = numero});
    GuardarXml(Chave(numero), emitida);
    InserirMensagemMorta("nfce_mensagem_morta", Chave(numero));
    InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(numero));
    const Fim fim = Rodar(Chave(numero), {.commit = commit});
    if (fim == Fim::Concluiu) {
      ConferirResolvida(numero, emitida);
      break;
    }
    ASSERT_EQ(fim, Fim::Morreu) << TextoFim(fim) << Logs();
    const std::string situacao = Linha(Chave(numero))->FieldByName("Situacao").AsString();
    EXPECT_EQ(situacao, "CONTINGENCIA") << "a wrap-up kept half-way";
    ASSERT_EQ(Rodar(Chave(numero)), Fim::Concluiu) << Logs();
    ConferirResolvida(numero, emitida);
    if (HasFailure()) FAIL() << Logs();
  }
}

// The same signed note as older emitters stored it, accents in its infCpl: in the
// content table or in the contingency file, in Latin-1 or Windows-1252 under a
// declaration that says so, or in UTF-16 with its byte-order mark. Each goes to
// SEFAZ as the NFe that was issued, in UTF-8 (the fake SEFAZ refuses text encoded
// twice), and is stored, written and queued as the issued note. Latin-1's bytes
// 0x80-0x9F are the characters U+0080-U+009F its signature was made over (the schema
// accepts them), not Windows-1252's.
TEST_F(Contingencia, AStoredNoteGoesAsIssuedWhateverItsEncoding) {
  const auto um_byte = [](const std::string& utf8) { return base::Utf8ToCp1252(utf8); };
  const auto latin1 = [](const std::string& utf8) {
    std::string bytes;
    for (const char32_t c : base::Utf8ToCodePoints(utf8)) bytes += static_cast<char>(c);
    return bytes;
  };
  const auto utf16 = [](const std::string& utf8) { return testutf16::Bytes(base::Utf8ToUtf16(utf8), false); };
  const std::string acentos = "AÇÃO: CLIENTE RECUSOU";
  const struct {
    std::string codificacao;
    std::function<std::string(const std::string&)> bytes;
    std::string texto;
  } codificacoes[] = {{"ISO-8859-1", um_byte, acentos},
                      {"windows-1252", um_byte, acentos},
                      {"UTF-16", utf16, acentos},
                      {"ISO-8859-1", latin1, "AÇÃO\u0080\u0093\u009F: CLIENTE RECUSOU"}};
  std::map<int, std::string> emitidas;
  for (const auto& c : codificacoes) {
    for (const bool em_arquivo : {false, true}) {
      const int numero = static_cast<int>(emitidas.size()) + 1;
      const std::string emitida = Assinada(base::ReplaceAll(NFCe(numero), "CLIENTE RECUSOU", c.texto));
      const std::string guardada = c.bytes("<?xml version=\"1.0\" encoding=\"" + c.codificacao + "\"?>" + emitida);
      ASSERT_EQ(guardada.find("AÇÃO"), std::string::npos) << c.codificacao;
      if (em_arquivo) {
        const auto arquivo = dir_.path() / ("contingencia_" + std::to_string(numero) + ".xml");
        base::WriteFileAtomic(arquivo, guardada);
        InserirNota({.numero = numero, .path_xml_contingencia = arquivo.string()});
      } else {
        InserirNota({.numero = numero});
        GuardarXml(Chave(numero), guardada);
      }
      emitidas[numero] = emitida;
    }
  }
  servico_->Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  const auto envios = sefaz_->Pedidos(Servico::Autorizacao);
  for (const auto& [numero, emitida] : emitidas) {
    SCOPED_TRACE(numero);
    const auto envio = std::find_if(envios.begin(), envios.end(),
                                    [&, numero = numero](const auto& p) { return p.chave == Chave(numero); });
    ASSERT_NE(envio, envios.end()) << Log();
    EXPECT_THAT(envio->envelope, HasSubstr(emitida));
    ConferirResolvida(numero, emitida);
  }
  EXPECT_EQ(envios.size(), emitidas.size());
}

// UTF-16 without its byte-order mark (which XML requires of it), in the content table
// and in the contingency file: the log says that the note's encoding could not be
// read, nothing goes to SEFAZ, and the note stays pending as it was stored. A note
// whose contingency file can be read goes from it, and its authorised XML replaces
// the unreadable copy.
TEST_F(Contingencia, AStoredNoteInUtf16WithoutItsMarkIsSaidUnreadable) {
  const auto utf16 = [](const std::string& utf8, bool big_endian) {
    return testutf16::Bytes(base::Utf8ToUtf16(utf8), big_endian, false);
  };
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  const std::string no_banco = utf16(declaracao + NFCeAssinada(1), false);
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), no_banco);
  const auto arquivo = dir_.path() / "contingencia_2.xml";
  const std::string no_disco = utf16(declaracao + NFCeAssinada(2), true);
  base::WriteFileAtomic(arquivo, no_disco);
  InserirNota({.numero = 2, .path_xml_contingencia = arquivo.string()});
  const std::string emitida = NFCeAssinada(3);
  const auto legivel = dir_.path() / "contingencia_3.xml";
  base::WriteFileAtomic(legivel, emitida);
  InserirNota({.numero = 3, .path_xml_contingencia = legivel.string()});
  GuardarXml(Chave(3), utf16(declaracao + emitida, false));
  servico_->Executar();

  const std::string ilegivel =
      "A codificação do XML não pôde ser lida: o texto tem bytes nulos, como UTF-16 sem a marca de ordem de bytes "
      "(BOM).";
  const auto envios = sefaz_->Pedidos(Servico::Autorizacao);
  ASSERT_EQ(envios.size(), 1u) << Log();
  EXPECT_EQ(envios[0].chave, Chave(3));
  ConferirResolvida(3, emitida);
  EXPECT_TRUE(Registrou("  XML content indisponível no banco (" + ilegivel + "). Buscando em disco.")) << Log();
  // Note 1 has nothing on disk: its XML is there but unreadable, not missing.
  EXPECT_TRUE(Registrou("  O XML guardado no banco não pôde ser lido e não há XML da nota em disco. A nota não consta "
                        "na SEFAZ e não será transmitida; fica pendente para análise manual."))
      << Log();
  EXPECT_FALSE(RegistrouParte("XML de contingência não encontrado (banco e disco)")) << Log();
  EXPECT_TRUE(Registrou("  Erro ao processar a nota 2: " + ilegivel)) << Log();
  EXPECT_FALSE(RegistrouParte("Nenhuma Nota Fiscal")) << Log();
  for (const int numero : {1, 2}) EXPECT_EQ(Linha(Chave(numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
  std::string guardado;
  ASSERT_TRUE(base::TryDecodeBase64(Select("select xmlContent64 from nfce_notaeletronica_content where "
                                           "chaveEletronica = ?",
                                           {db::Value::Str(Chave(1))})
                                        ->FieldByName("xmlContent64")
                                        .AsString(),
                                    guardado));
  EXPECT_EQ(guardado, no_banco);
  EXPECT_EQ(Conteudo(arquivo), no_disco);
}

// A stored note changed after it was signed (its infCpl edited) or damaged (its
// SignatureValue): signed again it would go out as another document than the one the
// consumer holds. It is not sent, the log says which note and why, it stays pending
// for a person, and what is stored stays as it was. One that SEFAZ authorised (as
// issued) is marked so, but its edited text is not kept as the authorised note.
TEST_F(Contingencia, ANoteWhoseSignatureDoesNotVerifyIsNeverSignedAgain) {
  const std::string editada = base::ReplaceAll(NFCeAssinada(1), "CLIENTE RECUSOU", "CLIENTE ACEITOU");
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), editada);
  std::string danificada = NFCeAssinada(2);
  const std::size_t valor = danificada.find("<SignatureValue>") + 20;
  danificada[valor] = danificada[valor] == 'A' ? 'B' : 'A';
  const auto arquivo = dir_.path() / "contingencia_2.xml";
  base::WriteFileAtomic(arquivo, danificada);
  InserirNota({.numero = 2, .path_xml_contingencia = arquivo.string()});
  const std::string editada_autorizada = base::ReplaceAll(NFCeAssinada(3), "CLIENTE RECUSOU", "CLIENTE ACEITOU");
  InserirNota({.numero = 3});
  GuardarXml(Chave(3), editada_autorizada);
  sefaz_->RegistrarNota(NFCeAssinada(3), 100);
  servico_->Executar();

  EXPECT_THAT(sefaz_->Pedidos(Servico::Autorizacao), IsEmpty()) << Log();
  for (const int numero : {1, 2}) {
    SCOPED_TRACE(numero);
    EXPECT_EQ(Linha(Chave(numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    EXPECT_TRUE(Registrou("  A assinatura do XML da nota " + std::to_string(numero) +
                          " não confere com o seu conteúdo (alterado depois da emissão ou danificado). A nota não "
                          "será assinada de novo nem transmitida; fica pendente para análise manual."))
        << Log();
    EXPECT_EQ(Fila().count(Chave(numero)), 0u);
  }
  EXPECT_EQ(XmlGuardado(Chave(1)), editada);
  EXPECT_EQ(Conteudo(arquivo), danificada);
  EXPECT_EQ(Linha(Chave(3))->FieldByName("Situacao").AsString(), "AUTORIZADA");
  EXPECT_EQ(XmlGuardado(Chave(3)), editada_autorizada);
  EXPECT_FALSE(std::filesystem::exists(Arquivo(3, Chave(3))));
  EXPECT_EQ(servico_->CarregarPendentes(), 2);
}

// An unsigned note whose text reads "<Signature" where no signature stands (a
// comment, a CDATA section, in any letter case) is taken for a signed one, so it is
// never signed: nothing goes to SEFAZ and it stays pending as stored. The log says
// what was found, not that a signature fails to verify. A signed note edited
// afterwards whose text also reads so in a comment keeps the altered-signature line.
TEST_F(Contingencia, ANoteThatOnlyReadsSignatureIsToldSoAndNotSent) {
  const auto antes_de = [](std::string xml, const std::string& marca, const std::string& texto) {
    return xml.insert(xml.find(marca), texto);
  };
  const std::string comentario = "<!-- <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/> -->";
  const struct {
    int numero;
    std::string xml;
  } casos[] = {
      {1, antes_de(NFCeSemAssinatura(1), "</NFe>", comentario)},
      {2, antes_de(NFCeSemAssinatura(2), "</infNFe>", "<!-- conferir a <signature> do caixa -->")},
      {3, base::ReplaceAll(NFCeSemAssinatura(3), "CLIENTE RECUSOU", "<![CDATA[<SIGNATURE>]]> CLIENTE RECUSOU")},
  };
  std::map<int, std::string> guardados;
  for (const auto& c : casos) {
    InserirNota({.numero = c.numero});
    GuardarXml(Chave(c.numero), c.xml);
    guardados[c.numero] = XmlGuardado(Chave(c.numero));
  }
  const std::string editada =
      antes_de(base::ReplaceAll(NFCeAssinada(4), "CLIENTE RECUSOU", "CLIENTE ACEITOU"), "</NFe>", comentario);
  InserirNota({.numero = 4});
  GuardarXml(Chave(4), editada);
  servico_->Executar();

  EXPECT_THAT(sefaz_->Pedidos(Servico::Autorizacao), IsEmpty()) << Log();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    EXPECT_TRUE(Registrou("  O XML da nota " + std::to_string(c.numero) +
                          " traz o texto \"<Signature\" fora de uma assinatura (num comentário, por exemplo) e não "
                          "está assinado. A nota não será assinada nem transmitida; fica pendente para análise "
                          "manual."))
        << Log();
    EXPECT_FALSE(RegistrouParte("A assinatura do XML da nota " + std::to_string(c.numero) + " ")) << Log();
    EXPECT_EQ(Linha(Chave(c.numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    EXPECT_EQ(XmlGuardado(Chave(c.numero)), guardados[c.numero]);
    EXPECT_EQ(Fila().count(Chave(c.numero)), 0u);
  }
  EXPECT_TRUE(Registrou("  A assinatura do XML da nota 4 não confere com o seu conteúdo (alterado depois da emissão "
                        "ou danificado). A nota não será assinada de novo nem transmitida; fica pendente para análise "
                        "manual."))
      << Log();
  EXPECT_EQ(XmlGuardado(Chave(4)), editada);
  EXPECT_EQ(servico_->CarregarPendentes(), 4);
}

// A row whose stored XML is another note's validly signed NFC-e, in the content table
// or in the contingency file: that other note is neither asked about nor sent nor
// recorded in the row's place; the log names both keys and the row stays pending.
// An XML of the row's own contingency key is its note: sent, and recorded under the
// key it was authorised by.
TEST_F(Contingencia, OnlyTheRowsOwnNoteIsConsultedAndSent) {
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), NFCeAssinada(51));
  const auto arquivo = dir_.path() / "contingencia_2.xml";
  base::WriteFileAtomic(arquivo, NFCeAssinada(52));
  InserirNota({.numero = 2, .path_xml_contingencia = arquivo.string()});
  InserirNota({.numero = 3, .chave = Chave(3, 1), .chave_contingencia = Chave(3)});
  GuardarXml(Chave(3, 1), NFCeAssinada(3));
  servico_->Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());

  for (const int numero : {1, 2}) {
    SCOPED_TRACE(numero);
    EXPECT_TRUE(Registrou("  O XML guardado não é o desta nota: chave do XML " + Chave(50 + numero) +
                          ", chave da nota " + Chave(numero) +
                          ". A nota não será consultada nem transmitida; fica pendente para análise manual."))
        << Log();
    const auto linha = Linha(Chave(numero));
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    EXPECT_EQ(linha->FieldByName("Protocolo").AsString(), "");
    EXPECT_TRUE(Linha(Chave(50 + numero))->IsEmpty());
    EXPECT_EQ(XmlGuardado(Chave(50 + numero)), "");
    EXPECT_EQ(Fila().count(Chave(numero)) + Fila().count(Chave(50 + numero)), 0u);
  }
  EXPECT_EQ(XmlGuardado(Chave(1)), NFCeAssinada(51));
  std::vector<std::string> pedidas;
  for (const auto& p : sefaz_->Pedidos()) pedidas.push_back(p.chave);
  EXPECT_THAT(pedidas, ::testing::Each(::testing::AnyOf(Chave(3), Chave(3, 1)))) << Log();
  std::vector<std::string> enviadas;
  for (const auto& p : sefaz_->Pedidos(Servico::Autorizacao)) enviadas.push_back(p.chave);
  EXPECT_THAT(enviadas, ::testing::ElementsAre(Chave(3)));

  EXPECT_TRUE(Linha(Chave(3, 1))->IsEmpty()) << Log();
  const auto linha3 = Linha(Chave(3));
  ASSERT_FALSE(linha3->IsEmpty());
  EXPECT_EQ(linha3->FieldByName("Situacao").AsString(), "AUTORIZADA");
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(3))));
  EXPECT_THAT(XmlGuardado(Chave(3)), HasSubstr("<chNFe>" + Chave(3) + "</chNFe>"));
  EXPECT_EQ(Fila().count(Chave(3)), 1u);
  EXPECT_EQ(servico_->CarregarPendentes(), 2);
}

// The component cuts the notes it consults and sends out of the text by its
// characters: a stored text that holds another note or protocol where no parser reads
// it (a comment, a processing instruction, a CDATA section) would be asked about and
// sent in part as this note. Such a text, one that cannot be read, and one whose
// protocol is another note's are neither consulted nor sent; the log says what the
// text is, naming the keys it holds, and the row stays pending as stored.
TEST_F(Contingencia, AStoredTextThatIsNotJustItsNoteIsNeitherConsultedNorSent) {
  const std::string nota1 = NFCeAssinada(1);
  const auto protocolo = [](const std::string& chave) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>BA_4.00</verAplic><chNFe>" + chave +
           "</chNFe><nProt>129240000000001</nProt><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt></protNFe>";
  };
  const struct {
    int numero;
    std::string xml;
    std::string linha;
  } casos[] = {
      {1, "<lote><!--" + NFCeAssinada(21) + "-->" + nota1 + "</lote>",
       "  O XML guardado não é o desta nota: chave do XML " + Chave(1) + ", elemento NFe da chave " + Chave(21) +
           " dentro de um comentário, chave da nota " + Chave(1) +
           ". A nota não será consultada nem transmitida; fica pendente para análise manual."},
      {2, "<lote>" + NFCeAssinada(2) + "<?x " + protocolo(Chave(22)) + "?></lote>",
       "  O XML guardado não é o desta nota: chave do XML " + Chave(2) + ", elemento protNFe da chave " + Chave(22) +
           " dentro de uma instrução de processamento, chave da nota " + Chave(2) +
           ". A nota não será consultada nem transmitida; fica pendente para análise manual."},
      {3, base::ReplaceAll(NFCeAssinada(3), "CLIENTE RECUSOU", "CLIENTE RECUSOU<![CDATA[" + NFCeAssinada(23) + "]]>"),
       "  O XML guardado não é o desta nota: chave do XML " + Chave(3) + ", elemento NFe da chave " + Chave(23) +
           " dentro de uma seção CDATA, chave da nota " + Chave(3) +
           ". A nota não será consultada nem transmitida; fica pendente para análise manual."},
      {4, NFCeAssinada(4).substr(0, NFCeAssinada(4).size() / 2),
       "  O XML guardado da nota não pôde ser lido: XML incompleto: termina antes de fechar o elemento "},
      // Note 25 under the protocol of the row's own key: the note is named.
      {5, "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + NFCeAssinada(25) +
              protocolo(Chave(5)) + "</nfeProc>",
       "  O XML guardado não é o desta nota: chave do XML " + Chave(25) + ", protocolo da chave " + Chave(5) +
           ", chave da nota " + Chave(5) +
           ". A nota não será consultada nem transmitida; fica pendente para análise manual."},
  };
  for (const auto& caso : casos) {
    InserirNota({.numero = caso.numero});
    GuardarXml(Chave(caso.numero), caso.xml);
  }
  servico_->Executar();
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty()) << Log();
  EXPECT_FALSE(RegistrouParte("excedido")) << Log();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.numero);
    EXPECT_TRUE(RegistrouParte(caso.linha)) << Log();
    EXPECT_EQ(Linha(Chave(caso.numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
  }
  EXPECT_FALSE(RegistrouParte("não identificada")) << Log();
  EXPECT_THAT(Fila(), IsEmpty());
  EXPECT_EQ(servico_->CarregarPendentes(), static_cast<int>(std::size(casos)));
}

// A stored note in a shape the note list once cut elsewhere (beside an empty nfeProc
// or an element whose name starts with NFe, below another element of its nfeProc, its
// end tag with a blank) is the row's note as the list reads it: consulted by its key
// and, another till having had it authorised, marked so. One the list cannot read as
// that note (a name holding a character XML does not allow, an Id with a blank after
// the key, an element of more attributes than any note has, which a parser would take
// the square of to read) is refused before anything is asked, and the log says why.
TEST_F(Contingencia, AStoredNoteIsConsultedAsTheNoteListReadsIt) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  std::string atributos;
  for (int i = 0; i < 100000; ++i) atributos += " a" + std::to_string(i) + "=\"1\"";
  const struct {
    int numero;
    std::string xml;
  } lidas[] = {
      {1, "<a><nfeProc/>" + NFCeAssinada(1) + "</a>"},
      {2, "<a><NFeA/>" + NFCeAssinada(2) + "</a>"},
      {3, base::ReplaceAll(NFCeAssinada(3), "</NFe>", "</NFe >")},
      {4, "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\"><a>" + NFCeAssinada(4) + "</a></nfeProc>"},
  };
  for (const auto& caso : lidas) {
    InserirNota({.numero = caso.numero});
    GuardarXml(Chave(caso.numero), caso.xml);
    sefaz_->RegistrarNota(NFCeAssinada(caso.numero), 100);
  }
  const struct {
    int numero;
    std::string xml;
    std::string linha;
  } recusadas[] = {
      {5, base::ReplaceAll(NFCeAssinada(5), "</infNFe>", "</infNFe><a\xE2\x80\x93/>"),
       "  O XML guardado da nota não pôde ser lido: XML malformado perto do byte "},
      {6, base::ReplaceAll(NFCeAssinada(6), Chave(6) + "\"", Chave(6) + " \""),
       "  O XML guardado não é o desta nota: chave do XML " + Chave(6) +
           ", Id do infNFe com brancos junto da chave, chave da nota " + Chave(6) +
           ". A nota não será consultada nem transmitida; fica pendente para análise manual."},
      {7, base::ReplaceAll(NFCeAssinada(7), "</infNFe>", "</infNFe><x" + atributos + "/>"),
       "  O XML guardado da nota não pôde ser lido: XML com mais de 256 atributos no elemento x. A nota não será "
       "consultada nem transmitida; fica pendente para análise manual."},
  };
  for (const auto& caso : recusadas) {
    InserirNota({.numero = caso.numero});
    GuardarXml(Chave(caso.numero), caso.xml);
  }
  servico_->Executar();

  EXPECT_FALSE(RegistrouParte("Erro ao processar")) << Log();
  EXPECT_THAT(sefaz_->Pedidos(Servico::Autorizacao), IsEmpty()) << Log();
  for (const auto& caso : lidas) {
    SCOPED_TRACE(caso.numero);
    EXPECT_EQ(Linha(Chave(caso.numero))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
    EXPECT_EQ(Fila().count(Chave(caso.numero)), 1u);
  }
  for (const auto& caso : recusadas) {
    SCOPED_TRACE(caso.numero);
    EXPECT_TRUE(RegistrouParte(caso.linha)) << Log();
    EXPECT_EQ(Linha(Chave(caso.numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    for (const auto& pedido : sefaz_->Pedidos()) EXPECT_NE(pedido.chave, Chave(caso.numero));
  }
}

// A signed note whose end tag holds a blank (</NFe >), which XML allows, is the
// issued note: SEFAZ not knowing it, it goes as it was signed.
TEST_F(Contingencia, ANoteWhoseEndTagHoldsABlankGoesAsIssued) {
  const std::string emitida = base::ReplaceAll(NFCeAssinada(1), "</NFe>", "</NFe >");
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), emitida);
  servico_->Executar();

  EXPECT_FALSE(RegistrouParte("Erro ao processar")) << Log();
  ASSERT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), 1u) << Log();
  EXPECT_EQ(Linha(Chave(1))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
  EXPECT_EQ(Fila().count(Chave(1)), 1u);
}

// The window's two clicks: the count, then the confirmed run. Another till runs the
// contingency while the question is on screen: this run takes each note as its row
// now stands, leaves the ones resolved meanwhile, and goes on with those still
// pending. Nothing is marked or queued twice.
TEST_F(Contingencia, NotesResolvedByAnotherTillBetweenTheClicksAreLeft) {
  for (int numero = 1; numero <= 6; ++numero) {
    InserirNota({.numero = numero});
    GuardarXml(Chave(numero), NFCeAssinada(numero));
  }
  // The other till's send of note 6 is refused; this till's is authorised.
  sefaz_->Roteiro({{Servico::Autorizacao, Chave(6), {}, {.cStatProtocolo = 225}},
                   {Servico::Autorizacao, Chave(6), {}, {}}});
  EXPECT_EQ(servico_->CarregarPendentes(), 6);
  ASSERT_EQ(Rodar(""), Fim::Concluiu) << Logs();
  for (int numero = 1; numero <= 5; ++numero) ASSERT_EQ(Fila().count(Chave(numero)), 1u) << Logs();
  ASSERT_EQ(Linha(Chave(6))->FieldByName("Situacao").AsString(), "CONTINGENCIA") << Logs();
  sefaz_->LimparPedidos();
  log_.clear();

  servico_->Executar();
  for (int numero = 1; numero <= 5; ++numero) {
    SCOPED_TRACE(numero);
    EXPECT_TRUE(Registrou("Nota " + std::to_string(numero) + " (" + Chave(numero) +
                          ") não está mais pendente na base local (resolvida em outra execução). Nota ignorada."))
        << Log();
    EXPECT_FALSE(Registrou("  Nota " + std::to_string(numero) + " atualizada como AUTORIZADA. Chave " +
                           Chave(numero) + ", protocolo " + Linha(Chave(numero))->FieldByName("Protocolo").AsString() +
                           "."));
  }
  std::vector<std::string> pedidas;
  for (const auto& p : sefaz_->Pedidos()) pedidas.push_back(p.chave);
  EXPECT_THAT(pedidas, ::testing::Each(Chave(6))) << Log();
  EXPECT_EQ(Linha(Chave(6))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagemcloud where Action = 'AC_INTEGRAR_NOTA_ELETRONICA'"), 6);
  EXPECT_EQ(Fila().size(), 6u);
}

// An answer of 100 or 150 marks a note authorised only with a protocol of that
// note's key, with an authorisation status and a protocol number: without one, with
// a denial under it, with another note's, or without its number, the note stays
// pending for a person and nothing is sent.
TEST_F(Contingencia, AConsultationWithoutTheNotesAuthorisationMarksNothing) {
  const auto resposta = [](int cstat, const std::string& chave, const std::string& protocolo) {
    return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>BA_4.00</verAplic><cStat>" +
           std::to_string(cstat) +
           "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>29</cUF>"
           "<dhRecbto>2024-03-07T10:31:00-03:00</dhRecbto><chNFe>" +
           chave + "</chNFe>" + protocolo + "</retConsSitNFe>";
  };
  const auto protocolo = [](const std::string& chave, int cstat, const std::string& nprot) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>BA_4.00</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-03-07T10:31:00-03:00</dhRecbto>" +
           (nprot.empty() ? std::string() : "<nProt>" + nprot + "</nProt>") + "<cStat>" + std::to_string(cstat) +
           "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
  };
  // The answer, and whether the consultation itself refuses it (it binds the
  // protocol to the key asked) or hands it over for the note to be left.
  const struct {
    fakesefaz::Resposta resposta;
    bool recusada;
  } casos[] = {
      {{.mensagem = resposta(100, Chave(1), "")}, false},
      {{.cStat = 100, .cStatProtocolo = 110}, false},
      {{.mensagem = resposta(100, Chave(3), protocolo(Chave(93), 100, "129240000000093"))}, true},
      {{.mensagem = resposta(150, Chave(4), protocolo(Chave(4), 150, ""))}, true},
  };
  const int quantas = static_cast<int>(std::size(casos));
  for (int numero = 1; numero <= quantas; ++numero) {
    InserirNota({.numero = numero});
    GuardarXml(Chave(numero), NFCeAssinada(numero));
    sefaz_->Roteiro({{Servico::Consulta, Chave(numero), {}, casos[numero - 1].resposta}});
  }
  servico_->Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());
  EXPECT_THAT(sefaz_->Pedidos(Servico::Autorizacao), IsEmpty()) << Log();
  for (int numero = 1; numero <= quantas; ++numero) {
    SCOPED_TRACE(numero);
    const auto linha = Linha(Chave(numero));
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "CONTINGENCIA") << Log();
    EXPECT_EQ(linha->FieldByName("Protocolo").AsString(), "");
    if (casos[numero - 1].recusada)
      EXPECT_TRUE(RegistrouParte("  Erro ao processar a nota " + std::to_string(numero) + ": ")) << Log();
    else
      EXPECT_TRUE(Registrou("  A resposta não traz protocolo de autorização da chave eletrônica (" + Chave(numero) +
                            "); a nota não será marcada como autorizada."))
          << Log();
  }
  EXPECT_THAT(Fila(), IsEmpty());
  EXPECT_EQ(servico_->CarregarPendentes(), quantas);
}

TEST_F(Contingencia, APeriodIsResolvedNoteByNote) {
  // 1: unknown to SEFAZ, its XML stored: transmitted and authorised.
  InserirNota({.numero = 1, .path_xml = "/antigo/1.xml"});
  GuardarXml(Chave(1), NFCeAssinada(1));
  InserirMensagemMorta("nfce_mensagem_morta", Chave(1));
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(1));
  // 2 and 3: already authorised, with 100 and late with 150: marked with SEFAZ's nfeProc.
  InserirNota({.numero = 2, .situacao = "ERRO"});
  GuardarXml(Chave(2), NFCeAssinada(2));
  sefaz_->RegistrarNota(NFCeAssinada(2), 100);
  InserirNota({.numero = 3});
  GuardarXml(Chave(3), NFCeAssinada(3));
  sefaz_->RegistrarNota(NFCeAssinada(3), 150);
  // 4: unknown, transmitted and rejected: left as it was.
  InserirNota({.numero = 4});
  GuardarXml(Chave(4), NFCeAssinada(4));
  sefaz_->Roteiro({{Servico::Autorizacao, Chave(4), {}, {.cStatProtocolo = 225}}});
  // 5: the consult answers a rejection: for a person to look at.
  InserirNota({.numero = 5});
  GuardarXml(Chave(5), NFCeAssinada(5));
  sefaz_->Roteiro({{Servico::Consulta, Chave(5), {}, {.cStat = 226}}});
  // 6: unknown under its key, authorised under its contingency key.
  InserirNota({.numero = 6, .chave_contingencia = Chave(106)});
  sefaz_->RegistrarNota(NFCeAssinada(106), 100);
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(106), "chaveContingencia");
  // 7: no XML anywhere.
  InserirNota({.numero = 7});
  // 8: its XML only in the contingency file.
  const auto contingencia = dir_.path() / "contingencia_8.xml";
  base::WriteFileAtomic(contingencia, NFCeAssinada(8));
  InserirNota({.numero = 8, .path_xml_contingencia = contingencia.string()});
  // Not pending: authorised, issued online, another day, another environment.
  InserirNota({.numero = 9, .situacao = "AUTORIZADA"});
  InserirNota({.numero = 10, .forma = "NORMAL"});
  InserirNota({.numero = 11, .data = kDia + 1.5});
  InserirNota({.numero = 12, .ambiente = "PRODUCAO"});

  EXPECT_EQ(servico_->CarregarPendentes(), 8);
  EXPECT_TRUE(Registrou("8 nota(s) de contingência pendente(s) no período.")) << Log();
  servico_->Executar();
  EXPECT_THAT(sefaz_->Falhas(), IsEmpty());

  // Authorised: situation, status, protocol, the file just written and the stored nfeProc.
  for (const int numero : {1, 2, 3, 8}) {
    SCOPED_TRACE(numero);
    const std::string chave = Chave(numero);
    const auto linha = Linha(chave);
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "AUTORIZADA");
    EXPECT_EQ(linha->FieldByName("Status").AsInteger(), numero == 3 ? 150 : 100);
    EXPECT_FALSE(linha->FieldByName("Protocolo").AsString().empty());
    EXPECT_TRUE(linha->FieldByName("erro").IsNull());
    EXPECT_EQ(linha->FieldByName("PathXml").AsString(), Arquivo(numero, chave));
    const std::string arquivo = Conteudo(Arquivo(numero, chave));
    EXPECT_TRUE(app::ProtocoloAutorizado(arquivo));
    EXPECT_THAT(arquivo, HasSubstr("<chNFe>" + chave + "</chNFe>"));
    EXPECT_TRUE(base::StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", arquivo));
    EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(chave)));
    EXPECT_TRUE(Registrou("  Integração ao ZELT enfileirada (AC_INTEGRAR_NOTA_ELETRONICA)."));
  }
  // Authorised under the contingency key: the row takes that key, without XML.
  const auto linha6 = Linha(Chave(106));
  ASSERT_FALSE(linha6->IsEmpty()) << Log();
  EXPECT_EQ(linha6->FieldByName("Situacao").AsString(), "AUTORIZADA");
  EXPECT_EQ(XmlGuardado(Chave(106)), "");
  EXPECT_TRUE(Registrou("  XML autorizado não veio na consulta. Baixe-o pela aba Localizar Nota (Distribuição DFe) "
                        "para completar a custódia."));
  // Left alone.
  for (const int numero : {4, 5, 7})
    EXPECT_EQ(Linha(Chave(numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA") << numero;
  EXPECT_TRUE(Registrou("  Nota não autorizada. A base local não foi alterada."));
  EXPECT_TRUE(Registrou("  Consulta retornou situação que exige análise manual. Nota ignorada."));
  EXPECT_TRUE(Registrou("  XML de contingência não encontrado (banco e disco). A nota não consta na SEFAZ e não há o "
                        "que transmitir."));
  // Only the unknown notes with XML were sent.
  std::vector<std::string> enviadas;
  for (const auto& p : sefaz_->Pedidos(Servico::Autorizacao)) enviadas.push_back(p.chave);
  EXPECT_THAT(enviadas, ::testing::UnorderedElementsAre(Chave(1), Chave(4), Chave(8))) << Log();

  // The queue describes each note as it now stands, with the file just written.
  const auto fila = Fila();
  EXPECT_EQ(fila.size(), 5u);
  for (const int numero : {1, 2, 3, 8}) {
    const auto& m = fila.at(Chave(numero));
    EXPECT_EQ(m["pathXml"], Arquivo(numero, Chave(numero))) << numero;
    EXPECT_EQ(m["situacao"], "snAutorizada");
    EXPECT_EQ(m["formaEmissao"], "feContingenciaOffline");
  }
  EXPECT_EQ(fila.at(Chave(106))["chaveContingencia"], Chave(106));
  // Dead letters of the resolved notes are gone, by key or by contingency key.
  EXPECT_EQ(MensagensMortas(Chave(1)), 0);
  EXPECT_EQ(MensagensMortas(Chave(106)), 0);
  EXPECT_TRUE(Registrou("  Mensagem morta de resolução de contingência removida (nfce_mensagem_morta)."));
  EXPECT_TRUE(Registrou("  Mensagem morta de integração ao ZELT removida (nfce_mensagemcloud_morta)."));
  EXPECT_TRUE(Registrou("Processamento concluído."));

  // The list was emptied: the next run loads again and finds what is left.
  log_.clear();
  EXPECT_EQ(servico_->CarregarPendentes(), 3);
}

// SEFAZ has authorised the note, and its file cannot be written (a folder stands at its
// name): the note is recorded all the same, its row keeping its older path and the
// content table the authorised XML; and since every next note's file would meet the
// same, the run ends there, once, naming the file, before the next note reaches SEFAZ.
TEST_F(Contingencia, AFileThatCannotBeWrittenRecordsTheNoteAndEndsTheRun) {
  for (int numero : {2, 3}) {
    InserirNota({.numero = numero, .path_xml = "/antigo/" + std::to_string(numero) + ".xml"});
    GuardarXml(Chave(numero), NFCeAssinada(numero));
    sefaz_->RegistrarNota(NFCeAssinada(numero), 100);
  }
  std::filesystem::create_directories(Arquivo(2, Chave(2)));  // a folder in the file's place
  std::string erro;
  try {
    servico_->Executar();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "Tarefa interrompida na nota 2: Não foi possível gravar o arquivo \"" + Arquivo(2, Chave(2)) +
                      "\": há ali uma pasta, não um arquivo comum. Mova-o para outro lugar; o programa cria o arquivo de "
                      "novo. As notas seguintes não foram processadas.")
      << Log();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), erro);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [&](const std::string& l) { return l.find(Arquivo(2, Chave(2))) != std::string::npos; }),
            1)
      << Log();
  EXPECT_TRUE(Registrou("  O XML autorizado não foi gravado em disco; ele está guardado na base local, e Transmitir "
                        "Contingência grava o arquivo quando for executada de novo."))
      << Log();
  const auto linha = Linha(Chave(2));
  EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "AUTORIZADA");
  EXPECT_EQ(linha->FieldByName("PathXml").AsString(), "/antigo/2.xml");
  EXPECT_TRUE(app::ProtocoloAutorizado(XmlGuardado(Chave(2))));
  EXPECT_EQ(Fila().at(Chave(2))["pathXml"], "/antigo/2.xml");
  // The next note was not taken up.
  EXPECT_EQ(Linha(Chave(3))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
  EXPECT_EQ(sefaz_->Pedidos().size(), 1u);
  EXPECT_FALSE(Registrou("Processamento concluído."));

  // The folder moved away, as the message says, the next run writes the file from
  // the database before its notes, and goes on with them.
  std::filesystem::rename(Arquivo(2, Chave(2)), dir_.path() / "movida");
  log_.clear();
  EXPECT_EQ(servico_->CarregarPendentes(), 1) << Log();
  EXPECT_TRUE(Registrou("XML autorizado da chave " + Chave(2) + ", guardado na base local, gravado em " +
                        Arquivo(2, Chave(2)) + "."))
      << Log();
  EXPECT_THAT(Conteudo(Arquivo(2, Chave(2))), HasSubstr("<chNFe>" + Chave(2) + "</chNFe>"));
  EXPECT_TRUE(app::ProtocoloAutorizado(Conteudo(Arquivo(2, Chave(2)))));
  servico_->Executar();
  EXPECT_EQ(Linha(Chave(3))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
  EXPECT_TRUE(std::filesystem::is_regular_file(Arquivo(3, Chave(3))));
  // The row keeps its older path, as the queue's message named it.
  EXPECT_EQ(Linha(Chave(2))->FieldByName("PathXml").AsString(), "/antigo/2.xml");
}

TEST_F(Contingencia, NothingToTransmitAndFailuresBeforeAnyNote) {
  InserirNota({.numero = 1});
  EXPECT_EQ(servico_->ChaveEletronica(" " + Chave(99) + " ").CarregarPendentes(), 0);
  servico_->Executar();
  EXPECT_TRUE(Registrou("Nada a transmitir.")) << Log();
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());

  // Without a certificate anywhere the run stops before the first note.
  servico_->ChaveEletronica("");
  RemoverCertificadoLocal();
  EXPECT_THROW(servico_->Executar(), std::exception);
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_EQ(Linha(Chave(1))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
}

// SEFAZ answered, with a fault of its own for that request: that note's failure. A
// transport that gets no answer at all ends the run instead (servico_fora_test).
TEST_F(Contingencia, AFaultAnsweredForOneNoteEndsOnlyThatNote) {
  InserirNota({.numero = 1});
  InserirNota({.numero = 2});
  GuardarXml(Chave(1), NFCeAssinada(1));
  GuardarXml(Chave(2), NFCeAssinada(2));
  sefaz_->RegistrarNota(NFCeAssinada(2), 100);
  sefaz_->Roteiro({{Servico::Consulta, Chave(1), {}, {.falha = fakesefaz::Falha::Http500}}});
  servico_->Executar();
  EXPECT_TRUE(RegistrouParte("  Erro ao processar a nota 1: ")) << Log();
  EXPECT_EQ(Linha(Chave(1))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
  EXPECT_EQ(Linha(Chave(2))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
}

TEST_F(Contingencia, OneTaskAtATime) {
  InserirNota({.numero = 1});
  // A second task started from inside the first (the window pumps its message loop
  // at every log line) is refused, and the first goes on.
  bool recusada = false;
  hub_->Log()->OnLog([&](const std::string& linha) {
    log_.push_back(linha);
    if (linha.find("pendente(s) no período") == std::string::npos || recusada) return;
    try {
      servico_->CarregarPendentes();
    } catch (const base::Exception& e) {
      recusada = std::string(e.what()) == app::kMensagemTarefaEmExecucao;
    }
  });
  EXPECT_EQ(servico_->CarregarPendentes(), 1);
  EXPECT_TRUE(recusada);
  // Once it ended, the next one runs.
  EXPECT_EQ(servico_->CarregarPendentes(), 1);
}

// SEFAZ's answer with a protocol that is not the note's, in the answer to the send or
// in the receipt poll after it: the note stays pending, and the log says which field
// disagreed instead of a status that was not the note's. The same for the note's own
// protocol that also names another note (a second infProt, a second chNFe, an infProt
// nested deeper): it authorises nothing.
TEST_F(Contingencia, ARefusedProtocolIsLoggedByTheFieldThatDisagreed) {
  const auto protocolo = [](const std::string& chave, const std::string& digest) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>BA_4.00</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-03-07T10:31:00-03:00</dhRecbto><nProt>129240000000001</nProt><digVal>" + digest +
           "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
  };
  const auto resposta = [](const std::string& raiz, const std::string& prot) {
    return "<" + raiz + " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>"
           "BA_4.00</verAplic>" + (raiz == "retConsReciNFe" ? "<nRec>291000000000001</nRec>" : "") +
           "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>29</cUF><dhRecbto>2024-03-07T10:31:00-03:00"
           "</dhRecbto>" + prot + "</" + raiz + ">";
  };
  const std::string outro_digest = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  struct Caso {
    int numero;
    bool recibo;  // answered 103, the protocol in the poll
    std::string chave_protocolo;
    bool digest_da_nota;
    std::string erro;  // the whole message; empty: one that says the answer names another note
    // The protocol as SEFAZ's answer carries it, from the note's own.
    std::function<std::string(const std::string&)> forma = [](const std::string& prot) { return prot; };
  };
  // Another note's infProt, or its key, slipped into the note's protocol.
  const auto inserir = [](const std::string& depois_de, const std::string& texto) {
    return [depois_de, texto](std::string prot) {
      const std::size_t pos = prot.find(depois_de);
      return pos == std::string::npos ? prot : prot.insert(pos + depois_de.size(), texto);
    };
  };
  const std::string outro_prot = "<infProt><tpAmb>2</tpAmb><verAplic>BA_4.00</verAplic><chNFe>" + Chave(58) +
                                 "</chNFe><dhRecbto>2024-03-07T10:31:00-03:00</dhRecbto><nProt>129240000000058</nProt>"
                                 "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>";
  const Caso casos[] = {
      {1, false, Chave(51), true,
       "Protocolo da chave " + Chave(51) + " não pertence ao documento " + Chave(1) + " (chNFe não confere)."},
      {2, false, Chave(2), false, "DigestValue do documento " + Chave(2) + " não confere."},
      {3, true, Chave(53), true,
       "Protocolo da chave " + Chave(53) + " não pertence ao documento " + Chave(3) + " (chNFe não confere)."},
      {4, true, Chave(4), false, "DigestValue do documento " + Chave(4) + " não confere."},
      {5, false, Chave(5), true, "", inserir("</infProt>", outro_prot)},
      {6, true, Chave(6), true, "", inserir("</infProt>", outro_prot)},
      {7, false, Chave(7), true, "", inserir("</chNFe>", "<chNFe>" + Chave(58) + "</chNFe>")},
      {8, true, Chave(8), true, "", inserir("</xMotivo>", "<obs>" + outro_prot + "</obs>")},
  };
  std::map<int, std::string> emitidas;
  for (const Caso& c : casos) {
    const std::string emitida = emitidas[c.numero] = NFCeAssinada(c.numero);
    InserirNota({.numero = c.numero});
    GuardarXml(Chave(c.numero), emitida);
    const std::string prot =
        c.forma(protocolo(c.chave_protocolo, c.digest_da_nota ? app::DigestValueNFe(emitida) : outro_digest));
    if (c.recibo) {
      sefaz_->Roteiro({{Servico::Autorizacao, Chave(c.numero), {}, {.cStat = 103}},
                       {Servico::RetAutorizacao, Chave(c.numero), {}, {.mensagem = resposta("retConsReciNFe", prot)}}});
    } else {
      sefaz_->Roteiro({{Servico::Autorizacao, Chave(c.numero), {}, {.mensagem = resposta("retEnviNFe", prot)}}});
    }
  }
  servico_->Executar();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numero);
    const std::string inicio = "  Erro ao processar a nota " + std::to_string(c.numero) + ": ";
    if (c.erro.empty())
      EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), [&](const std::string& linha) {
        return linha.rfind(inicio, 0) == 0 && linha.find("nomeia outra NF-e") != std::string::npos;
      })) << Log();
    else
      EXPECT_TRUE(Registrou(inicio + c.erro)) << Log();
    const auto linha = Linha(Chave(c.numero));
    EXPECT_EQ(linha->FieldByName("Situacao").AsString(), "CONTINGENCIA");
    EXPECT_EQ(linha->FieldByName("Protocolo").AsString(), "");
    EXPECT_EQ(XmlGuardado(Chave(c.numero)), emitidas[c.numero]);
  }
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), std::size(casos));
  EXPECT_FALSE(RegistrouParte("  SEFAZ: retorno 100")) << Log();
  EXPECT_FALSE(RegistrouParte("  SEFAZ: retorno 103")) << Log();
  EXPECT_FALSE(RegistrouParte("  Nota não autorizada.")) << Log();
  EXPECT_THAT(Fila(), IsEmpty());
}

// An answer SEFAZ never sends, that would cost far more to read or to keep than its
// size, fails its note, and why reaches the note's line: an element of 100,000
// attributes (1.1 MB) is refused before it is parsed; a prefix of 1 MB, or an xml:lang
// of 1 MB, around the signed registrations of 300 events once the first is read. The
// note stays pending and the next one goes on.
TEST_F(Contingencia, AnAnswerThatWouldCostFarMoreThanItsSizeFailsItsNoteSayingWhy) {
  const std::string cem_mil = amostras::Atributos(100000);
  const std::string mega(1 << 20, 'u');
  const std::string em_volta = "XML com mais de 2048 bytes de declarações de namespace e atributos xml: em volta da "
                               "parte assinada retEvento";
  const struct {
    std::string naRaiz;
    int eventos;
    std::string motivo;
  } casos[] = {
      {cem_mil, 0, "XML com mais de 256 atributos no elemento retConsSitNFe"},
      {" xmlns:p=\"" + mega + "\"", 300, em_volta},
      {" xml:lang=\"" + mega + "\"", 300, em_volta},
  };
  const int quantas = static_cast<int>(std::size(casos));
  for (int numero = 1; numero <= quantas; ++numero) {
    const auto& c = casos[numero - 1];
    InserirNota({.numero = numero});
    GuardarXml(Chave(numero), NFCeAssinada(numero));
    const std::string resposta = amostras::RetConsSitCancelada(Chave(numero), c.naRaiz, c.eventos);
    sefaz_->Roteiro({{Servico::Consulta, Chave(numero), {}, {.mensagem = resposta}}});
  }
  InserirNota({.numero = quantas + 1});
  GuardarXml(Chave(quantas + 1), NFCeAssinada(quantas + 1));
  sefaz_->RegistrarNota(NFCeAssinada(quantas + 1), 100);
  servico_->Executar();
  for (int numero = 1; numero <= quantas; ++numero) {
    SCOPED_TRACE(numero);
    EXPECT_TRUE(Registrou("  Erro ao processar a nota " + std::to_string(numero) +
                          ": Erro ao obter resposta do webservice.\r\nResposta recusada: " + casos[numero - 1].motivo +
                          ", o que nenhuma resposta da SEFAZ tem."))
        << Log();
    EXPECT_EQ(Linha(Chave(numero))->FieldByName("Situacao").AsString(), "CONTINGENCIA");
  }
  EXPECT_THAT(sefaz_->Pedidos(Servico::Autorizacao), IsEmpty());
  EXPECT_EQ(Linha(Chave(quantas + 1))->FieldByName("Situacao").AsString(), "AUTORIZADA") << Log();
}

}  // namespace
}  // namespace tarefas
