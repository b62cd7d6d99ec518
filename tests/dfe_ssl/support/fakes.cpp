#include "dfe_ssl/support/fakes.h"

#include <chrono>

#include "base/exceptions.h"

namespace fake {

void Roteiro::Definir(const std::string& url, Rota rota) {
  std::lock_guard<std::mutex> trava(FTrava);
  FRotas[url] = std::move(rota);
}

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

std::vector<Pedido> Roteiro::Pedidos() const {
  std::lock_guard<std::mutex> trava(FTrava);
  return FPedidos;
}

void Transporte::Execute() {
  PrepararConexao();
  FErro.clear();
  const Rota rota = FRoteiro->Buscar(URL());
  bool abortado = false;
  if (rota.atrasoMs > 0) {
    std::unique_lock<std::mutex> trava(FTrava);
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(rota.atrasoMs);
    if (rota.ignorarAbort)
      FAcordar.wait_until(trava, prazo, [] { return false; });
    else
      abortado = FAcordar.wait_until(trava, prazo, [this] { return FAbortado; });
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
  FRoteiro->Registrar(std::move(pedido));
  if (abortado) {
    FpInternalErrorCode = 10053;
    FErro = "Connection aborted";
    throw EDUDeDFeException("aborted");
  }
  FpHTTPResultCode = rota.status;
  FpInternalErrorCode = rota.erroInterno;
  if (rota.falhar) {
    FErro = rota.descricaoErro;
    throw EDUDeDFeException("exchange failed");
  }
  DataResp() = rota.corpo;
}

void Transporte::Abortar() {
  FRoteiro->abortados++;
  std::lock_guard<std::mutex> trava(FTrava);
  FAbortado = true;
  FAcordar.notify_all();
}

}  // namespace fake
