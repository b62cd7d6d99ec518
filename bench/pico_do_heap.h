#pragma once
// The most the heap held while a piece of work ran: every allocation through operator
// new, and through libxml2 too once xmlMemSetup(Liberar, Alocar, Realocar, Duplicar)
// ran before its first use, counted by the size the allocator gave it. Included by one
// file of a benchmark or test program: it replaces the program's operator new and
// delete.
//
// A Pico made with SoEstaThread counts only what the thread that made it allocates
// while it lives (and what it frees of that): the work of a server in the same process
// (the tests' fake SEFAZ, answering on threads of its own) is not the work measured.
// Each block carries, in front of it, whether it was counted, so a block is taken off
// the count by whichever thread frees it.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// The heap held, the most it held since the last Pico, and all it was ever given.
inline std::atomic<std::int64_t> g_em_uso{0}, g_pico{0}, g_dado{0};
// The thread whose allocations are counted (its marca's address); none: every thread's.
inline std::atomic<const void*> g_thread_contada{nullptr};
inline thread_local const char t_marca = 0;

namespace pico_do_heap {

// In front of each block: whether it is counted, in the alignment malloc gives.
struct alignas(alignof(std::max_align_t)) Cabecalho {
  bool contado;
};
inline constexpr std::size_t kCabecalho = sizeof(Cabecalho);

inline Cabecalho* De(void* p) { return reinterpret_cast<Cabecalho*>(static_cast<char*>(p) - kCabecalho); }
inline std::int64_t Usavel(Cabecalho* c) {
  return static_cast<std::int64_t>(malloc_usable_size(c)) - static_cast<std::int64_t>(kCabecalho);
}

inline bool Contada() {
  const void* thread = g_thread_contada.load(std::memory_order_relaxed);
  return !thread || thread == &t_marca;
}

}  // namespace pico_do_heap

inline void Contar(std::int64_t diferenca) {
  if (diferenca > 0) g_dado += diferenca;
  const std::int64_t agora = g_em_uso += diferenca;
  for (std::int64_t pico = g_pico.load(); agora > pico && !g_pico.compare_exchange_weak(pico, agora);) {
  }
}

// malloc's, counted; nullptr when there is no memory. Never inlined into operator new
// and delete: the compiler would then see a free of what new gave, and a header read
// in front of it.
[[gnu::noinline]] inline void* Alocar(std::size_t bytes) {
  using namespace pico_do_heap;
  auto* c = static_cast<Cabecalho*>(std::malloc(kCabecalho + (bytes ? bytes : 1)));
  if (!c) return nullptr;
  c->contado = Contada();
  if (c->contado) Contar(Usavel(c));
  return reinterpret_cast<char*>(c) + kCabecalho;
}

[[gnu::noinline]] inline void Liberar(void* p) noexcept {
  using namespace pico_do_heap;
  if (!p) return;
  Cabecalho* c = De(p);
  if (c->contado) g_em_uso -= Usavel(c);
  std::free(c);
}

[[gnu::noinline]] inline void* Realocar(void* p, std::size_t bytes) {
  using namespace pico_do_heap;
  if (!p) return Alocar(bytes);
  Cabecalho* c = De(p);
  const bool contado = c->contado;
  const std::int64_t antes = Usavel(c);
  auto* novo = static_cast<Cabecalho*>(std::realloc(c, kCabecalho + (bytes ? bytes : 1)));
  if (!novo) return nullptr;
  if (contado) Contar(Usavel(novo) - antes);
  return reinterpret_cast<char*>(novo) + kCabecalho;
}

inline char* Duplicar(const char* texto) {
  const std::size_t tamanho = std::strlen(texto) + 1;
  auto* copia = static_cast<char*>(Alocar(tamanho));
  if (copia) std::memcpy(copia, texto, tamanho);
  return copia;
}

void* operator new(std::size_t bytes) {
  if (void* p = Alocar(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
  if (void* p = Alocar(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Alocar(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Alocar(bytes); }
void operator delete(void* p) noexcept { Liberar(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Liberar(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Liberar(p); }
void operator delete[](void* p) noexcept { Liberar(p); }
void operator delete(void* p, std::size_t) noexcept { Liberar(p); }
void operator delete[](void* p, std::size_t) noexcept { Liberar(p); }

// The most the heap held beyond what it held when made, while it lives: of every
// thread, or of the thread that made it alone (SoEstaThread).
class Pico {
 public:
  struct SoEstaThread {};

  Pico() : antes_(g_em_uso.load()), dado_(g_dado.load()) { g_pico = antes_; }
  explicit Pico(SoEstaThread) : thread_(true) {
    g_thread_contada = &t_marca;
    antes_ = g_em_uso.load();
    dado_ = g_dado.load();
    g_pico = antes_;
  }
  ~Pico() {
    if (thread_) g_thread_contada = nullptr;
  }
  Pico(const Pico&) = delete;
  Pico& operator=(const Pico&) = delete;

  double Mib() const { return static_cast<double>(Bytes()) / (1 << 20); }
  std::int64_t Bytes() const { return g_pico.load() - antes_; }
  // All the heap gave while it lived, given back or not (a block grown counts what it
  // grew by).
  std::int64_t Dado() const { return g_dado.load() - dado_; }

 private:
  bool thread_ = false;
  std::int64_t antes_ = 0;
  std::int64_t dado_ = 0;
};
