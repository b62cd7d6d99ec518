// The models of the NFS-e, MD-e, PAF and EFD-Reinf domains, the data packet and the
// root client's facades.
#include "cloud/clients/brasil.h"
#include "cloud/clients/mde.h"
#include "cloud/clients/nfce.h"
#include "cloud/clients/nfe.h"
#include "cloud/clients/nfse.h"
#include "cloud/clients/paf.h"
#include "cloud/clients/produto.h"
#include "cloud/clients/reinf.h"
#include "cloud/clients/report.h"
#include "cloud/models/mde.h"
#include "cloud/models/nfse.h"
#include "cloud/models/paf.h"
#include "cloud/models/reinf.h"
#include <gtest/gtest.h>

namespace {

// SetHoraAlteracao replaces only the time of dataAlteracao and keeps its date. "13:45:10" and
// "134510" both give 13:45:10, and "13:45" gives 13:45:00. In "ab:45:xx" the unreadable hour and
// second count as zero, which gives 00:45:00. An empty or blank text leaves the seeded 08:00
// untouched.
TEST(PAFModelTest, ChangeTimeSetsTheTimeOfTheChangeDate) {
  const auto date = base::EncodeDate(2024, 3, 1);
  // Each case pairs a time text with the full date-time the model is expected to hold afterwards.
  const struct {
    const char* hora;
    base::TDateTime expected;
  } cases[] = {
      {"13:45:10", base::EncodeDateTime(2024, 3, 1, 13, 45, 10)},
      {"134510", base::EncodeDateTime(2024, 3, 1, 13, 45, 10)},
      {"13:45", base::EncodeDateTime(2024, 3, 1, 13, 45, 0)},
      {"ab:45:xx", base::EncodeDateTime(2024, 3, 1, 0, 45, 0)},
      {"", base::EncodeDateTime(2024, 3, 1, 8, 0, 0)},
      {"   ", base::EncodeDateTime(2024, 3, 1, 8, 0, 0)},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh model, so a time left by one case cannot carry into the next.
    TVelmoraModeloPAFDAVD4 d4;
    // Seeding 08:00 instead of midnight lets the blank cases show that the time was kept rather
    // than reset to zero.
    d4.dataAlteracao = date + base::EncodeTime(8, 0, 0);
    d4.SetHoraAlteracao(c.hora);
    // The tolerance absorbs floating rounding in the sum of date and time. The input text labels
    // any failure.
    EXPECT_NEAR(d4.dataAlteracao, c.expected, 1e-8) << c.hora;
  }
}

// horaAlteracao comes before dataAlteracao in this input, yet the result keeps 13:45:10: the time
// is applied after the date is read. On writing, the time lives only inside dataAlteracao and no
// horaAlteracao key is emitted.
TEST(PAFModelTest, ChangeTimeIsReadAfterTheDateAndNeverWritten) {
  TVelmoraModeloPAFDAVD4 d4;
  JsonToObject(TJsonValue::parse(R"({"horaAlteracao":"13:45:10","dataAlteracao":"2024-03-01T08:00:00"})"), d4);
  EXPECT_NEAR(d4.dataAlteracao, base::EncodeDateTime(2024, 3, 1, 13, 45, 10), 1e-8);
  // tipoAlteracao is absent from the input, so it stays at its default, taInclusao.
  EXPECT_EQ(d4.tipoAlteracao, TDFTipoAlteracao::taInclusao);
  const auto json = ModelToJson(d4);
  EXPECT_EQ(json.count("horaAlteracao"), 0u);
  EXPECT_EQ(json["dataAlteracao"], "2024-03-01T13:45:10");
}

// ano and mes are computed from data: 2024-03-15 writes 2024 and 3.
TEST(ReinfModelTest, TransmissionYearAndMonthAreWrittenButNeverRead) {
  TVelmoraModeloReinfTransmissao transmissao;
  transmissao.data = base::EncodeDate(2024, 3, 15);
  const auto json = ModelToJson(transmissao);
  EXPECT_EQ(json["ano"], 2024);
  EXPECT_EQ(json["mes"], 3);
  // The computed members stand where they are declared, after the branch document.
  std::vector<std::string> names;
  // Keys come out in declaration order, not sorted. With at least nine present, positions 5 to 7
  // pin ano and mes right after filialNumeroDocumento.
  for (const auto& [key, value] : json.items()) names.push_back(key);
  ASSERT_GE(names.size(), 9u);
  EXPECT_EQ(names[5], "filialNumeroDocumento");
  EXPECT_EQ(names[6], "ano");
  EXPECT_EQ(names[7], "mes");

  // Reading ano 1999 and mes 7 changes nothing: data stays 2024-03-15, and ano() still derives
  // 2024 from it.
  JsonToObject(TJsonValue::parse(R"({"ano":1999,"mes":7})"), transmissao);
  EXPECT_EQ(transmissao.data, base::EncodeDate(2024, 3, 15));
  EXPECT_EQ(transmissao.ano(), 2024);

  // Each register keeps its own situation. R2010 in processing is not also transmitted, and R2020,
  // left unset, is not in processing.
  transmissao.situacaoR2010 = TDFReinfSituacaoTransmissao::stEmProcessamento;
  transmissao.situacaoR4020 = TDFReinfSituacaoTransmissao::stTransmitido;
  EXPECT_TRUE(transmissao.R2010EmProcessamento());
  EXPECT_FALSE(transmissao.R2010Transmitido());
  EXPECT_TRUE(transmissao.R4020Transmitido());
  EXPECT_FALSE(transmissao.R2020EmProcessamento());
}

TEST(ReinfModelTest, FederalEntryRoundTripsItsListsAndDefaults) {
  TVelmoraModeloReinfLancamentoFederal lancamento;
  // A new federal entry defaults to register r4010.
  EXPECT_EQ(lancamento.registro, TDFReinfRegistro::r4010);
  // New appends an element to the list and returns it for filling. One element per list is enough
  // to show that each list survives the round trip.
  lancamento.dependentes.New()->relacao = TDFReinfRelacaoPessoa::rpFilhoEnteado;
  lancamento.deducoes.New()->valor = base::Currency::Parse("12.34");
  lancamento.rendimentosIsentos.New()->tipo = TDFReinfTipoIsencaoRendimento::tirOutros;
  TVelmoraModeloReinfLancamentoFederal lido;
  JsonToObject(ModelToJson(lancamento), lido);
  ASSERT_EQ(lido.dependentes.Count(), 1);
  EXPECT_EQ(lido.dependentes[0]->relacao, TDFReinfRelacaoPessoa::rpFilhoEnteado);
  EXPECT_EQ(lido.deducoes[0]->valor, base::Currency::Parse("12.34"));
  EXPECT_EQ(lido.rendimentosIsentos[0]->tipo, TDFReinfTipoIsencaoRendimento::tirOutros);

  // Ano and Mes of a period closing come from its data: 2023-11-30 gives 2023 and 11.
  TVelmoraModeloReinfFechamentoPeriodo fechamento;
  fechamento.data = base::EncodeDate(2023, 11, 30);
  EXPECT_EQ(fechamento.Ano(), 2023);
  EXPECT_EQ(fechamento.Mes(), 11);
}

// Fields can be defined only once, so a second DefineFields throws. The size 3 of field t cuts
// "abcdef" to "abc". A double for the Integer field throws, and so does a row with too few values.
// Neither rejected row is kept, so exactly one row remains.
TEST(DataPacketTest, FieldsAreDefinedOnceAndValuesMustMatchTheirFields) {
  TVelmoraDataPacket packet;
  EXPECT_FALSE(packet.HasFields());
  packet.DefineFields({{"n", TVelmoraFieldType::Integer, 0}, {"t", TVelmoraFieldType::String, 3}});
  EXPECT_THROW(packet.DefineFields({{"x", TVelmoraFieldType::String, 1}}), base::Exception);
  packet.Append({7, std::string("abcdef")});
  EXPECT_EQ(std::get<std::string>(packet.Rows()[0][1]), "abc");
  EXPECT_THROW(packet.Append({7.0, std::string("x")}), base::Exception);
  EXPECT_THROW(packet.Append({7}), base::Exception);
  EXPECT_EQ(packet.Rows().size(), 1u);
}

// Each facade accessor returns the same object on every call, both at the root and one level down.
// State set through one call is therefore seen by the next.
TEST(RootClientFacadesTest, EachFacadeIsMadeOnceAndHandsOutTheSameClients) {
  TVelmoraClient client;
  EXPECT_EQ(&client.MDe(), &client.MDe());
  EXPECT_EQ(&client.NFe(), &client.NFe());
  EXPECT_EQ(&client.NFSe(), &client.NFSe());
  EXPECT_EQ(&client.PAF(), &client.PAF());
  EXPECT_EQ(&client.Produto(), &client.Produto());
  EXPECT_EQ(&client.Reinf(), &client.Reinf());
  EXPECT_EQ(&client.Report(), &client.Report());
  EXPECT_EQ(&client.Brasil().Conta(), &client.Brasil().Conta());
  EXPECT_EQ(&client.MDe().NotaEletronica(), &client.MDe().NotaEletronica());
  EXPECT_EQ(&client.Reinf().TransmissaoR1000(), &client.Reinf().TransmissaoR1000());
  EXPECT_EQ(&client.PAF().TotalizacaoArquivoZ9(), &client.PAF().TotalizacaoArquivoZ9());
}

}  // namespace
