#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/nota_periodo.h"
#include "base/exceptions.h"
#include "tests/app/dao/dao_fixture.h"

namespace daotest {
namespace {

using app::TOstrelListaNotasPeriodo;
using app::TOstrelNotaPeriodo;

// A note of the list as owned texts, to compare with the records it came from.
struct Campos {
  std::string id, rp, serie, chave, contingencia, path, envio;
  double numero, valor, data;
  app::TNFCeSituacaoNotaEletronica situacao;
  app::TNFCeAmbiente ambiente;
  bool operator==(const Campos&) const = default;
};

Campos De(const TOstrelNotaPeriodo& n) {
  return {std::string(n.IdEmpresa), std::string(n.NumeroRP), std::string(n.Serie), std::string(n.ChaveEletronica),
          std::string(n.ChaveContingencia), std::string(n.PathXml), std::string(n.PathXmlEnvio), n.NumeroNota,
          n.ValorTotal, n.DataEmissao, n.Situacao, n.Ambiente};
}

Campos De(const app::TOstrelModeloNotaEletronica& n) {
  return {n.IdEmpresa, n.NumeroRP, n.Serie, n.ChaveEletronica, n.ChaveContingencia, n.PathXml, n.PathXmlEnvio,
          n.NumeroNota, n.ValorTotal, n.DataEmissao, n.Situacao, n.Ambiente};
}

// A shop's path: the XML folder, the series, RP, number and key in the file name.
std::string Caminho(int numero, const std::string& chave) {
  return "C:\\Velmora\\Plugin\\Velmora\\NFCe\\Conf\\Xml\\3f2504e0-4f89-11d3-9a0c-0305e82c3301\\serie_1_rp_" +
         std::to_string(10000000 + numero) + "_numero_" + std::to_string(numero) + "_chave_" + chave + "-nfe.xml";
}

std::string Chave(int numero) {
  std::string digitos = std::to_string(numero);
  return "29240333657677000156650010" + std::string(18 - digitos.size(), '0') + digitos;
}

// The texts are the list's own: the note it was given goes away, notes fill several
// blocks, a text longer than a block gets one of its own, and a text equal to the
// previous note's is shared without mixing up the fields of either.
TEST(ListaNotasPeriodo, KeepsEveryFieldOfEveryNoteAfterItsTextsWentAway) {
  TOstrelListaNotasPeriodo lista;
  std::vector<Campos> esperados;
  const std::string longo(200 * 1024, 'x');
  for (int i = 0; i < 3000; ++i) {
    Campos c{"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
             std::to_string(10000000 + i),
             i < 1500 ? "1" : "2",
             Chave(i),
             i % 7 == 0 ? Chave(i + 50000) : "",
             i == 1234 ? longo : Caminho(i, Chave(i)),
             i % 3 == 0 ? "" : "Envio\\" + Chave(i) + "-env.xml",
             static_cast<double>(i),
             i * 1.25,
             45000 + i / 100.0,
             static_cast<app::TNFCeSituacaoNotaEletronica>(i % 9),
             i % 2 ? app::TNFCeAmbiente::taHomologacao : app::TNFCeAmbiente::taProducao};
    // The same text in two fields of one note, and a series equal to the RP of the note before.
    if (i == 2000) c.serie = esperados.back().rp;
    if (i == 2001) c.envio = c.path;
    {
      const Campos copia = c;  // the note's texts live only in this scope
      TOstrelNotaPeriodo n;
      n.IdEmpresa = copia.id;
      n.NumeroRP = copia.rp;
      n.Serie = copia.serie;
      n.ChaveEletronica = copia.chave;
      n.ChaveContingencia = copia.contingencia;
      n.PathXml = copia.path;
      n.PathXmlEnvio = copia.envio;
      n.NumeroNota = copia.numero;
      n.ValorTotal = copia.valor;
      n.DataEmissao = copia.data;
      n.Situacao = copia.situacao;
      n.Ambiente = copia.ambiente;
      lista.Add(n);
    }
    esperados.push_back(c);
  }
  ASSERT_EQ(lista.Count(), 3000);
  int i = 0;
  for (const auto& n : lista) {
    ASSERT_EQ(De(n), esperados[static_cast<std::size_t>(i)]) << "note " << i;
    EXPECT_EQ(De(lista.Items(i)), esperados[static_cast<std::size_t>(i)]) << "note " << i;
    ++i;
  }
  EXPECT_EQ(i, 3000);
  EXPECT_THROW(lista.Items(3000), base::EArgumentOutOfRangeException);
  EXPECT_THROW(lista.Items(-1), base::EArgumentOutOfRangeException);
  EXPECT_EQ(TOstrelListaNotasPeriodo().begin(), TOstrelListaNotasPeriodo().end());
}

// What a busy shop's month costs: every note with its company, RP, series, key,
// contingency key and both paths of a real folder, at most 0.6 KB a note with all
// of the list's own bookkeeping counted.
TEST(ListaNotasPeriodo, HoldsANoteWithItsTextsInAtMostSixHundredBytes) {
  constexpr int kNotas = 50000;
  TOstrelListaNotasPeriodo lista;
  std::size_t textos = 0;
  for (int i = 0; i < kNotas; ++i) {
    const std::string rp = std::to_string(10000000 + i), chave = Chave(i), contingencia = Chave(i + kNotas),
                      path = Caminho(i, chave), envio = "C:\\Velmora\\Xml\\Envio\\" + chave + "-env.xml";
    TOstrelNotaPeriodo n;
    n.IdEmpresa = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    n.NumeroRP = rp;
    n.Serie = "1";
    n.ChaveEletronica = chave;
    n.ChaveContingencia = contingencia;
    n.PathXml = path;
    n.PathXmlEnvio = envio;
    lista.Add(n);
    textos += rp.size() + chave.size() + contingencia.size() + path.size() + envio.size();
  }
  ASSERT_GE(textos / kNotas, 300u);  // the texts alone, the part no layout saves
  EXPECT_LE(lista.Bytes() / kNotas, 600u);
}

class DaoNotaPeriodo : public DaoTest {};

// The compact list holds what the period's list of records holds, note by note:
// odd situation and environment texts, empty and accented texts, a series the
// database keeps as a number.
TEST_P(DaoNotaPeriodo, TheCompactListHoldsWhatThePeriodsRecordsHold) {
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  InserirNota({.numero = 5, .data = dia + base::EncodeTime(23, 59, 59, 999)});
  InserirNota({.numero = 3, .data = dia, .chave_contingencia = "CONT3", .path_xml = "C:\\Xml\\São João\\3.xml"});
  InserirNota({.numero = 4, .situacao = "ESTRANHA", .ambiente = "producao", .serie = " 2 ", .valor = 0.1});
  InserirNota({.numero = 6, .situacao = "CANCELADA", .ambiente = "HOMOLOGACAO", .serie = ""});
  InserirNota({.empresa = kEmpresaA, .numero = 7, .situacao = "INUTILIZADA"});
  InserirNota({.numero = 8});
  Exec("update nfce_notaeletronica set Serie = 12, RP = null, PathXmlEnvio = null where NumeroNota = 8");
  InserirNota({.numero = 1, .data = dia - 1});          // the day before
  InserirNota({.empresa = kEmpresaB, .numero = 2});  // another company

  auto dao = factory_->IdEmpresa(kEmpresaA).NotaEletronica();
  const auto registros = dao->ListarPorPeriodo(dia, dia);
  const auto compacta = dao->ListarPorPeriodoCompacto(dia, dia);
  ASSERT_EQ(registros->Count(), 6);
  ASSERT_EQ(compacta->Count(), registros->Count());
  for (int i = 0; i < registros->Count(); ++i)
    EXPECT_EQ(De(compacta->Items(i)), De(*registros->Items(i))) << "note " << registros->Items(i)->NumeroNota;
  EXPECT_EQ(compacta->Items(5).Serie, "12");
  EXPECT_EQ(compacta->Items(0).PathXml, "C:\\Xml\\São João\\3.xml");
}

INSTANTIATE_TEST_SUITE_P(Backends, DaoNotaPeriodo, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace daotest
