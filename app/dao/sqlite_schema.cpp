#include "app/dao/sqlite_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "app/core/modelo.h"

namespace app {
namespace {

int CompareIds(void*, int size_a, const void* a, int size_b, const void* b) {
  const std::string na = IdNormalizado(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(size_a)));
  const std::string nb = IdNormalizado(std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(size_b)));
  return na.compare(nb) < 0 ? -1 : (na == nb ? 0 : 1);
}

int AddCollation(sqlite3* handle, const char**, const sqlite3_api_routines*) {
  return sqlite3_create_collation(handle, kIdCollation, SQLITE_UTF8, nullptr, CompareIds);
}

void Run(db::Connection& connection, const std::vector<std::string>& statements) {
  for (const auto& sql : statements) connection.Execute(db::Statement{sql, {}});
}

}  // namespace

void RegisterIdCollation() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddCollation));
  });
}

const std::vector<std::string>& LocalSchemaSql() {
  static const std::vector<std::string> sql = {
      "create table if not exists velmora_empresa ("
      " id text not null primary key collate NFCE_ID,"
      " nome text, nomeFantasia text, numDocumento text, inscricaoEstadual text, UF text,"
      " CscHomId text, CscHomCodigo text, CscProdId text, CscProdCodigo text, CertificadoSenha text)",

      "create table if not exists nfce_notaeletronica ("
      " Id text not null primary key collate NFCE_ID,"
      " IdEmpresa text not null collate NFCE_ID,"
      " Ambiente text, RP text, Serie text, NumeroNota integer, dataEmissao datetime,"
      " ValorTotal real, FormaEmissao text, Situacao text, ChaveEletronica text,"
      " ChaveContingencia text, Status integer, Protocolo text, PathXml text, PathXmlEnvio text,"
      " PathXmlContingencia text, Integrado integer not null default 0, erro text, dataErro datetime)",
      "create index if not exists ix_notaeletronica_periodo on nfce_notaeletronica (IdEmpresa, dataEmissao)",
      "create index if not exists ix_notaeletronica_chave on nfce_notaeletronica (ChaveEletronica)",
      "create index if not exists ix_notaeletronica_faixa on nfce_notaeletronica (IdEmpresa, Serie, NumeroNota)",

      // The upsert of the stored XML needs this key.
      "create table if not exists nfce_notaeletronica_content ("
      " idEmpresa text not null collate NFCE_ID, chaveEletronica text not null, xmlContent64 text,"
      " primary key (idEmpresa, chaveEletronica))",

      "create table if not exists nfce_mensagem_morta ("
      " Id integer primary key, IdEmpresa text not null collate NFCE_ID, Mensagem text)",
      "create index if not exists ix_mensagem_morta_empresa on nfce_mensagem_morta (IdEmpresa)",
      "create table if not exists nfce_mensagemcloud_morta ("
      " Id integer primary key, IdEmpresa text not null collate NFCE_ID, Mensagem text)",
      "create index if not exists ix_mensagemcloud_morta_empresa on nfce_mensagemcloud_morta (IdEmpresa)",

      "create table if not exists nfce_mensagemcloud ("
      " Id text not null primary key collate NFCE_ID, IdEmpresa text not null collate NFCE_ID,"
      " Action text not null, Data datetime not null, DataProximaExecucao datetime not null,"
      " NumeroTentativas integer not null default 0, Mensagem text not null)",

      "create table if not exists nfce_serienumeracao_status ("
      " idEmpresa text not null collate NFCE_ID, ambiente text not null, serie text not null,"
      " numeroNota integer not null, situacao text,"
      " primary key (idEmpresa, ambiente, serie, numeroNota))",
  };
  return sql;
}

const std::vector<std::string>& ErpSchemaSql() {
  static const std::vector<std::string> sql = {
      "create table if not exists SaleCustody ("
      " Id integer primary key, SefazKey text not null, SerieNote integer, NumberNote integer,"
      " IssuanceDate datetime, ValueNote real, SefazProtocol text,"
      " Canceled integer not null default 0, Unused integer not null default 0, Xml text)",
      "create index if not exists ix_salecustody_key on SaleCustody (SefazKey)",
      "create index if not exists ix_salecustody_date on SaleCustody (IssuanceDate)",
  };
  return sql;
}

void CreateLocalSchema(db::Connection& connection) { Run(connection, LocalSchemaSql()); }
void CreateErpSchema(db::Connection& connection) { Run(connection, ErpSchemaSql()); }

}  // namespace app
