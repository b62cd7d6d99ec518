#pragma once
// A task run as a new start of the program would run it: in a process of its own
// (forked from the test), with a hub and DAO factory of its own built from the
// program folder's settings, on the same database, files, fake SEFAZ and fake cloud
// service. The process can be killed (SIGKILL: no destructor, no rollback, no flush)
// at a chosen moment: as the SQLite commit of a given number begins, before it is
// kept, or as the log writes a given line.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/components.h"
#include "app/dao/daos.h"

namespace tarefas {

struct Queda {
  int commit = 0;          // 1: the first commit of the process; 0: none
  std::string linha = {};  // a log line beginning with this text; empty: none
};

enum class Fim { Concluiu, Morreu, Falhou };

inline const char* TextoFim(Fim fim) {
  switch (fim) {
    case Fim::Concluiu: return "concluiu";
    case Fim::Morreu: return "morreu";
    case Fim::Falhou: return "falhou";
  }
  return "?";
}

namespace detalhe {

inline int g_commits = 0;
inline int g_commit_fatal = 0;

inline int AoConfirmar(void*) {
  if (++g_commits == g_commit_fatal) raise(SIGKILL);
  return 0;
}

inline int InstalarGancho(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_commit_hook(db, AoConfirmar, nullptr);
  return SQLITE_OK;
}

}  // namespace detalhe

using TarefaEmProcesso =
    std::function<void(std::shared_ptr<app::IOstrelComponents>, std::shared_ptr<app::IOstrelDAOFactory>)>;

// Runs the task in a child process and tells how it ended: it ran to the end, it was
// killed where asked, or it failed otherwise (an exception, another signal).
inline Fim RodarEmOutroProcesso(const TarefaEmProcesso& tarefa, const Queda& queda = {}) {
  const pid_t pid = fork();
  if (pid < 0) return Fim::Falhou;
  if (pid == 0) {
    detalhe::g_commits = 0;
    detalhe::g_commit_fatal = queda.commit;
    // Every connection the child opens from here on gets the hook.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(detalhe::InstalarGancho));
    int codigo = 0;
    try {
      auto hub = app::TOstrelComponents::New();
      hub->Log()->OnLog([&queda](const std::string& linha) {
        if (!queda.linha.empty() && linha.rfind(queda.linha, 0) == 0) raise(SIGKILL);
      });
      tarefa(hub, app::NewOstrelDAOFactory(hub));
    } catch (...) {
      codigo = 3;
    }
    _exit(codigo);
  }
  int estado = 0;
  if (waitpid(pid, &estado, 0) != pid) return Fim::Falhou;
  if (WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) return Fim::Morreu;
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? Fim::Concluiu : Fim::Falhou;
}

}  // namespace tarefas
