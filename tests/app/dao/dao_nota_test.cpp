/*
 * Runs the company and electronic-note DAOs against both the SQLite and ODBC backends. It covers
 * finding companies by either id form, listing notes by period, number range, status and
 * contingency, writing authorisation and invalidation, inserting notes only once, and reading
 * stored XML back from Base64. Rows are seeded with InserirNota or raw SQL and read through the
 * factory's DAO for company A, and writes are checked by counting rows directly. Company scoping
 * is checked throughout by seeding the same keys under company B and under A's braced id.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/text.h"
#include "support/utf16_bytes.h"
#include "tests/app/dao/dao_fixture.h"

namespace daotest {
namespace {

using app::TNFCeAmbiente;
using app::TNFCeSituacaoNotaEletronica;

// Reduces a list to its note numbers in list order, so one comparison checks both membership and
// order. NumeroNota is a double and is truncated here.
std::vector<int> Numeros(const app::TOstrelListaNotas& notas) {
  std::vector<int> out;
  for (const auto& n : notas) out.push_back(static_cast<int>(n->NumeroNota));
  return out;
}

class DaoEmpresa : public DaoTest {};

// A company stored under its braced id is listed and found under the bare lowercase form.
TEST_P(DaoEmpresa, ListsBareLowerCaseIdsAndFindsByEitherForm) {
  // The values are positional and follow the table's column order: id, name, trade name, document,
  // state registration, UF, the four CSC values and the certificate password, as the expectations
  // below map them.
  Exec("insert into velmora_empresa values (?, 'Padaria São João', 'São João', '11222333000181', 'IE', 'SP',"
       " 'h1', 'hc', 'p1', 'pc', 'senha')",
       {db::Value::Str(kEmpresaABraces)});
  auto lista = factory_->Empresa()->Listar();
  ASSERT_EQ(lista->Count(), 1);
  const auto& e = *lista->Items(0);
  EXPECT_EQ(e.Id, kEmpresaA);
  EXPECT_EQ(e.Nome, "Padaria São João");
  EXPECT_EQ(e.NumDocumento, "11222333000181");
  EXPECT_EQ(e.UF, "");  // the list carries the first four properties only

  // Both id forms find the same row, and each returns the bare form.
  for (const char* id : {kEmpresaA, kEmpresaABraces}) {
    auto full = factory_->Empresa()->BuscarPorId(id);
    ASSERT_TRUE(full) << id;
    EXPECT_EQ(full->Id, kEmpresaA);
    EXPECT_EQ(full->NomeFantasia, "São João");
    EXPECT_EQ(full->InscricaoEstadual, "IE");
    EXPECT_EQ(full->UF, "SP");
    EXPECT_EQ(full->CscHomId, "h1");
    EXPECT_EQ(full->CscHomCodigo, "hc");
    EXPECT_EQ(full->CscProdId, "p1");
    EXPECT_EQ(full->CscProdCodigo, "pc");
    EXPECT_EQ(full->CertificadoSenha, "senha");
  }
  // A company with no row gives an empty result, not an exception.
  EXPECT_FALSE(factory_->Empresa()->BuscarPorId(kEmpresaB));
}

class DaoNota : public DaoTest {
 protected:
  // Every DAO here is bound to company A. The factory shares one instance and rebinds it on each
  // call, so Dao() also undoes a company B binding made earlier in a test.
  std::shared_ptr<app::IOstrelDAONotaEletronica> Dao() { return factory_->IdEmpresa(kEmpresaA).NotaEletronica(); }
};

// Of seven notes around one day, only company A's notes from midnight to 23:59:59.999 are listed,
// ordered by number rather than by time.
TEST_P(DaoNota, PeriodIsWholeDaysOfTheCompanyByNumber) {
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  InserirNota({.numero = 5, .data = dia + base::EncodeTime(23, 59, 59)});
  InserirNota({.numero = 3, .data = dia});
  // An unknown situation and a lowercase ambiente fall back to snEmAberto and homologation, as
  // checked below.
  InserirNota({.numero = 4, .data = dia + base::EncodeTime(12, 0, 0, 0), .situacao = "ESTRANHA",
               .ambiente = "producao"});
  InserirNota({.empresa = kEmpresaA, .numero = 6, .data = dia + base::EncodeTime(23, 59, 59, 999)});
  InserirNota({.numero = 1, .data = dia - base::EncodeTime(0, 0, 0, 1)});   // the day before
  InserirNota({.numero = 2, .data = dia + 1});                               // the day after
  InserirNota({.empresa = kEmpresaB, .numero = 7, .data = dia});            // another company

  // The period's ends are given with a time of day; only their dates count.
  auto notas = Dao()->ListarPorPeriodo(dia + 0.5, dia + 0.25);
  // Note 4, issued at noon, sits between 3 and 5 only because the list is ordered by number.
  EXPECT_EQ(Numeros(*notas), (std::vector<int>{3, 4, 5, 6}));
  const auto& n4 = *notas->Items(1);
  EXPECT_EQ(n4.Situacao, TNFCeSituacaoNotaEletronica::snEmAberto);
  EXPECT_EQ(n4.Ambiente, TNFCeAmbiente::taHomologacao);
  const auto& n3 = *notas->Items(0);
  EXPECT_EQ(n3.Situacao, TNFCeSituacaoNotaEletronica::snAutorizada);
  EXPECT_EQ(n3.Ambiente, TNFCeAmbiente::taProducao);
  // The note's company id reads back braced, as stored, whereas the company list returns the bare
  // form.
  EXPECT_EQ(n3.IdEmpresa, kEmpresaABraces);
  EXPECT_EQ(n3.NumeroRP, "RP3");
  EXPECT_EQ(n3.ChaveEletronica, "CHAVE3");
  EXPECT_EQ(n3.PathXmlEnvio, "envio");
  EXPECT_DOUBLE_EQ(n3.ValorTotal, 10);
  EXPECT_DOUBLE_EQ(n3.DataEmissao, dia);
  EXPECT_EQ(n3.PathXmlContingencia, "");  // not among this list's columns
}

// Another program may write the issue date as a bare date, with a "T" or without
// milliseconds; each names a moment of the day it belongs to.
TEST_P(DaoNota, PeriodFindsDatesWrittenInOtherTextForms) {
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  // Each case overwrites one note's date with raw text. no_dia says whether that text lies within
  // 2024-03-07.
  const struct {
    const char* texto;
    bool no_dia;
  } cases[] = {
      {"2024-03-07", true},
      {"2024-03-07 00:00:00", true},
      {"2024-03-07T10:00:00", true},
      {"2024-03-07T00:00", true},
      {"2024-03-07 23:59:59", true},
      {"2024-03-07T23:59:59.999", true},
      {"2024-03-06 23:59:59.999", false},
      {"2024-03-06T23:59:59", false},
      {"2024-03-08", false},
      {"2024-03-08T00:00:00", false},
  };
  std::vector<int> esperados;
  int numero = 0;
  // Numbers are handed out in case order, so esperados lists the in-day notes in ascending order,
  // as ListarPorPeriodo returns them.
  for (const auto& c : cases) {
    InserirNota({.numero = ++numero});
    Exec("update nfce_notaeletronica set dataEmissao = ? where NumeroNota = ?",
         {db::Value::Str(c.texto), db::Value::Int(numero)});
    if (c.no_dia) esperados.push_back(numero);
  }
  auto notas = Dao()->ListarPorPeriodo(dia, dia);
  EXPECT_EQ(Numeros(*notas), esperados);
  // Six cases fall on the day. The first, a bare date, reads as midnight, and the third, with a T,
  // reads as 10:00.
  ASSERT_EQ(notas->Count(), 6);
  EXPECT_DOUBLE_EQ(notas->Items(0)->DataEmissao, dia);
  EXPECT_NEAR(notas->Items(2)->DataEmissao, dia + base::EncodeTime(10, 0, 0, 0), 1e-9);
}

// Seven notes on one day test the status filters. The authorised list takes AUTORIZADA notes, its
// contingency variant only those issued OFFLINE, and the pending list OFFLINE notes in
// CONTINGENCIA or ERRO for the given environment.
TEST_P(DaoNota, FilteredListsPickTheirNotes) {
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  InserirNota({.numero = 1});
  InserirNota({.numero = 2, .forma = "OFFLINE", .chave_contingencia = "CONT2"});
  InserirNota({.numero = 3, .situacao = "CONTINGENCIA", .forma = "OFFLINE", .chave_contingencia = "CONT3"});
  InserirNota({.numero = 4, .situacao = "ERRO", .forma = "OFFLINE"});
  InserirNota({.numero = 5, .situacao = "ERRO", .forma = "NORMAL"});
  InserirNota({.numero = 6, .situacao = "CONTINGENCIA", .ambiente = "HOMOLOGACAO", .forma = "OFFLINE"});
  InserirNota({.numero = 7, .situacao = "CANCELADA", .chave_contingencia = "CONT7"});

  EXPECT_EQ(Numeros(*Dao()->ListarAutorizadas(dia, dia)), (std::vector<int>{1, 2}));
  EXPECT_EQ(Numeros(*Dao()->ListarAutorizadasContingencia(dia, dia)), (std::vector<int>{2}));
  auto pendentes = Dao()->ListarPendentesContingencia(TNFCeAmbiente::taProducao, dia, dia);
  EXPECT_EQ(Numeros(*pendentes), (std::vector<int>{3, 4}));
  // PathXmlContingencia is among this list's columns, unlike the period list's. It reads cont, the
  // value InserirNota stores when none is given.
  EXPECT_EQ(pendentes->Items(0)->PathXmlContingencia, "cont");
  EXPECT_EQ(Numeros(*Dao()->ListarPendentesContingencia(TNFCeAmbiente::taHomologacao, dia, dia)),
            (std::vector<int>{6}));

  // One note by key, while it is pending in that environment, whatever its date.
  Exec("update nfce_notaeletronica set dataEmissao = ? where NumeroNota = 4", {db::Value::Date(dia - 40)});
  // Note 4 is now forty days old and outside any period, yet it is still found by key.
  const auto pendente = Dao()->PendenteContingencia(TNFCeAmbiente::taProducao, "CHAVE4");
  ASSERT_TRUE(pendente);
  EXPECT_EQ(pendente->NumeroNota, 4);
  EXPECT_EQ(pendente->Situacao, TNFCeSituacaoNotaEletronica::snErro);
  EXPECT_EQ(pendente->PathXmlContingencia, "cont");
  // CHAVE2 is authorised, CHAVE5 is an ERRO issued NORMAL, CHAVE6 is pending only in homologation,
  // and CHAVE99 has no row.
  for (const char* chave : {"CHAVE2", "CHAVE5", "CHAVE6", "CHAVE99"})
    EXPECT_FALSE(Dao()->PendenteContingencia(TNFCeAmbiente::taProducao, chave)) << chave;
  EXPECT_TRUE(Dao()->PendenteContingencia(TNFCeAmbiente::taHomologacao, "CHAVE6"));
  // Company B's DAO finds nothing of company A's pending notes.
  EXPECT_FALSE(factory_->IdEmpresa(kEmpresaB).NotaEletronica()->PendenteContingencia(TNFCeAmbiente::taProducao,
                                                                                     "CHAVE3"));
}

// Authorisation swaps the contingency key for the final key, sets the status, and keeps the old
// protocol and path when it is given empty ones. It returns false when none of the company's rows
// matched.
TEST_P(DaoNota, AuthorisationKeepsProtocolAndPathWhenEmptyAndClearsTheError) {
  InserirNota({.numero = 1, .chave = "CONT1", .protocolo = "P-OLD", .path_xml = "C:\\old.xml"});
  InserirNota({.numero = 2, .chave = "CONT2", .protocolo = "P-OLD", .path_xml = "C:\\old.xml"});
  // Empty protocol and path keep P-OLD and C:\old.xml. The error is cleared in both calls.
  EXPECT_TRUE(Dao()->AtualizarAutorizada("CONT1", "KEY1", 100, "", ""));
  EXPECT_TRUE(Dao()->AtualizarAutorizada("CONT2", "KEY2", 150, "P-NEW", "C:\\new.xml"));
  // Another company's row with the same key is not touched: no row changed, as for a
  // key no row has.
  InserirNota({.empresa = kEmpresaB, .numero = 3, .chave = "CONT3"});
  EXPECT_FALSE(factory_->IdEmpresa(kEmpresaA).NotaEletronica()->AtualizarAutorizada("CONT3", "KEY3", 100, "", ""));
  EXPECT_FALSE(Dao()->AtualizarAutorizada("CONT9", "KEY9", 100, "", ""));

  // Rows come back by number. The third is B's untouched row, still holding InserirNota's default
  // error text and a set dataErro.
  auto rows = Select("select ChaveEletronica, Situacao, Status, Protocolo, PathXml, erro, dataErro"
                     " from nfce_notaeletronica order by NumeroNota");
  struct Row {
    const char *chave, *situacao;
    int status;
    const char *protocolo, *path, *erro;
  } expected[] = {{"KEY1", "AUTORIZADA", 100, "P-OLD", "C:\\old.xml", ""},
                  {"KEY2", "AUTORIZADA", 150, "P-NEW", "C:\\new.xml", ""},
                  {"CONT3", "AUTORIZADA", 0, "", "", "falha"}};
  for (const auto& e : expected) {
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->FieldByName("ChaveEletronica").AsString(), e.chave);
    EXPECT_EQ(rows->FieldByName("Status").AsInteger(), e.status) << e.chave;
    EXPECT_EQ(rows->FieldByName("Protocolo").AsString(), e.protocolo) << e.chave;
    EXPECT_EQ(rows->FieldByName("PathXml").AsString(), e.path) << e.chave;
    EXPECT_EQ(rows->FieldByName("erro").AsString(), e.erro) << e.chave;
    // dataErro is null exactly where erro is empty, so clearing the error also clears its date.
    EXPECT_EQ(rows->FieldByName("dataErro").IsNull(), std::string(e.erro).empty()) << e.chave;
    rows->Next();
  }
}

TEST_P(DaoNota, RangeIsListedAndInvalidatedInclusively) {
  for (int n = 10; n <= 14; ++n) InserirNota({.numero = n});
  // The two extra notes numbered 12 differ only in series or environment. The list and the
  // invalidation must both leave them out.
  InserirNota({.numero = 12, .chave = "CHAVE12S2", .serie = "2"});
  InserirNota({.numero = 12, .ambiente = "HOMOLOGACAO"});
  auto faixa = Dao()->ListarPorFaixa(TNFCeAmbiente::taProducao, "1", 11, 13);
  EXPECT_EQ(Numeros(*faixa), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(faixa->Items(0)->FormaEmissao, "NORMAL");
  EXPECT_EQ(faixa->Items(0)->PathXmlContingencia, "cont");

  // Invalidation sets situation, protocol and path and leaves erro null, on exactly the three
  // notes from 11 to 13.
  Dao()->InutilizarFaixa(TNFCeAmbiente::taProducao, "1", 11, 13, "PROT", "C:\\inut.xml");
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where Situacao = 'INUTILIZADA'"
                  " and Protocolo = 'PROT' and PathXml = 'C:\\inut.xml' and erro is null"),
            3);
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where Situacao = 'INUTILIZADA'"
                  " and NumeroNota in (10, 14)"),
            0);

  // Four free numbers in series 1. Only 2 and 3 may turn INUTILIZADO.
  for (int n = 1; n <= 4; ++n)
    Exec("insert into nfce_serienumeracao_status values (?, 'PRODUCAO', '1', ?, 'LIVRE')",
         {db::Value::Str(kEmpresaABraces), db::Value::Int(n)});
  factory_->IdEmpresa(kEmpresaA).SerieNumeracaoStatus()->InutilizarFaixa(TNFCeAmbiente::taProducao, "1", 2, 3);
  EXPECT_EQ(Count("select count(*) as n from nfce_serienumeracao_status where situacao = 'INUTILIZADO'"
                  " and numeroNota in (2, 3)"),
            2);
  // The total count confirms that no number outside the range changed.
  EXPECT_EQ(Count("select count(*) as n from nfce_serienumeracao_status where situacao = 'INUTILIZADO'"), 2);
}

// The insert goes through the factory without setting a company, because the note carries its own
// IdEmpresa. It then reads back through the range list.
TEST_P(DaoNota, InsertedNoteReadsBack) {
  app::TOstrelModeloNotaEletronica nota;
  nota.IdEmpresa = kEmpresaA;
  nota.Ambiente = TNFCeAmbiente::taHomologacao;
  nota.NumeroRP = "777";
  nota.Serie = "3";
  nota.NumeroNota = 42;
  nota.DataEmissao = base::EncodeDateTime(2024, 3, 7, 23, 59, 59);
  nota.ValorTotal = 25.9;
  nota.FormaEmissao = "NORMAL";
  nota.Situacao = TNFCeSituacaoNotaEletronica::snCancelada;
  nota.ChaveEletronica = "KEY42";
  nota.Status = 135;
  nota.Protocolo = "P42";
  nota.PathXml = "C:\\x.xml";
  EXPECT_TRUE(factory_->NotaEletronica()->Inserir(nota));

  auto lidas = Dao()->ListarPorFaixa(TNFCeAmbiente::taHomologacao, "3", 42, 42);
  ASSERT_EQ(lidas->Count(), 1);
  const auto& n = *lidas->Items(0);
  EXPECT_EQ(n.NumeroRP, "777");
  EXPECT_DOUBLE_EQ(n.ValorTotal, 25.9);
  EXPECT_EQ(base::FormatDateTime("yyyy-mm-dd hh:nn:ss", n.DataEmissao), "2024-03-07 23:59:59");
  EXPECT_EQ(n.Situacao, TNFCeSituacaoNotaEletronica::snCancelada);
  EXPECT_EQ(n.Protocolo, "P42");
  auto row = Select("select Id, Integrado, Status from nfce_notaeletronica");
  const std::string id = row->FieldByName("Id").AsString();
  // The stored id is a braced 38-character text, the same one IdNotaInserida computes.
  EXPECT_TRUE(id.size() == 38 && id.front() == '{' && id.back() == '}') << id;
  // The note was given the bare company id, yet its id equals the one computed from the braced
  // form.
  EXPECT_EQ(id, app::IdNotaInserida(kEmpresaABraces, TNFCeAmbiente::taHomologacao, "KEY42"));
  EXPECT_EQ(row->FieldByName("Integrado").AsInteger(), 0);
  EXPECT_EQ(row->FieldByName("Status").AsInteger(), 135);
}

// A note is inserted only where its company has no row of its key and environment:
// a second run, or the emitter, got there first.
TEST_P(DaoNota, InsertsANoteOnlyWhereItsKeyIsAbsent) {
  InserirNota({.ambiente = "HOMOLOGACAO", .chave = "EMITIDA"});  // the emitter's row
  // The cases share rows and run in order. The second is refused because the first already
  // inserted the same company, environment and key.
  const struct {
    const char* empresa;
    TNFCeAmbiente ambiente;
    const char* chave;
    bool insere;
  } casos[] = {
      {kEmpresaA, TNFCeAmbiente::taHomologacao, "KEY1", true},
      {kEmpresaABraces, TNFCeAmbiente::taHomologacao, "KEY1", false},  // the same company in another form
      {kEmpresaA, TNFCeAmbiente::taProducao, "KEY1", true},
      {kEmpresaB, TNFCeAmbiente::taHomologacao, "KEY1", true},
      {kEmpresaA, TNFCeAmbiente::taHomologacao, "EMITIDA", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.empresa) + " " + app::AmbienteToStr(c.ambiente) + " " + c.chave);
    app::TOstrelModeloNotaEletronica nota;
    nota.IdEmpresa = c.empresa;
    nota.Ambiente = c.ambiente;
    nota.ChaveEletronica = c.chave;
    nota.NumeroNota = 1;
    EXPECT_EQ(factory_->NotaEletronica()->Inserir(nota), c.insere);
  }
  // Four rows: the emitter's row plus the three inserts that went through.
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica"), 4);
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where ChaveEletronica = 'EMITIDA'"), 1);
  // Each row's id is made of its company, environment and key, and none is the emitter's.
  const std::string a = app::IdNotaInserida(kEmpresaA, TNFCeAmbiente::taHomologacao, "KEY1");
  // Both company forms give one id, so the id names the company whatever form it is written in.
  EXPECT_EQ(a, app::IdNotaInserida(kEmpresaABraces, TNFCeAmbiente::taHomologacao, "KEY1"));
  for (const auto& outro : {app::IdNotaInserida(kEmpresaA, TNFCeAmbiente::taProducao, "KEY1"),
                            app::IdNotaInserida(kEmpresaB, TNFCeAmbiente::taHomologacao, "KEY1"),
                            app::IdNotaInserida(kEmpresaA, TNFCeAmbiente::taHomologacao, "KEY2")})
    EXPECT_NE(a, outro);
  // Each inserted row carries exactly the id computed for it.
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where Id in (?, ?, ?)",
                  {db::Value::Str(a), db::Value::Str(app::IdNotaInserida(kEmpresaA, TNFCeAmbiente::taProducao, "KEY1")),
                   db::Value::Str(app::IdNotaInserida(kEmpresaB, TNFCeAmbiente::taHomologacao, "KEY1"))}),
            3);
}

// Saving the same key twice replaces the row. Reading removes line breaks and decodes the stored
// bytes as UTF-8, as the ANSI code page when they are not valid UTF-8, or as UTF-16.
TEST_P(DaoNota, StoredXmlIsReplacedAndReadAsUtf8OrAnsi) {
  auto content = factory_->IdEmpresa(kEmpresaA).NotaEletronicaContent();
  const std::string xml = "<nfeProc>\r\n<xNome>Padaria São João</xNome>\n" + std::string(200, 'x') + "</nfeProc>";
  // This first save is overwritten by the next, so one row remains.
  content->Salvar("K1", "<antigo/>");
  content->Salvar("K1", xml);
  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica_content"), 1);
  // Stored as Base64 lines of 76 characters.
  EXPECT_NE(Select("select xmlContent64 from nfce_notaeletronica_content")
                ->FieldByName("xmlContent64")
                .AsString()
                .find("\r\n"),
            std::string::npos);
  // Reading removes every CR and LF, not only those between elements.
  const std::string sem_quebras = base::ReplaceAll(base::ReplaceAll(xml, "\r", ""), "\n", "");
  EXPECT_EQ(Dao()->XmlPorChave("K1"), sem_quebras);
  EXPECT_EQ(Dao()->XmlStreamPorChave("K1"), sem_quebras);

  // An emitter that stored the ANSI code page: the accents survive.
  Exec("insert into nfce_notaeletronica_content values (?, 'K2', ?)",
       {db::Value::Str(kEmpresaABraces), db::Value::Str(base::EncodeBase64("<a>S\xE3o Jo\xE3o</a>"))});
  // K2 was stored under the braced id and is still found by the bare-id DAO.
  EXPECT_EQ(Dao()->XmlPorChave("K2"), "<a>São João</a>");

  // Only text that is not UTF-8 is read as the ANSI code page, wherever the odd
  // byte falls among runs of ASCII.
  int k = 10;
  // Each text gets its own key from K11 up. The expected value uses the same validity test, so the
  // DAO must agree with base::IsValidUtf8 wherever the odd bytes fall after runs of ASCII of
  // different lengths.
  for (const std::string texto : {"0123456789<a>São</a>", "01234567\xE3", "0123456\xC3", "abcdefgh\xF0\x9F\x98\x80 ok",
                                  "abcdefghijklmno\xED\xA0\x80", "abcdefgh\xC3\xA3\xC3", "\xE2\x82\xAC" "12345678"}) {
    const std::string chave = "K" + std::to_string(++k);
    Exec("insert into nfce_notaeletronica_content values (?, ?, ?)",
         {db::Value::Str(kEmpresaA), db::Value::Str(chave), db::Value::Str(base::EncodeBase64(texto))});
    EXPECT_EQ(Dao()->XmlPorChave(chave), base::IsValidUtf8(texto) ? texto : base::DecodeUtf8OrCp1252(texto)) << texto;
  }

  // A UTF-16 document: its line breaks go once it is decoded (the bytes 0A 01 are one
  // character, not a line feed), and its declaration becomes UTF-8's.
  Exec("insert into nfce_notaeletronica_content values (?, 'K4', ?)",
       {db::Value::Str(kEmpresaA),
        db::Value::Str(base::EncodeBase64(testutf16::Bytes(u"<?xml encoding=\"UTF-16\"?>\r\n<a>\u010A</a>", false)))});
  // The UTF-16 declaration becomes a UTF-8 one with version 1.0, and the CRLF after it is removed.
  EXPECT_EQ(Dao()->XmlPorChave("K4"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ċ</a>");

  // Content that is only whitespace counts as absent, so the stream read gives nullopt.
  Exec("insert into nfce_notaeletronica_content values (?, 'K3', ?)",
       {db::Value::Str(kEmpresaA), db::Value::Str(base::EncodeBase64(" \r\n\t "))});
  EXPECT_EQ(Dao()->XmlStreamPorChave("K3"), std::nullopt);
  // A missing key gives nullopt from the stream read but an empty string from XmlPorChave.
  EXPECT_EQ(Dao()->XmlStreamPorChave("K-NONE"), std::nullopt);
  EXPECT_EQ(Dao()->XmlPorChave("K-NONE"), "");
  // Another company's XML is not this company's.
  EXPECT_EQ(factory_->IdEmpresa(kEmpresaB).NotaEletronica()->XmlPorChave("K1"), "");
}

// Each suite runs once per backend, and its tests are named by dbtest::BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, DaoEmpresa, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, DaoNota, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace daotest
