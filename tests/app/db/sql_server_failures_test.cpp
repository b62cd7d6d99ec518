// What a SQL Server's failures in the middle of a session (the fake TDS server,
// reached through unixODBC and FreeTDS as a till reaches it) are told as: in
// Portuguese, naming the database and what to do, the driver's words after it; and
// whether they are the database's own failure, which ends a task over many notes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/database_lock.h"
#include "support/fake_tds.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

db::ConnectionParams ParamsFor(const std::string& host) {
  db::ConnectionParams params;
  params.driver = "FreeTDS";
  params.server = host;
  params.database = "LOJA_CENTRO";
  params.user = "caixa";
  return params;
}

std::string Banco(const coretest::FakeSqlServer& servidor) {
  return "\"LOJA_CENTRO\" no servidor \"" + servidor.Host() + "\"";
}

// The server closes the link in the middle of a statement (its process ended), or a
// reset cuts it (a firewall, a process killed): the driver says "Unexpected EOF from
// the server" or "Unknown error", under states of its own. It is the link that was
// lost, the database's failure: told so, with the driver's words after it; the next
// statement connects again, or, while a task's lock lived on the session, nothing
// connects again before the task has ended.
TEST(SqlServerFailures, ALinkDroppedMidStatementIsToldAsLostInPortuguese) {
  struct Caso {
    const char* como;
    bool reset;
    bool tarefa;  // a task's lock lives on the session
  };
  const Caso casos[] = {
      {"closed", false, false},
      {"reset", true, false},
      {"closed under a task's lock", false, true},
      {"reset under a task's lock", true, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.como);
    coretest::FakeSqlServer::Silence queda;
    queda.text = "QUEDA";
    queda.drop = true;
    queda.reset = caso.reset;
    queda.only_first = 1;
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, queda);
    std::shared_ptr<db::Connection> conexao = db::CreateConnection(ParamsFor(servidor.Host()));
    conexao->Connect();
    std::unique_ptr<db::DatabaseLock> trava;
    if (caso.tarefa) {
      trava = db::DatabaseLock::TryAcquire(conexao, "velmora_nfce_tarefa");
      ASSERT_TRUE(trava);
    }
    try {
      db::Query(conexao).SQL("update t set x = 1 -- QUEDA").ExecSQL();
      ADD_FAILURE() << "the link was dropped";
    } catch (const db::EDatabaseError& e) {
      const std::string o_que = caso.tarefa
                                    ? " caiu durante a tarefa, e com ela a trava que impede outro caixa de fazer a "
                                      "mesma tarefa ao mesmo tempo. A tarefa foi encerrada sem gravar mais nada. "
                                      "Verifique o servidor e a rede e execute a tarefa de novo. ("
                                    : " caiu durante a operação, antes da resposta do servidor (o servidor encerrou a "
                                      "conexão, ou a rede até ele foi interrompida). Verifique o servidor e a rede e "
                                      "tente de novo. (";
      EXPECT_THAT(e.what(), StartsWith("A conexão com o banco de dados " + Banco(servidor) + o_que));
      EXPECT_THAT(e.what(), HasSubstr("[FreeTDS]"));
      EXPECT_THAT(e.what(), EndsWith(")"));
      EXPECT_EQ(db::kSqlStateLinkFailure, e.SqlState());
      EXPECT_TRUE(db::IsUnavailable(e));
    }
    if (caso.tarefa) {
      EXPECT_THROW(db::Query(conexao).SQL("update t set x = 1 -- DEPOIS").ExecSQL(), db::EDatabaseError);
      trava.reset();
      EXPECT_EQ(1u, servidor.Logins()) << "nothing connected again while the lock lived";
    }
    db::Query(conexao).SQL("update t set x = 1 -- DE_NOVO").ExecSQL();
    EXPECT_EQ(2u, servidor.Logins());
    EXPECT_EQ((std::vector<int>{2}), servidor.SessionsThatRan("DE_NOVO"));
  }
}

