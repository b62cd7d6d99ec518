/*
 * These are fakes for the front's tests. Roteiro keeps routes, recorded requests, a count of
 * started exchanges and a release flag, all under one mutex and one condition variable.
 * Transporte::Execute looks up its route, counts itself as started, may hold until Soltar or
 * Abortar, records a Pedido, and then throws or sets the status and body.
 */
#include "dfe_ssl/support/fakes.h"

#include <chrono>

#include "base/exceptions.h"

namespace fake {

void Roteiro::Definir(const std::string& url, Rota rota) {
  std::lock_guard<std::mutex> trava(FTrava);
  FRotas[url] = std::move(rota);
}

// An unknown URL gets a default Rota with status 404 and an empty body.
Rota Roteiro::Buscar(const std::string& url) const {
  std::lock_guard<std::mutex> trava(FTrava);
  const auto it = FRotas.find(url);
  if (it != FRotas.end()) return it->second;
  Rota naoEncontrada;
  naoEncontrada.status = 404;
  return naoEncontrada;
}

void Roteiro::Registrar(Pedido pedido) {
  std::lock_guard<std::mutex> trava(FTrava);
  FPedidos.push_back(std::move(pedido));
}

// A copy is returned so callers can read it without holding the lock.
std::vector<Pedido> Roteiro::Pedidos() const {
  std::lock_guard<std::mutex> trava(FTrava);
  return FPedidos;
}

int Roteiro::Iniciados() const {
  std::lock_guard<std::mutex> trava(FTrava);
  return FIniciados;
}

bool Roteiro::AguardarInicio(int n) {
  std::unique_lock<std::mutex> trava(FTrava);
  // This returns false if fewer than n exchanges have started after a minute. Execute signals the
  // condition each time it counts one.
  return FMudou.wait_for(trava, std::chrono::minutes(1), [&] { return FIniciados >= n; });
}

void Roteiro::Soltar() {
  std::lock_guard<std::mutex> trava(FTrava);
  // FSolto is never reset, so every later held exchange passes at once.
  FSolto = true;
  FMudou.notify_all();
}

void Transporte::Execute() {
  PrepararConexao();
  FErro.clear();
  // The route is fetched before taking FTrava, because Buscar locks the same non-recursive mutex.
  const Rota rota = FRoteiro->Buscar(URL());
  bool abortado = false;
  {
    std::unique_lock<std::mutex> trava(FRoteiro->FTrava);
    ++FRoteiro->FIniciados;
    FRoteiro->FMudou.notify_all();
    if (rota.segurar) {
      // The hold ends on Soltar, or on Abortar unless the route sets ignorarAbort.
      FRoteiro->FMudou.wait(trava, [&] { return FRoteiro->FSolto || (FAbortado && !rota.ignorarAbort); });
      abortado = FAbortado && !rota.ignorarAbort;
    }
  }
  Pedido pedido{Method(),
                URL(),
                DataReq(),
                SoapAction(),
                MimeType(),
                HeaderReq().Text(),
                FpDFeSSL.Senha(),
                FpDFeSSL.ProxyHost(),
                "",
                FpDFeSSL.TimeOut(),
                FpDFeSSL.UseCertificateHTTP()};
  if (pedido.comCertificado) pedido.pfx = FpDFeSSL.SSLCryptClass().CertPFXData();
  // Aborted and failed exchanges are recorded too, before any throw.
  FRoteiro->Registrar(std::move(pedido));
  if (abortado) {
    FpInternalErrorCode = 10053;
    FErro = "Connection aborted";
    throw EDUDeDFeException("aborted");
  }
  // The status and internal code are set before a failure throws, so the caller sees both.
  FpHTTPResultCode = rota.status;
  FpInternalErrorCode = rota.erroInterno;
  if (rota.falhar) {
    FErro = rota.descricaoErro;
    throw EDUDeDFeException("exchange failed");
  }
  DataResp() = rota.corpo;
}

void Transporte::Abortar() {
  // The atomic counter needs no lock; the flag is set under the lock, and the notify wakes a held
  // Execute.
  FRoteiro->abortados++;
  std::lock_guard<std::mutex> trava(FRoteiro->FTrava);
  FAbortado = true;
  FRoteiro->FMudou.notify_all();
}

long long Relogio::Dormido() const {
  // This converts days since the start to milliseconds, rounded to the nearest: a Sleep(1500)
  // gives 1500.
  return static_cast<long long>((Now() - base::EncodeDateTime(2024, 5, 7, 10, 0, 0)) * 86400000.0 + 0.5);
}

}  // namespace fake
