/*
 * Creates the SQLite schemas of the local database and of the ERP database. It also registers a
 * collation that compares ids by their IdNormalizado form. RegisterIdCollation adds an
 * auto-extension, so only connections opened after it runs get the kIdCollation collation. Each
 * statement list is built once, with the SQLite dialect's id and date-time key expressions, and
 * CreateLocalSchema and CreateErpSchema execute it in order. Every statement is "if not exists",
 * so running them again on an existing database leaves its tables, indexes and rows as they are.
 */
#include "app/dao/sqlite_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "app/core/modelo.h"

namespace app {
namespace {

// Collation callback: SQLite passes byte ranges that are not null-terminated, so the sizes bound
// each view. Both ids are normalized before comparing, so any two forms that IdNormalizado maps to
// the same text compare equal (0). Otherwise the result is -1 or 1 by the order of the normalized
// text.
int CompareIds(void*, int size_a, const void* a, int size_b, const void* b) {
  const std::string na = IdNormalizado(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(size_a)));
  const std::string nb = IdNormalizado(std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(size_b)));
  return na.compare(nb) < 0 ? -1 : (na == nb ? 0 : 1);
}

// This has the auto-extension entry-point signature and returns the result of
// sqlite3_create_collation. A non-OK result makes the sqlite3_open that triggered it fail.
int AddCollation(sqlite3* handle, const char**, const sqlite3_api_routines*) {
  return sqlite3_create_collation(handle, kIdCollation, SQLITE_UTF8, nullptr, CompareIds);
}

// Statements run in list order with no parameters, so each index comes after the table it indexes.
void Run(db::Connection& connection, const std::vector<std::string>& statements) {
  for (const auto& sql : statements) connection.Execute(db::Statement{sql, {}});
}

}  // namespace

void RegisterIdCollation() {
  static std::once_flag once;
  // call_once makes sure the extension is registered once per process, even when several threads
  // call this at the same time.
  std::call_once(once, [] {
    // sqlite3_auto_extension takes a void(*)(void), so the entry point has to be cast to that
    // type.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddCollation));
  });
}

const std::vector<std::string>& LocalSchemaSql() {
  const db::Dialect& d = db::SqliteDialect();
  // The function-local static is built on the first call only, and the dialect's key expressions
  // are evaluated then.
  static const std::vector<std::string> sql = {
      "create table if not exists velmora_empresa ("
      " id text not null primary key,"
      " nome text, nomeFantasia text, numDocumento text, inscricaoEstadual text, UF text,"
      " CscHomId text, CscHomCodigo text, CscProdId text, CscProdCodigo text, CertificadoSenha text)",
      // One company per id, in whatever form it was written.
      "create unique index if not exists ux_empresa_id on velmora_empresa (" + d.IdKey("id") + ")",

      "create table if not exists nfce_notaeletronica ("
      " Id text not null primary key, IdEmpresa text not null,"
      " Ambiente text, RP text, Serie text, NumeroNota integer, dataEmissao datetime,"
      " ValorTotal real, FormaEmissao text, Situacao text, ChaveEletronica text,"
      " ChaveContingencia text, Status integer, Protocolo text, PathXml text, PathXmlEnvio text,"
      " PathXmlContingencia text, Integrado integer not null default 0, erro text, dataErro datetime)",
      "create unique index if not exists ux_notaeletronica_id on nfce_notaeletronica (" + d.IdKey("Id") + ")",
      "create index if not exists ix_notaeletronica_periodo on nfce_notaeletronica (" + d.IdKey("IdEmpresa") + ", " +
          d.DateTimeKey("dataEmissao") + ")",
      "create index if not exists ix_notaeletronica_chave on nfce_notaeletronica (ChaveEletronica)",
      // One note a key in a company and environment, however many programs import
      // at once. Also what the ERP comparison asks for each sale: without it SQLite
      // walks all the company's notes for every sale.
      "create unique index if not exists ux_notaeletronica_chave_empresa on nfce_notaeletronica (ChaveEletronica, " +
          d.IdKey("IdEmpresa") + ", Ambiente)",
      "create index if not exists ix_notaeletronica_faixa on nfce_notaeletronica (" + d.IdKey("IdEmpresa") +
          ", Serie, NumeroNota)",

      // The upsert of the stored XML needs this key.
      "create table if not exists nfce_notaeletronica_content ("
      " idEmpresa text not null, chaveEletronica text not null, xmlContent64 text)",
      "create unique index if not exists ux_notaeletronica_content on nfce_notaeletronica_content (" +
          d.IdKey("idEmpresa") + ", chaveEletronica)",

      "create table if not exists nfce_mensagem_morta (Id integer primary key, IdEmpresa text not null, Mensagem text)",
      "create index if not exists ix_mensagem_morta_empresa on nfce_mensagem_morta (" + d.IdKey("IdEmpresa") + ")",
      "create table if not exists nfce_mensagemcloud_morta ("
      " Id integer primary key, IdEmpresa text not null, Mensagem text)",
      "create index if not exists ix_mensagemcloud_morta_empresa on nfce_mensagemcloud_morta (" +
          d.IdKey("IdEmpresa") + ")",

      "create table if not exists nfce_mensagemcloud ("
      " Id text not null primary key, IdEmpresa text not null,"
      " Action text not null, Data datetime not null, DataProximaExecucao datetime not null,"
      " NumeroTentativas integer not null default 0, Mensagem text not null)",
      "create unique index if not exists ux_mensagemcloud_id on nfce_mensagemcloud (" + d.IdKey("Id") + ")",

      "create table if not exists nfce_serienumeracao_status ("
      " idEmpresa text not null, ambiente text not null, serie text not null,"
      " numeroNota integer not null, situacao text)",
      "create unique index if not exists ux_serienumeracao_status on nfce_serienumeracao_status (" +
          d.IdKey("idEmpresa") + ", ambiente, serie, numeroNota)",
  };
  return sql;
}

// Schema of the ERP side: SaleCustody rows, looked up by SefazKey and by issuance date.
const std::vector<std::string>& ErpSchemaSql() {
  const db::Dialect& d = db::SqliteDialect();
  static const std::vector<std::string> sql = {
      "create table if not exists SaleCustody ("
      " Id integer primary key, SefazKey text not null, SerieNote integer, NumberNote integer,"
      " IssuanceDate datetime, ValueNote real, SefazProtocol text,"
      " Canceled integer not null default 0, Unused integer not null default 0, Xml text)",
      "create index if not exists ix_salecustody_key on SaleCustody (SefazKey)",
      // The period's sales with every column the ERP comparison reads, so the
      // comparison never reaches the rows, which the XML makes one page each.
      "create index if not exists ix_salecustody_date on SaleCustody (" + d.DateTimeKey("IssuanceDate") +
          ", SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, SefazProtocol, Canceled, Unused)",
  };
  return sql;
}

// Each call runs the whole list, creating only what is missing.
void CreateLocalSchema(db::Connection& connection) { Run(connection, LocalSchemaSql()); }
void CreateErpSchema(db::Connection& connection) { Run(connection, ErpSchemaSql()); }

}  // namespace app
