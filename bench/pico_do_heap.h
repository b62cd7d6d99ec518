#pragma once
// The most the heap held while a piece of work ran: every allocation through operator
// new, and through libxml2 too once xmlMemSetup(Liberar, Alocar, Realocar, Duplicar)
// ran before its first use, counted by the size the allocator gave it. Included by one
// file of a benchmark program: it replaces the program's operator new and delete.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// The heap held, and the most it held since the last Pico.
inline std::atomic<std::int64_t> g_em_uso{0}, g_pico{0};

inline void Contar(std::int64_t diferenca) {
  const std::int64_t agora = g_em_uso += diferenca;
  for (std::int64_t pico = g_pico.load(); agora > pico && !g_pico.compare_exchange_weak(pico, agora);) {
  }
}

// malloc's, counted; nullptr when there is no memory.
inline void* Alocar(std::size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) Contar(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}

inline void Liberar(void* p) noexcept {
  if (!p) return;
  g_em_uso -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

inline void* Realocar(void* p, std::size_t bytes) {
  if (!p) return Alocar(bytes);
  const auto antes = static_cast<std::int64_t>(malloc_usable_size(p));
  void* novo = std::realloc(p, bytes ? bytes : 1);
  if (novo) Contar(static_cast<std::int64_t>(malloc_usable_size(novo)) - antes);
  return novo;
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

// The most the heap held beyond what it held when made, while it lives.
class Pico {
 public:
  Pico() : antes_(g_em_uso.load()) { g_pico = antes_; }
  double Mib() const { return static_cast<double>(g_pico.load() - antes_) / (1 << 20); }

 private:
  std::int64_t antes_;
};