// The server's errors for a database that cannot take a write (its data or log file
// full, the database read-only, the program's user without the right to a table) or
// cannot be read (a disk error, a damaged page) are the database's failure, told in
// the user's words with the server's after them; a statement the server refuses for
// its own sake (a duplicate key) stays the statement's, in the server's words.
TEST(SqlServerFailures, AFullReadOnlyOrDamagedDatabaseIsToldInPortugueseAsTheDatabasesFailure) {
  struct Caso {
    const char* texto;  // the statement's mark
    std::uint32_t erro;
    std::uint8_t gravidade;
    const char* mensagem;  // the server's
    const char* inicio;    // ours, after the database's name; empty: the server's words alone
    const char* estado;
    const char* cabeca = "O banco de dados ";  // ours, before the database's name
  };
  const Caso casos[] = {
      {"DADOS_CHEIOS", 1105, 17,
       "Could not allocate space for object 'dbo.nfce_notaeletronica' in database 'LOJA_CENTRO' because the 'PRIMARY' "
       "filegroup is full.",
       " está cheio: o servidor não tem mais espaço para gravar nele (no arquivo de dados ou no de log do banco). Peça "
       "a quem administra o SQL Server que libere espaço ou aumente esses arquivos, e tente de novo.",
       db::kSqlStateDatabaseFull},
      {"LOG_CHEIO", 9002, 17, "The transaction log for database 'LOJA_CENTRO' is full due to 'LOG_BACKUP'.",
       " está cheio: o servidor não tem mais espaço para gravar nele (no arquivo de dados ou no de log do banco). Peça "
       "a quem administra o SQL Server que libere espaço ou aumente esses arquivos, e tente de novo.",
       db::kSqlStateDatabaseFull},
      {"DISCO", 823, 24,
       "The operating system returned error 23(Data error (cyclic redundancy check).) to SQL Server during a read.",
       ": o disco do servidor informou um erro. Peça a quem administra o SQL Server que verifique o disco e o banco "
       "(DBCC CHECKDB) antes de gravar mais nele.",
       db::kSqlStateStorageFailure, "Não foi possível ler ou gravar o banco de dados "},
      {"SOMENTE_LEITURA", 3906, 16, "Failed to update database \"LOJA_CENTRO\" because the database is read-only.",
       ": o banco está somente para leitura no servidor. Peça a quem administra o SQL Server que o torne gravável "
       "(READ_WRITE) e tente de novo.",
       "25006", "Não foi possível gravar no banco de dados "},
      {"SEM_PERMISSAO", 229, 14,
       "The INSERT permission was denied on the object 'nfce_notaeletronica', database 'LOJA_CENTRO', schema 'dbo'.",
       " não tem permissão para esta operação numa tabela do programa. Peça a quem administra o SQL Server que dê a "
       "esse usuário permissão de leitura e de escrita nas tabelas do banco (os papéis db_datareader e db_datawriter) "
       "e tente de novo.",
       "25006", "O usuário do banco de dados "},
      {"DANO", 824, 24, "SQL Server detected a logical consistency-based I/O error: incorrect checksum.",
       " está danificado: o servidor encontrou nele páginas que não consegue ler. Peça a quem administra o SQL Server "
       "que verifique o banco (DBCC CHECKDB) e, se preciso, o restaure de uma cópia de segurança.",
       db::kSqlStateStorageFailure},
      {"DUPLICADA", 2627, 14,
       "Violation of PRIMARY KEY constraint 'PK_nota'. Cannot insert duplicate key in object 'dbo.nota'.", "", ""},
  };
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer);
  for (const auto& caso : casos) servidor.AnswerWithError(caso.texto, caso.erro, caso.gravidade, caso.mensagem);
  std::shared_ptr<db::Connection> conexao = db::CreateConnection(ParamsFor(servidor.Host()));
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto);
    try {
      db::Query(conexao).SQL(std::string("update t set x = 1 -- ") + caso.texto).ExecSQL();
      ADD_FAILURE() << "the server refused the statement";
    } catch (const db::EDatabaseError& e) {
      const std::string palavras = std::string("[FreeTDS][SQL Server]") + caso.mensagem;
      if (*caso.inicio == '\0') {
        EXPECT_EQ(palavras, e.what());
        EXPECT_FALSE(db::IsUnavailable(e));
        continue;
      }
      EXPECT_EQ(caso.cabeca + Banco(servidor) + caso.inicio + " (" + palavras + ")", e.what());
      EXPECT_EQ(caso.estado, e.SqlState());
      EXPECT_TRUE(db::IsUnavailable(e));
    }
  }
}

}  // namespace
