#pragma once
// Table helpers for the code-table tests: each row is one text or value and what the
// conversion must give for it.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "nfe/conversao/enumerado.h"

namespace casos {

template <class E>
int Ord(E valor) {
  return static_cast<int>(valor);
}

template <class E>
E Valor(std::size_t ordinal) {
  return static_cast<E>(ordinal);
}

// A read through a pair list: the value and the ok flag it must give.
template <class E>
struct Leitura {
  std::string_view texto;
  E esperado;
  bool ok;
};

template <class E>
void ConferirLeituras(const std::function<E(std::string_view, bool&)>& ler,
                      std::initializer_list<Leitura<E>> linhas) {
  for (const Leitura<E>& linha : linhas) {
    SCOPED_TRACE("texto \"" + std::string(linha.texto) + "\"");
    bool ok = !linha.ok;  // the conversion must set it either way
    EXPECT_EQ(Ord(ler(linha.texto, ok)), Ord(linha.esperado));
    EXPECT_EQ(ok, linha.ok);
  }
}

template <class E>
struct Escrita {
  E valor;
  std::string_view esperado;
};

template <class E>
void ConferirEscritas(const std::function<std::string(E)>& escrever, std::initializer_list<Escrita<E>> linhas) {
  for (const Escrita<E>& linha : linhas) {
    SCOPED_TRACE("ordinal " + std::to_string(Ord(linha.valor)));
    EXPECT_EQ(escrever(linha.valor), linha.esperado);
  }
}

// Every value written and read back through a pair list gives itself with ok true:
// holds exactly when no two values share a code and every value has one.
template <class E>
void ConferirIdaEVoltaPorPares(const std::function<std::string(E)>& escrever,
                               const std::function<E(std::string_view, bool&)>& ler) {
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    SCOPED_TRACE("ordinal " + std::to_string(i));
    bool ok = false;
    EXPECT_EQ(Ord(ler(escrever(Valor<E>(i)), ok)), static_cast<int>(i));
    EXPECT_TRUE(ok);
  }
}

// The same through an exact, raising conversion.
template <class E>
void ConferirIdaEVoltaExata(const std::function<std::string(E)>& escrever,
                            const std::function<E(std::string_view)>& ler) {
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    SCOPED_TRACE("ordinal " + std::to_string(i));
    EXPECT_EQ(Ord(ler(escrever(Valor<E>(i)))), static_cast<int>(i));
  }
}

// The exact conversion must raise EDUDeException with exactly this message.
template <class F>
void ConferirFalha(F ler, std::string_view texto, std::string_view mensagem) {
  SCOPED_TRACE("texto \"" + std::string(texto) + "\"");
  try {
    ler(texto);
    ADD_FAILURE() << "no exception";
  } catch (const EDUDeException& e) {
    EXPECT_EQ(std::string(e.what()), mensagem);
  }
}

}  // namespace casos
