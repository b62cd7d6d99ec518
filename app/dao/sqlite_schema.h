#pragma once
// The local database and the ERP database as SQLite files: the tables and columns
// the data-access objects read and write, with the keys their statements rely on.
// On SQL Server these databases belong to the emitter and the ERP; SQLite stands in
// for them in the demo and the tests.
#include <string>
#include <vector>

#include "app/db/database.h"

namespace app {

// Files made by earlier versions declared this collation on their id columns; it
// is still registered so they open, and new files no longer use it: their ids are
// compared through the dialect's IdKey, which needs nothing outside SQLite.
inline constexpr const char* kIdCollation = "NFCE_ID";

// Makes the collation known to every SQLite connection the process opens from now
// on (through the SQLite backend or the SQLite ODBC driver, which share the library).
// Safe to call more than once.
void RegisterIdCollation();

// The statements that create the local database's tables, in order. Ids and
// date-times are indexed in the form the dialect compares them in, so the
// statements' conditions use the indexes.
const std::vector<std::string>& LocalSchemaSql();
// The statements that create the ERP database's sales table.
const std::vector<std::string>& ErpSchemaSql();

// Runs the statements on the connection (tables that exist are left alone).
void CreateLocalSchema(db::Connection& connection);
void CreateErpSchema(db::Connection& connection);

}  // namespace app
