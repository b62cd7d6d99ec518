// The JSON wire rules of the cloud models and their own operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "base/base64.h"
#include "base/files.h"
#include "cloud/clients/nfce.h"
#include "cloud/models/cadastro.h"
#include "cloud/models/json_mapping.h"
#include "cloud/models/nota_fiscal.h"
#include "cloud/support/comma_locale.h"
#include "support/pasta_temporaria.h"

namespace {

// ModelToJson writes every member, even empty text, a zero number, an empty array and an empty
// date; RemoveEmptyValues then drops those, but keeps a false boolean and the text "0", so only
// values that are truly empty go.
TEST(JsonMappingTest, TextPathKeepsEveryMemberObjectPathDropsEmptyOnes) {
  TVelmoraModeloRegraFiscal regra;
  regra.descricao = "";
  regra.ncm = "0";
  regra.aliquotaIcms = base::Currency::Parse("18");
  regra.AddCreditoPresumido("", 0);  // an element whose members are all empty
  TJsonValue all = ModelToJson(regra);
  EXPECT_EQ(all["descricao"], "");
  EXPECT_EQ(all["aliquotaPis"], 0);
  EXPECT_EQ(all["itens"], TJsonValue::array());
  EXPECT_EQ(all["dataInicioVigencia"], "");
  EXPECT_EQ(all["tributacaoRegular"], false);

  // Works in place on `all`, so the same value is checked before and after.
  RemoveEmptyValues(all);
  EXPECT_FALSE(all.contains("descricao"));
  EXPECT_FALSE(all.contains("aliquotaPis"));
  EXPECT_FALSE(all.contains("itens"));
  EXPECT_FALSE(all.contains("dataInicioVigencia"));
  EXPECT_EQ(all["ncm"], "0");  // the text "0" stays
  EXPECT_EQ(all["tributacaoRegular"], false);
  // The currency parsed from "18" is written as the JSON number 18, not as text.
  EXPECT_EQ(all["aliquotaIcms"], 18);
  // The array keeps its (cleaned) element.
  EXPECT_EQ(JsonText(all["creditosPresumidos"]), "[{}]");
}

// An object member is dropped when nothing is left in it once its empty members are gone: only
// cscProducao keeps its id, and the regime stays because its identifier text is not empty.
TEST(JsonMappingTest, NestedObjectsThatEndUpEmptyAreDropped) {
  TVelmoraModeloEmpresa empresa;
  empresa.cscProducao.id = "1";
  TJsonValue json = ModelToJson(empresa);
  RemoveEmptyValues(json);
  EXPECT_FALSE(json.contains("cscHomologacao"));
  EXPECT_FALSE(json.contains("endereco"));
  EXPECT_EQ(JsonText(json), R"({"regime":"rRegimeNormal","cscProducao":{"id":"1"}})");
}

// A prefix check, since rfind from 0 can only match at the start: _id comes first, then the
// company's own members in order.
TEST(JsonMappingTest, CompanyWritesItsOwnMembersFirstAndOneId) {
  TVelmoraModeloEmpresa empresa;
  empresa._id = "E9";
  const std::string text = JsonText(ModelToJson(empresa));
  EXPECT_EQ(text.rfind(R"({"_id":"E9","regime":"rRegimeNormal","cnae":"","logotipo":"","cscHomologacao")", 0), 0u)
      << text;
  // Searching from offset 5, past the first key, proves that no second _id is written further on.
  EXPECT_EQ(text.find("_id", 5), std::string::npos);
}

// Each case is checked in both directions: value to text, and text back to value.
struct DateCase {
  base::TDateTime value;
  const char* text;
};

// Three forms: a date alone, a date with a time, and a time alone that begins with "T". Zero
// writes as empty text, and empty text reads back as zero.
TEST(JsonMappingTest, DatesHaveThreeFormsAndZeroIsEmpty) {
  const DateCase cases[] = {
      {0, ""},
      {base::EncodeDate(2024, 2, 29), "2024-02-29"},
      {base::EncodeDateTime(2024, 2, 29, 13, 5, 9), "2024-02-29T13:05:09"},
      {base::EncodeTime(13, 5, 9), "T13:05:09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToJsonText(c.value), c.text);
    // Read back within 1e-8 rather than exactly, since a time is held as a floating-point value.
    EXPECT_NEAR(JsonTextToDateTime(c.text), c.value, 1e-8) << c.text;
  }
  // The reader also takes slashes, and a space before the time. The milliseconds and the offset
  // are dropped: "13:05:09.123-03:00" reads as 13:05:09, with no shift.
  EXPECT_EQ(JsonTextToDateTime("2024/02/29"), base::EncodeDate(2024, 2, 29));
  EXPECT_EQ(JsonTextToDateTime("2024-02-29 13:05:09.123-03:00"), base::EncodeDateTime(2024, 2, 29, 13, 5, 9));
  // A month of 13 with a day of 40, or text that is no date, reads as 0 rather than throwing.
  EXPECT_EQ(JsonTextToDateTime("2024-13-40"), 0);
  EXPECT_EQ(JsonTextToDateTime("ontem"), 0);
}

struct FloatCase {
  double value;
  const char* text;
};

TEST(JsonMappingTest, FloatTextFollowsTheGeneralFormat) {
  const FloatCase cases[] = {
      {0, "0"},        {12, "12"},           {-0.5, "-0.5"},         {0.1 + 0.2, "0.3"},
      {1e15, "1E15"},  {123456789012345, "123456789012345"},        {0.00001, "0.00001"},
      {1.5e-6, "1.5E-6"}, {2.675, "2.675"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// A Qt program takes the session's locale; a Brazilian one writes "12,5".
TEST(JsonMappingTest, NumbersIgnoreTheProcessLocale) {
  // Skipped, not passed, when no such locale can be made, since the test would then show nothing.
  CommaDecimalLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  TVelmoraModeloNotaEletronica nota;
  nota.valorTotal = base::Currency::Parse("12.5");
  nota.numeroNota = 0.25;
  // A currency and a double are both written with a point under a comma locale.
  const std::string text = JsonText(ModelToJson(nota));
  EXPECT_NE(text.find(R"("valorTotal":12.5)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("numeroNota":0.25)"), std::string::npos) << text;
  // Reading goes through the same rule, so "12.5" and "0.25" come back exactly.
  const auto back = JsonToModel<TVelmoraModeloNotaEletronica>(TJsonValue::parse(text));
  EXPECT_EQ(back->valorTotal, nota.valorTotal);
  EXPECT_EQ(back->numeroNota, 0.25);
}

TEST(JsonMappingTest, ReadingIsTolerantAndTrimsTheStateRegistration) {
  // {"$oid": ...} and {"$date": ...} wrappers are unwrapped. A null member and an unknown member
  // are passed over without error.
  const auto json = TJsonValue::parse(R"({
      "_id": {"$oid": "64a1"}, "inscricaoEstadual": "  123456  ", "regime": "rSimplesNacional",
      "cscProducao": {"id": "000001", "codigo": "ABC"}, "endereco": {"uf": "SP"}, "nome": null,
      "desconhecido": 1})");
  const auto empresa = JsonToModel<TVelmoraModeloEmpresa>(json);
  EXPECT_EQ(empresa->_id, "64a1");
  // inscricaoEstadual is read through an accessor and comes back with the spaces on both sides
  // trimmed.
  EXPECT_EQ(empresa->inscricaoEstadual(), "123456");
  EXPECT_EQ(empresa->regime, TDFRegime::rSimplesNacional);
  EXPECT_EQ(empresa->cscProducao.codigo, "ABC");
  EXPECT_EQ(empresa->endereco.uf, "SP");

  // Text where a number or boolean is expected is converted where it can be: "abc" gives status 0,
  // "TRUE" reads as true whatever its case, and "15.5" reads as 15.5.
  const auto nota = JsonToModel<TVelmoraModeloNotaEletronica>(TJsonValue::parse(
      R"({"status":"abc","integrado":"TRUE","numeroNota":"15.5","situacao":"snNovaSituacao","dataEmissao":{"$date":"2024-01-02"}})"));
  EXPECT_EQ(nota->status, 0);
  EXPECT_TRUE(nota->integrado);
  EXPECT_EQ(nota->numeroNota, 15.5);
  EXPECT_EQ(nota->situacao, TDFSituacaoNota::snEmAberto);  // unknown identifier: unchanged
  EXPECT_EQ(nota->dataEmissao, base::EncodeDate(2024, 1, 2));
  // tipoOperacao is absent here, so it keeps the model's default.
  EXPECT_EQ(nota->tipoOperacao, TDFTipoOperacao::toSaida);

  // A currency member with text that is no number is not tolerated: it fails the whole read.
  try {
    JsonToModel<TVelmoraModeloNotaEletronica>(TJsonValue::parse(R"({"valorTotal":"doze"})"));
    FAIL();
  } catch (const base::Exception& e) {
    // Only the start of the message is fixed; the rest may name the cause.
    EXPECT_EQ(std::string(e.what()).rfind("Error on read property valorTotal from json: ", 0), 0u);
  }
}

// A money value past the currency's range must not read as 0: the note would carry
// a total that no one sent.
TEST(JsonMappingTest, MoneyOutOfRangeFailsTheRead) {
  // All of these lie outside the currency's range: 922337203685477.6 sits just past its top,
  // 99999999999999999999 is more than 64 bits hold, and the others are far out. Each must throw,
  // not read as 0.
  for (const char* value : {"1e300", "-1e300", "1e20", "922337203685477.6", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    try {
      JsonToModel<TVelmoraModeloNotaEletronica>(TJsonValue::parse(std::string(R"({"valorTotal":)") + value + "}"));
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Error on read property valorTotal from json: ", 0), 0u) << e.what();
    }
  }
  // A value just inside the bottom of the range is still read exactly.
  const auto nota = JsonToModel<TVelmoraModeloNotaEletronica>(TJsonValue::parse(R"({"valorTotal":-922337203685477.5})"));
  EXPECT_EQ(nota->valorTotal, base::Currency::Parse("-922337203685477.5"));
}

// Writing, reading and writing again must give the same text, so nested lists, a credit inside an
// item's rule and enumerations all survive the trip.
TEST(JsonMappingTest, RoundTripKeepsNestedListsAndEnumerations) {
  TVelmoraModeloNotaFiscal nota;
  nota.RP = "77";
  nota.valorTotalNF = base::Currency::Parse("10.25");
  nota.destinatario.indicadorIE = TDFIndicadorIE::ieIsento;
  nota.itens.New()->regraFiscal.AddCreditoPresumido("CP1", 2.5);
  nota.pagamentos.New()->forma = TDFFormaPagamento::fpPIX;
  const std::string text = JsonText(ModelToJson(nota));
  // An enumeration is written as its identifier text, and the nested recipient writes its own
  // member before its _id.
  EXPECT_NE(text.find(R"("destinatario":{"indicadorIE":"ieIsento","_id":"")"), std::string::npos);
  const auto back = JsonToModel<TVelmoraModeloNotaFiscal>(TJsonValue::parse(text));
  // The second writing is compared with the first, text for text.
  EXPECT_EQ(JsonText(ModelToJson(*back)), text);
  EXPECT_EQ(back->pagamentos[0]->forma, TDFFormaPagamento::fpPIX);
}

// The keys go out both as numeroNFSe and as chaveEletronica, each as a JSON array.
TEST(ModelsTest, EmailWritesTheKeysUnderBothNames) {
  TVelmoraModeloEmail email;
  email.chaves = {"K1"};
  // AddDestinatario returns the model, so a Cc recipient can be chained after it.
  email.AddDestinatario("a@b", "Ana").AddDestinatarioCc("c@d", "Caio");
  const auto json = ModelToJson(email);
  EXPECT_EQ(JsonText(json["numeroNFSe"]), R"(["K1"])");
  EXPECT_EQ(JsonText(json["chaveEletronica"]), R"(["K1"])");
  EXPECT_EQ(json["destinatariosCc"][0]["nome"], "Caio");
}

// A new account writes homologation, a normal RP situation, emitir false, an account object and an
// empty item list.
TEST(ModelsTest, NewAccountHasItsDefaults) {
  TVelmoraModeloConta conta;
  const auto json = ModelToJson(conta);
  EXPECT_EQ(json["ambiente"], "taHomologacao");
  EXPECT_EQ(json["situacaoRP"], "srNormal");
  EXPECT_EQ(json["emitir"], false);
  EXPECT_TRUE(json["contaNFCe"].is_object());
  EXPECT_EQ(json["contaItens"], TJsonValue::array());
  // With no payment, ActivePagamento throws an out-of-range error; after AddPagamento it returns
  // the new payment, whose forma defaults to fpDinheiro.
  EXPECT_THROW(conta.ActivePagamento(), base::EArgumentOutOfRangeException);
  conta.AddPagamento()->valor = 3;
  EXPECT_EQ(conta.ActivePagamento()->forma, TDFFormaPagamento::fpDinheiro);
}

// Change is the total minus the sum of payments. With no payments it is the whole 10; with
// payments of 4 and 6.5 it is 10 - 10.5 = -0.5, negative when overpaid.
TEST(ModelsTest, ChangeIsTotalMinusPayments) {
  TVelmoraModeloNotaFiscal nota;
  nota.valorTotalNF = base::Currency::FromInt(10);
  nota.CalcularTroco();
  EXPECT_EQ(nota.valorTroco, base::Currency::FromInt(10));
  // Here AddPagamento returns an index into pagamentos, unlike the account's, which returns the
  // payment itself.
  nota.pagamentos[nota.AddPagamento()]->valor = 4;
  nota.pagamentos[nota.AddPagamento()]->valor = 6.5;
  nota.CalcularTroco();
  EXPECT_EQ(nota.valorTroco, base::Currency::Parse("-0.5"));
}

TEST(ModelsTest, SmallOperations) {
  TVelmoraModeloNotaEletronica nota;
  // With no xmlContent there is no recipient file. Once content is set, the file is named after
  // chaveEletronica.
  EXPECT_EQ(nota.XmlDestinatario(), nullptr);
  nota.xmlContent = "PHg+";
  nota.chaveEletronica = "K1";
  EXPECT_EQ(nota.XmlDestinatario()->fileName, "K1");

  TVelmoraModeloAnexo anexo;
  // A null stream clears it. A string of three bytes with a NUL in the middle comes back whole.
  anexo.SetStream(nullptr);
  EXPECT_EQ(anexo.GetStream(), nullptr);
  const std::string bytes("a\0b", 3);
  anexo.SetStream(&bytes);
  EXPECT_EQ(*anexo.GetStream(), bytes);

  TVelmoraModeloTipoDebCred tipo;
  // A blank tax id adds nothing and still returns the model for chaining. A non-blank id is kept
  // as given, leading space included, and becomes the active one.
  EXPECT_EQ(&tipo.AddImposto("   "), &tipo);
  EXPECT_EQ(tipo.impostos.Count(), 0);
  tipo.AddImposto(" I1");
  EXPECT_EQ(tipo.ActiveImposto()->_idImposto, " I1");
}

// An enumeration value outside its identifiers gives empty text rather than throwing.
TEST(ModelsTest, EnumerationTextsAndHelpers) {
  EXPECT_EQ(TEnumHelper<TDFSituacaoNota>::ToString(TDFSituacaoNota::snInutilizada), "snInutilizada");
  EXPECT_EQ(TEnumHelper<TDFReinfClassificacaoTributariaTabela08>::ToString(
                TDFReinfClassificacaoTributariaTabela08::ctEmpresaDecreto5_436_2005),
            "ctEmpresaDecreto5_436_2005");
  EXPECT_EQ(TEnumHelper<TDFTipoRegraDC>::ToString(static_cast<TDFTipoRegraDC>(99)), "");
  // Some helpers map to other texts than the identifier: a one-letter code, an upper-case word, or
  // accented Portuguese.
  EXPECT_EQ(TDFIndicadorArredondamentoHelper::ToValue(TDFIndicadorArredondamento::iaTruncamento), "T");
  EXPECT_EQ(TDFReinfSituacaoTransmissaoHelper::ToString(TDFReinfSituacaoTransmissao::stExcluido), "EXCLUIDO");
  EXPECT_EQ(TDFProcessoSituacaoHelper::ToString(TDFProcessoSituacao::psConcluido), "Concluído");
  EXPECT_EQ(TDFTipoAlteracaoHelper::ToString(static_cast<TDFTipoAlteracao>(3)), "");
}

TEST(ArquivoTest, FilesTravelAsOneLineOfBase64) {
  const nfce_teste::PastaTemporaria pasta{"cloud-arquivo-test"};
  const std::filesystem::path& dir = pasta.Caminho();
  const auto file = dir / "dados.bin";
  base::WriteFileAtomic(file, std::string(100, '\xff'));
  // Passing true removes the source file once it has been read.
  const auto payload = TPluginModeloArquivo::LoadFromFile(file, true);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(payload->fileName, "dados.bin");
  // 100 bytes encode to ceil(100 / 3) * 4 = 136 characters; any line break would make the text
  // longer, so this shows a single line.
  EXPECT_EQ(payload->content.size(), 136u);
  payload->saveToFile(dir / "copia.bin");
  EXPECT_EQ(base::ReadFileBytes(dir / "copia.bin"), std::string(100, '\xff'));

  EXPECT_EQ(TPluginModeloArquivo::ContentToBase64("")->content, "");
  // The CR and LF are gone once decoded, so they are stripped before encoding.
  EXPECT_EQ(TPluginModeloArquivo::ContentToBase64("a\r\nÇ")->decode(), "aÇ");
  // A missing file, with removal off, raises the not-found error whose message gives the full
  // path.
  try {
    TPluginModeloArquivo::LoadFromFile(dir / "nada.bin", false);
    FAIL();
  } catch (const base::EFileNotFoundException& e) {
    EXPECT_EQ(e.Message(), "Arquivo " + (dir / "nada.bin").string() + " não encontrado");
  }
  // ToFile turns each LF into CRLF and ends the text with a CRLF.
  TPluginModeloArquivo::ToFile("um\ndois", dir / "texto.txt");
  EXPECT_EQ(base::ReadFileBytes(dir / "texto.txt"), "um\r\ndois\r\n");
}

// A folder of its own for a test, removed afterwards; optionally the current folder
// for the test's life.
class ScratchFolder {
 public:
  // Always makes the "dentro" subfolder. When entering, it saves the current folder first so that
  // it can be restored.
  explicit ScratchFolder(const std::string& name, bool enter = false) : pasta_(name) {
    std::filesystem::create_directories(Path() / "dentro");
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(Path() / "dentro");
    }
  }
  // The body runs before pasta_ is destroyed, so the process leaves the folder before it is
  // removed. The error is ignored because a destructor must not throw.
  ~ScratchFolder() {
    std::error_code ignored;
    if (!old_.empty()) std::filesystem::current_path(old_, ignored);
  }
  const std::filesystem::path& Path() const { return pasta_.Caminho(); }

 private:
  // Owns the folder on disk and removes it when destroyed.
  nfce_teste::PastaTemporaria pasta_;
  // Empty unless the folder was entered; the destructor relies on that.
  std::filesystem::path old_;
};

// Names in a payload or a key come from the service: only their name part is used,
// so no answer can write outside the folder a file is saved in.
TEST(ArquivoTest, FileNamesFromTheServerKeepOnlyTheirNamePart) {
  // Entered, so saveToFile with no folder writes into "dentro", the current folder.
  ScratchFolder scratch("cloud-nome-arquivo", /*enter=*/true);
  const auto inside = scratch.Path() / "dentro";
  const std::string absolute = (scratch.Path() / "fora.xml").string();
  // Parent steps, backslashes, an absolute path and subfolders must all reduce to fora.xml inside
  // the current folder.
  for (const std::string& name : {std::string("../fora.xml"), std::string("..\\..\\fora.xml"), absolute,
                                  std::string("sub/pasta/fora.xml")}) {
    SCOPED_TRACE(name);
    TPluginModeloArquivo payload;
    payload.fileName = name;
    payload.content = base::EncodeBase64("<nfeProc/>");
    payload.saveToFile();
    EXPECT_EQ(base::ReadFileBytes(inside / "fora.xml"), "<nfeProc/>");
    // Removed each round, so the next name's check cannot pass on an earlier file.
    std::filesystem::remove(inside / "fora.xml");
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "fora.xml"));
  }
  // Names with no usable name part — empty, "..", one ending in "." or "/", or one holding a NUL —
  // must throw rather than write.
  for (const std::string& name : std::vector<std::string>{"", "..", "a/.", "pasta/", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    TPluginModeloArquivo payload;
    payload.fileName = name;
    payload.content = base::EncodeBase64("x");
    EXPECT_THROW(payload.saveToFile(), base::Exception);
  }
  // No failed save left a file behind.
  EXPECT_TRUE(std::filesystem::is_empty(inside));

  // The note's recipient XML is named after its key.
  TVelmoraModeloNotaEletronica nota;
  // The key carries parent steps; the file saved is named by its last part only.
  nota.chaveEletronica = "../../35240112345678000190650010000000011000000019";
  nota.xmlContent = base::EncodeBase64("<nfeProc/>");
  nota.XmlDestinatario()->saveToFile();
  EXPECT_TRUE(std::filesystem::exists(inside / "35240112345678000190650010000000011000000019"));
}

// The certificate fetched from the cloud holds the shop's private key.
TEST(CertificadoTest, SavedCertificateIsForItsOwnerOnly) {
  namespace fs = std::filesystem;
  // Not entered: every path here is given in full.
  ScratchFolder scratch("cloud-certificado");
  TVelmoraModeloCertificadoDigital certificado;
  certificado.certificado = base::EncodeBase64("PFX-BYTES");
  const auto file = scratch.Path() / "Empresas" / "123_ISENTO" / "Cert" / "123.pfx";
  // A umask of 0 holds back no bits, so the modes seen are only the ones the code sets; it is
  // restored right after.
  const mode_t old_mask = ::umask(0);  // so only the code's own modes count
  certificado.SaveToFile(file);
  // A file with wider modes already there is overwritten, to show that an existing file is
  // narrowed too.
  base::WriteFileAtomic(scratch.Path() / "dentro" / "antigo.pfx", "OLD");  // 0644
  certificado.SaveToFile(scratch.Path() / "dentro" / "antigo.pfx");
  ::umask(old_mask);

  EXPECT_EQ(base::ReadFileBytes(file), "PFX-BYTES");
  const auto owner_rw = fs::perms::owner_read | fs::perms::owner_write;
  // Read and write for the owner only, 0600.
  EXPECT_EQ(fs::status(file).permissions(), owner_rw);
  EXPECT_EQ(fs::status(scratch.Path() / "dentro" / "antigo.pfx").permissions(), owner_rw);
  // Its own folder is the owner's alone; the folders above it are made as the umask
  // says (here, none held back), as any other.
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  // The folders above are made with every bit, 0777, since the umask held none back.
  for (const auto& folder : {file.parent_path().parent_path(), scratch.Path() / "Empresas"}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::all) << folder;
  }
  // Written through a temporary file that does not stay behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// The defaults are a 120-second timeout, token auth and homologation.
TEST(RootClientTest, DefaultsAndSettings) {
  TVelmoraClient client;
  EXPECT_EQ(client.Timeout(), 120000);
  EXPECT_EQ(client.AuthType(), TDFAuthType::atToken);
  EXPECT_EQ(client.AmbienteNFCe(), TDFAmbiente::taHomologacao);
  EXPECT_EQ(client.AmbienteReinf(), TDFAmbiente::taHomologacao);
  EXPECT_EQ(client.NomeSistema(), "test_cloud");
  EXPECT_EQ(client.VersaoSistema(), "");

  // A blank AuthUrl falls back to BaseUrl. A given one is kept untrimmed, leading space included.
  client.BaseUrl("https://zelt/").AuthUrl("   ");
  EXPECT_EQ(client.AuthUrl(), "https://zelt/");
  client.AuthUrl(" https://auth/");
  EXPECT_EQ(client.AuthUrl(), " https://auth/");

  // AmbienteVelmora sets all five service environments at once.
  client.AmbienteVelmora(TDFAmbiente::taProducao);
  for (auto a : {client.AmbienteMDe(), client.AmbienteNFe(), client.AmbienteNFCe(), client.AmbienteNFSe(),
                 client.AmbienteReinf()}) {
    EXPECT_EQ(a, TDFAmbiente::taProducao);
  }
  // The sub-clients are the same objects on every call, so state set on one stays for later calls.
  EXPECT_EQ(&client.NFCe(), &client.NFCe());
  EXPECT_EQ(&client.NFCe().NotaFiscal(), &client.NFCe().NotaFiscal());
}

// The first value read is kept: changing the variable afterwards does not change the name.
TEST(RootClientTest, ComputerNameIsReadOnce) {
  setenv("COMPUTERNAME", "LOJA-7", 1);
  TVelmoraClient client;
  EXPECT_EQ(client.NomeDoComputador(), "LOJA-7");
  setenv("COMPUTERNAME", "OUTRA", 1);
  EXPECT_EQ(client.NomeDoComputador(), "LOJA-7");
}

}  // namespace
