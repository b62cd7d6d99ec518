#pragma once
// The two backends behind db::CreateConnection.
#include <memory>

#include "app/db/database.h"

namespace db {

std::shared_ptr<Connection> CreateSqliteConnection(const ConnectionParams& params);
std::shared_ptr<Connection> CreateOdbcConnection(const ConnectionParams& params);

}  // namespace db
