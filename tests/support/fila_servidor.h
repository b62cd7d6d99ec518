#pragma once
// The task queue of the in-process test servers: a pool of workers like the
// library's own, which also knows when none of them has a connection in hand.
//
// A test that forks (to run a task as another program would) must not fork while a
// server thread is inside the allocator: the sanitizer's allocator takes no lock
// around fork, so the child would inherit a lock no thread of its own will ever
// release, and spin on its first allocation. ForkComServidoresEmRepouso waits until
// every server is at rest and holds them there (a connection accepted meanwhile
// waits in the queue) while it forks.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace testsrv {

class FilaServidor;

namespace detalhe {
inline std::mutex g_trava_filas;
inline std::set<FilaServidor*> g_filas;
}  // namespace detalhe

class FilaServidor : public httplib::TaskQueue {
 public:
  explicit FilaServidor(std::size_t trabalhadores = 8) {
    {
      std::lock_guard<std::mutex> trava(detalhe::g_trava_filas);
      detalhe::g_filas.insert(this);
    }
    for (std::size_t i = 0; i < trabalhadores; ++i) FTrabalhadores.emplace_back([this] { Trabalhar(); });
  }
  ~FilaServidor() override {
    shutdown();
    std::lock_guard<std::mutex> trava(detalhe::g_trava_filas);
    detalhe::g_filas.erase(this);
  }
  FilaServidor(const FilaServidor&) = delete;
  FilaServidor& operator=(const FilaServidor&) = delete;

  void enqueue(std::function<void()> tarefa) override {
    {
      std::lock_guard<std::mutex> trava(FTrava);
      FTarefas.push_back(std::move(tarefa));
    }
    FNovaTarefa.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> trava(FTrava);
      if (FEncerrada) return;
      FEncerrada = true;
    }
    FNovaTarefa.notify_all();
    for (auto& t : FTrabalhadores) t.join();
  }

  // Waits (within `limite`) until no connection is queued or in hand, and returns
  // holding the queue: its workers and its listener stay still until Soltar.
  void Reter(std::chrono::milliseconds limite) {
    FTrava.lock();
    std::unique_lock<std::mutex> trava(FTrava, std::adopt_lock);
    FRepouso.wait_for(trava, limite, [this] { return FTarefas.empty() && FEmMaos == 0; });
    trava.release();
  }
  void Soltar() { FTrava.unlock(); }

 private:
  void Trabalhar() {
    for (;;) {
      std::function<void()> tarefa;
      {
        std::unique_lock<std::mutex> trava(FTrava);
        FNovaTarefa.wait(trava, [this] { return !FTarefas.empty() || FEncerrada; });
        if (FTarefas.empty()) return;
        tarefa = std::move(FTarefas.front());
        FTarefas.pop_front();
        ++FEmMaos;
      }
      tarefa();
      tarefa = nullptr;  // what the connection held is freed before the worker counts as at rest
      {
        std::lock_guard<std::mutex> trava(FTrava);
        --FEmMaos;
      }
      FRepouso.notify_all();
    }
  }

  std::mutex FTrava;
  std::condition_variable FNovaTarefa;
  std::condition_variable FRepouso;
  std::list<std::function<void()>> FTarefas;
  std::size_t FEmMaos = 0;
  bool FEncerrada = false;
  std::vector<std::thread> FTrabalhadores;
};

// For httplib::Server::new_task_queue.
inline httplib::TaskQueue* NovaFilaServidor() { return new FilaServidor(); }

// fork() once every in-process server is at rest (or a minute has gone by: a
// connection the forking process itself keeps open may never end), with them held
// still until the fork is done.
inline pid_t ForkComServidoresEmRepouso() {
  std::lock_guard<std::mutex> trava(detalhe::g_trava_filas);
  for (auto* fila : detalhe::g_filas) fila->Reter(std::chrono::minutes(1));
  const pid_t pid = fork();
  for (auto* fila : detalhe::g_filas) fila->Soltar();
  return pid;
}

}  // namespace testsrv
