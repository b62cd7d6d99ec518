#pragma once
// The two ways an enumeration meets its XML code, shared by every code table.
//
// Value-indexed table (`Codigos<E>`): one code per value, in value order. Reading a
// code back is exact: case-sensitive, whole text, the first equal entry wins.
//
// Pair list (`std::array<Par<E>, N>`): (code, value) pairs whose order matters. A
// value may stand in several pairs or in none, a code in several pairs, and a pair
// may hold the ordinal 255 (`kNaoInformado<E>`) for a field that is not informed.
// Reading a code ignores ASCII case, the LAST matching pair wins, and a miss gives
// the FIRST pair's value with ok false; writing a value gives the code of the last
// pair holding it, or the empty text.
//
// Every enumeration is an `enum class` over one byte, so 255 fits in any field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "base/text.h"

namespace conversao {

// How many values an enumeration has. Each enumeration specialises it next to its
// declaration through QuantidadeAte(its last value); the tables check their length
// against it, so an enumeration without the specialisation cannot get a table.
template <class E>
inline constexpr std::size_t kQuantidade = 0;

template <class E>
constexpr std::size_t QuantidadeAte(E ultimo) {
  return static_cast<std::size_t>(ultimo) + 1;
}

// Written after each enumeration, at global scope:
//   CONVERSAO_ULTIMO_VALOR(TDUDeTipoAmbiente, taHomologacao);
#define CONVERSAO_ULTIMO_VALOR(E, ultimo) \
  template <>                             \
  inline constexpr std::size_t conversao::kQuantidade<E> = conversao::QuantidadeAte(E::ultimo)

template <class E>
constexpr std::size_t Ordinal(E valor) {
  return static_cast<std::size_t>(valor);
}

// The ordinal outside every enumeration that marks a field as not informed.
template <class E>
inline constexpr E kNaoInformado = static_cast<E>(255);

// ---- Value-indexed tables ----------------------------------------------------

// One V per value of E, in value order. A type of its own (not a bare array) so
// that the enumeration can be deduced from a table.
template <class E, class V>
struct Tabela {
  std::array<V, kQuantidade<E>> itens;

  static constexpr std::size_t size() { return kQuantidade<E>; }
  constexpr const V& operator[](std::size_t i) const { return itens[i]; }
  constexpr auto begin() const { return itens.begin(); }
  constexpr auto end() const { return itens.end(); }
};

template <class E>
using Codigos = Tabela<E, std::string_view>;

// Builds a value-indexed table; it does not compile unless it has exactly one entry
// per value of E.
template <class E, class V, class... T>
consteval Tabela<E, V> ValoresEmOrdem(T... valores) {
  static_assert(sizeof...(T) == kQuantidade<E>, "a value-indexed table needs one entry per value");
  return {{V(valores)...}};
}

template <class E, class... T>
consteval Codigos<E> CodigosEmOrdem(T... codigos) {
  return ValoresEmOrdem<E, std::string_view>(codigos...);
}

// The code of a value; an ordinal outside the table (such as 255) gives the empty text.
template <class E>
std::string CodigoDe(const Codigos<E>& tabela, E valor) {
  return Ordinal(valor) < tabela.size() ? std::string(tabela[Ordinal(valor)]) : std::string();
}

// Exact search: true and the value on a match; false with valor unchanged otherwise.
template <class E>
bool ProcurarCodigo(const Codigos<E>& tabela, std::string_view texto, E& valor) {
  for (std::size_t i = 0; i < tabela.size(); ++i) {
    if (tabela[i] == texto) {
      valor = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

// Exact search that raises EDUDeException "Valor string inválido para <nomeTipo>: <texto>".
template <class E>
E ProcurarCodigoOuFalhar(const Codigos<E>& tabela, std::string_view texto, std::string_view nomeTipo) {
  E valor{};
  if (!ProcurarCodigo(tabela, texto, valor)) {
    throw EDUDeException("Valor string inválido para " + std::string(nomeTipo) + ": " + std::string(texto));
  }
  return valor;
}

// ---- Pair lists ----------------------------------------------------------------

template <class E>
struct Par {
  std::string_view codigo;
  E valor;
};

// The pair list of a table whose pairs are simply its codes in value order.
template <class E>
consteval std::array<Par<E>, kQuantidade<E>> ParesEmOrdem(const Codigos<E>& tabela) {
  std::array<Par<E>, kQuantidade<E>> pares{};
  for (std::size_t i = 0; i < tabela.size(); ++i) pares[i] = {tabela[i], static_cast<E>(i)};
  return pares;
}

// The same, followed by the pair (empty text, 255) of a field that may be left out.
template <class E>
consteval std::array<Par<E>, kQuantidade<E> + 1> ParesEmOrdemMaisNaoInformado(const Codigos<E>& tabela) {
  std::array<Par<E>, kQuantidade<E> + 1> pares{};
  for (std::size_t i = 0; i < tabela.size(); ++i) pares[i] = {tabela[i], static_cast<E>(i)};
  pares[tabela.size()] = {std::string_view(), kNaoInformado<E>};
  return pares;
}

template <class E, std::size_t N>
E StrToEnumerado(std::string_view texto, bool& ok, const std::array<Par<E>, N>& pares) {
  static_assert(N > 0, "a pair list needs at least one pair");
  ok = false;
  E resultado = pares[0].valor;
  for (const Par<E>& par : pares) {
    if (base::SameText(texto, par.codigo)) {
      resultado = par.valor;
      ok = true;
    }
  }
  return resultado;
}

template <class E, std::size_t N>
std::string EnumeradoToStr(E valor, const std::array<Par<E>, N>& pares) {
  std::string_view resultado;
  for (const Par<E>& par : pares) {
    if (par.valor == valor) resultado = par.codigo;
  }
  return std::string(resultado);
}

}  // namespace conversao
