#pragma once
// A task of the main window runs on a thread of its own, so that the window's
// thread stays free to paint and to answer while the task waits on the database,
// SEFAZ or the cloud service. Widgets and dialogs belong to the window's thread:
// whatever a task reads from them or shows in them is handed over to that thread
// and waited for here.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace app {

// Runs `acao` on the thread of `janela` and gives back its result, or raises its
// failure: at once when called on that thread; from another one, queued to it and
// waited for, which needs the window's thread to be handling its events (the task
// frame keeps it so for as long as the task runs).
template <typename F>
auto NaJanela(QObject* janela, F&& acao) -> std::invoke_result_t<F&> {
  using Resultado = std::invoke_result_t<F&>;
  if (QThread::currentThread() == janela->thread()) return acao();
  std::exception_ptr falha;
  if constexpr (std::is_void_v<Resultado>) {
    QMetaObject::invokeMethod(
        janela,
        [&] {
          try {
            acao();
          } catch (...) {
            falha = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (falha) std::rethrow_exception(falha);
  } else {
    std::optional<Resultado> resultado;
    QMetaObject::invokeMethod(
        janela,
        [&] {
          try {
            resultado.emplace(acao());
          } catch (...) {
            falha = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (falha) std::rethrow_exception(falha);
    return std::move(*resultado);
  }
}

}  // namespace app
