#pragma once
// A task run as a new start of the program would run it: in a process of its own
// (forked from the test), with a hub and DAO factory of its own built from the
// program folder's settings, on the same database, files, fake SEFAZ and fake cloud
// service. The process can be killed (SIGKILL: no destructor, no rollback, no flush)
// at a chosen moment: as the SQLite commit of a given number begins, before it is
// kept, or as the log writes a given line; or held at a line while the test does
// something else, then let go on or killed.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "support/fila_servidor.h"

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

namespace detalhe {

// The child's side: the task on a hub of its own; `ao_registrar` sees every log line.
[[noreturn]] inline void RodarFilho(const TarefaEmProcesso& tarefa, int commit_fatal,
                                    const std::function<void(const std::string&)>& ao_registrar) {
  g_commits = 0;
  g_commit_fatal = commit_fatal;
  // Every connection the child opens from here on gets the hook.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstalarGancho));
  int codigo = 0;
  try {
    auto hub = app::TOstrelComponents::New();
    hub->Log()->OnLog(ao_registrar);
    tarefa(hub, app::NewOstrelDAOFactory(hub));
  } catch (...) {
    codigo = 3;
  }
  _exit(codigo);
}

inline Fim Esperar(pid_t pid) {
  int estado = 0;
  if (waitpid(pid, &estado, 0) != pid) return Fim::Falhou;
  if (WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) return Fim::Morreu;
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? Fim::Concluiu : Fim::Falhou;
}

}  // namespace detalhe

// Runs the task in a child process and tells how it ended: it ran to the end, it was
// killed where asked, or it failed otherwise (an exception, another signal).
inline Fim RodarEmOutroProcesso(const TarefaEmProcesso& tarefa, const Queda& queda = {}) {
  const pid_t pid = testsrv::ForkComServidoresEmRepouso();
  if (pid < 0) return Fim::Falhou;
  if (pid == 0)
    detalhe::RodarFilho(tarefa, queda.commit, [&queda](const std::string& linha) {
      if (!queda.linha.empty() && linha.rfind(queda.linha, 0) == 0) raise(SIGKILL);
    });
  return detalhe::Esperar(pid);
}

// The task running in a child process, held as it logs the first line beginning with
// `linha` until the test lets it go on or kills it: meanwhile it is another program
// in the middle of its task. The constructor returns once the child is held there or
// ended without reaching the line; the destructor kills a child still running.
class TarefaRetida {
 public:
  TarefaRetida(const TarefaEmProcesso& tarefa, const std::string& linha) {
    int aviso[2], soltura[2];
    if (pipe(aviso) != 0) return;
    if (pipe(soltura) != 0) {
      close(aviso[0]);
      close(aviso[1]);
      return;
    }
    FPid = testsrv::ForkComServidoresEmRepouso();
    if (FPid == 0) {
      close(aviso[0]);
      close(soltura[1]);
      bool retida = false;
      detalhe::RodarFilho(tarefa, 0, [&](const std::string& registrada) {
        if (retida || registrada.rfind(linha, 0) != 0) return;
        retida = true;
        char c = 1;
        if (write(aviso[1], &c, 1) != 1 || read(soltura[0], &c, 1) != 1) _exit(4);
      });
    }
    close(aviso[1]);
    close(soltura[0]);
    FSoltura = soltura[1];
    char c = 0;
    // Nothing to read once the child ended: it never reached the line.
    FRetida = FPid > 0 && read(aviso[0], &c, 1) == 1;
    close(aviso[0]);
  }
  ~TarefaRetida() {
    if (FPid > 0 && !FFim) Matar();
    if (FSoltura >= 0) close(FSoltura);
  }
  TarefaRetida(const TarefaRetida&) = delete;
  TarefaRetida& operator=(const TarefaRetida&) = delete;

  // Whether the child is held at the line.
  bool Retida() const { return FRetida; }
  pid_t Pid() const { return FPid; }
  // Lets it go on, and tells how it ended.
  Fim Soltar() {
    char c = 1;
    if (FRetida && write(FSoltura, &c, 1) != 1) return Fim::Falhou;
    return Terminar();
  }
  // SIGKILL where it is held: no destructor, no rollback, no flush.
  Fim Matar() {
    if (FPid > 0 && !FFim) kill(FPid, SIGKILL);
    return Terminar();
  }

 private:
  Fim Terminar() {
    if (!FFim) FFim = FPid > 0 ? detalhe::Esperar(FPid) : Fim::Falhou;
    return *FFim;
  }

  pid_t FPid = -1;
  int FSoltura = -1;
  bool FRetida = false;
  std::optional<Fim> FFim;
};

}  // namespace tarefas
