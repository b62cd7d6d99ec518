#pragma once
// Providers of our own for the front's tests: a transport that answers from a route
// table and records what it was asked and which settings it read, and a signer that
// applies a given function. A factory hands them out for httpOpenSSL and xsLibXml2;
// every transport it makes shares one route table, so the transport of a send
// thread answers like the front's own.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/system.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/fabrica.h"

namespace fake {

struct Rota {
  int status = 200;
  std::string corpo;
  // The exchange goes on until the test lets it end (Roteiro::Soltar) or, unless
  // ignorarAbort, until it is aborted.
  bool segurar = false;
  bool ignorarAbort = false;  // a transport stuck in a call that closing the socket does not end
  bool falhar = false;        // the exchange itself fails
  int erroInterno = 0;
  std::string descricaoErro;  // LastErrorDesc of a failed exchange
};

// What one Execute saw, the front's settings read when the exchange ended.
struct Pedido {
  std::string metodo, url, corpo, soapAction, mimeType, cabecalhos;
  std::string senha, proxyHost, pfx;
  int timeOut = 0;
  bool comCertificado = false;
};

class Roteiro {
 public:
  void Definir(const std::string& url, Rota rota);
  Rota Buscar(const std::string& url) const;  // unknown addresses answer 404
  void Registrar(Pedido pedido);
  std::vector<Pedido> Pedidos() const;
  std::atomic<int> abortados{0};

  // Exchanges that began (before any holding), and a wait for the n-th of them; false
  // when it has not begun within a minute.
  int Iniciados() const;
  bool AguardarInicio(int n);
  // Lets every held exchange end, now and from now on.
  void Soltar();

 private:
  friend class Transporte;
  mutable std::mutex FTrava;
  std::condition_variable FMudou;
  std::map<std::string, Rota> FRotas;
  std::vector<Pedido> FPedidos;
  int FIniciados = 0;
  bool FSolto = false;
};

class Transporte : public TDFeSSLHttpClass {
 public:
  Transporte(TDFeSSL& ssl, std::shared_ptr<Roteiro> roteiro) : TDFeSSLHttpClass(ssl), FRoteiro(std::move(roteiro)) {}
  std::string NomeClasse() const override { return "TransporteFake"; }
  void Execute() override;
  void Abortar() override;
  std::string LastErrorDesc() override { return FErro; }

 private:
  std::shared_ptr<Roteiro> FRoteiro;
  bool FAbortado = false;  // under the route table's lock
  std::string FErro;
};

// The process clock for the send thread's caller: each nap first runs antesDeDormir (a
// test waits there for what must happen before the limit passes), then moves the
// time on at once.
class Relogio : public base::FakeClock {
 public:
  Relogio() : base::FakeClock(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)) {}
  std::function<void()> antesDeDormir;
  void Sleep(int milliseconds) const override {
    if (antesDeDormir) antesDeDormir();
    base::FakeClock::Sleep(milliseconds);
  }
  // Milliseconds the clock moved since it was made.
  long long Dormido() const;
};

using FuncaoAssinar = std::function<std::string(const std::string& xml)>;

class Assinador : public TDFeSSLXmlSignClass {
 public:
  Assinador(TDFeSSL& ssl, FuncaoAssinar funcao) : TDFeSSLXmlSignClass(ssl), FFuncao(std::move(funcao)) {}
  std::string NomeClasse() const override { return "AssinadorFake"; }
  std::string Assinar(const std::string& ConteudoXML, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&) override {
    return FFuncao(ConteudoXML);
  }

 private:
  FuncaoAssinar FFuncao;
};

class Fabrica : public TDFeSSLFabrica {
 public:
  std::shared_ptr<Roteiro> roteiro = std::make_shared<Roteiro>();
  FuncaoAssinar assinar = [](const std::string& xml) { return xml; };

  std::unique_ptr<TDFeSSLHttpClass> CriarHttp(TSSLHttpLib lib, TDFeSSL& ssl) const override {
    if (lib == httpOpenSSL) return std::make_unique<Transporte>(ssl, roteiro);
    return TDFeSSLFabrica::CriarHttp(lib, ssl);
  }
  std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl) const override {
    if (lib == xsLibXml2) return std::make_unique<Assinador>(ssl, assinar);
    return TDFeSSLFabrica::CriarXmlSign(lib, ssl);
  }
};

}  // namespace fake
