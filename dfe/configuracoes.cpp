/*
 * Holds the settings groups of a DF-e component and pushes the secure-transport values into the
 * owner's TDFeSSL. Each group reaches the owner and its TDFeSSL through the shared TConfiguracoes,
 * and the transport setters copy their value only when a TDFeSSL exists. In TGeralConf the preset
 * SSLLib and its three providers stay consistent through one table: choosing a preset sets the
 * three providers, and changing a provider works out the preset again. TConfiguracoes builds the
 * five groups through factories, so TConfiguracoesNFe can put NF-e groups in place of the general
 * ones.
 */
#include "dfe/configuracoes.h"

#include <array>
#include <string_view>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/ini.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/segredo.h"
#include "nfe/conversao/conversao_pcn.h"

namespace {

// One preset and the crypt, HTTP and XML-signing providers it stands for; each lib value appears
// in one row only.
struct LinhaSSLLib {
  TSSLLib lib;
  TSSLCryptLib crypt;
  TSSLHttpLib http;
  TSSLXmlSignLib xmlSign;
};

constexpr std::array<LinhaSSLLib, 5> kSSLLibs{{{libNone, cryNone, httpNone, xsNone},
                                               {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
                                               {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
                                               {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
                                               {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2}}};

}  // namespace

// ---- groups

TDFeSSL* TGrupoConf::SSL() const { return FConfiguracoes.SSL(); }
TDUDeDFe* TGrupoConf::Dono() const { return FConfiguracoes.Owner(); }
const std::string& TGrupoConf::SessaoIni() const { return FConfiguracoes.SessaoIni(); }

// opIE has no display text and falls through to the empty string.
std::string TOrdenacaoPathItem::DisplayName() const {
  switch (Item) {
    case opNenhum:
      return "(nenhum)";
    case opCNPJ:
      return "CNPJ";
    case opModelo:
      return "Modelo";
    case opData:
      return "Data";
    case opLiteral:
      return "Literal";
    case opIE:
      break;
  }
  return "";
}

// The reference points into a vector, so a later Add may invalidate it.
TOrdenacaoPathItem& TOrdenacaoPath::Add() { return FItens.emplace_back(); }

// Delegates to the const overload so both share one bounds check.
TOrdenacaoPathItem& TOrdenacaoPath::Items(int indice) {
  return const_cast<TOrdenacaoPathItem&>(static_cast<const TOrdenacaoPath&>(*this).Items(indice));
}

const TOrdenacaoPathItem& TOrdenacaoPath::Items(int indice) const {
  // For example, with Count 3, indices 0 to 2 are valid and 3 or -1 throws.
  if (indice < 0 || indice >= Count()) throw base::EArgumentOutOfRangeException();
  return FItens[static_cast<std::size_t>(indice)];
}

// ---- general

void TGeralConf::SetSSLLib(TSSLLib valor) {
  // libCustom keeps the current providers and only records the preset.
  if (valor != libCustom) {
    for (const LinhaSSLLib& linha : kSSLLibs) {
      if (linha.lib != valor) continue;
      // Stops each provider setter from working out the preset from a half-applied row, e.g.
      // OpenSSL crypt with the old HTTP provider.
      FRecalcularSSLLib = false;
      try {
        SetSSLCryptLib(linha.crypt);
        SetSSLHttpLib(linha.http);
        SetSSLXmlSignLib(linha.xmlSign);
      } catch (...) {
        // If a provider is refused, the preset is worked out again from whatever providers were
        // applied, and the error still propagates.
        FRecalcularSSLLib = true;
        RecalcularSSLLib();
        throw;
      }
      FRecalcularSSLLib = true;
    }
  }
  FSSLLib = valor;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib valor) {
  // TDFeSSL is updated before the field, so a choice it refuses by throwing leaves this object
  // unchanged.
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLCryptLib(valor);
  FSSLCryptLib = valor;
  RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib valor) {
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLHttpLib(valor);
  FSSLHttpLib = valor;
  RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLXmlSignLib(valor);
  FSSLXmlSignLib = valor;
  RecalcularSSLLib();
}

void TGeralConf::RecalcularSSLLib() {
  // Off only while SetSSLLib applies a whole row.
  if (!FRecalcularSSLLib) return;
  // Any combination that matches no row is reported as libCustom. For example, cryOpenSSL with
  // httpOpenSSL and xsLibXml2 gives libOpenSSL, but cryOpenSSL with httpWinHttp gives libCustom.
  FSSLLib = libCustom;
  for (const LinhaSSLLib& linha : kSSLLibs) {
    if (linha.crypt == FSSLCryptLib && linha.http == FSSLHttpLib && linha.xmlSign == FSSLXmlSignLib) {
      FSSLLib = linha.lib;
      return;
    }
  }
}

std::string TGeralConf::FormatoAlerta() const {
  static constexpr std::array<std::string_view, 5> kMarcas{"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
  for (const std::string_view marca : kMarcas) {
    // A stored format is kept only if it contains at least one placeholder. "Erro: %MSG%" is kept,
    // while "Erro" or an empty text returns the default.
    if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
  }
  return kFormatoAlertaPadrao;
}

// Wipes the CSC from memory before the string is freed.
TGeralConfNFe::~TGeralConfNFe() { DUDeSegredo::Limpar(FCSC); }

void TGeralConfNFe::SetIdCSC(const std::string& valor) {
  const std::string texto = base::Trim(valor);
  std::int64_t numero = 0;
  // Text with a non-digit, or one that does not fit in 64 bits, counts as 0. For example, " 12 "
  // gives "000012" and "12a" gives "000000".
  if (!base::IsAllDigits(texto) || !base::TryStrToInt64(texto, numero)) numero = 0;
  const std::string novo = base::IntToStrZero(numero, 6);
  if (novo != FIdCSC) FIdCSC = novo;
}

void TGeralConfNFe::SetCSC(const std::string& valor) {
  // The comparison uses the trimmed value, so the same CSC with extra spaces does not trigger a
  // replacement.
  DUDeSegredo::Copia novo(base::Trim(valor));
  if (novo.Valor() != FCSC) DUDeSegredo::Trocar(FCSC, novo.Valor());
}

// ---- web services

TWebServicesConf::~TWebServicesConf() { DUDeSegredo::Limpar(FProxyPass); }

void TWebServicesConf::SetUF(const std::string& valor) {
  const int codigo = pcnConversao::UFtoCUF(valor);
  // An abbreviation that UFtoCUF does not know gives code 0, and both UF and its code keep their
  // old values.
  if (codigo == 0) return;
  FUF = valor;
  FUFCodigo = codigo;
}

void TWebServicesConf::SetProxyHost(const std::string& valor) {
  // Unchanged values return early so the TDFeSSL is not touched. The same pattern runs through the
  // setters below.
  if (valor == FProxyHost) return;
  FProxyHost = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetProxyHost(valor);
}

void TWebServicesConf::SetProxyPort(const std::string& valor) {
  if (valor == FProxyPort) return;
  FProxyPort = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetProxyPort(valor);
}

void TWebServicesConf::SetProxyUser(const std::string& valor) {
  if (valor == FProxyUser) return;
  FProxyUser = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetProxyUser(valor);
}

void TWebServicesConf::SetProxyPass(const std::string& valor) {
  if (valor == FProxyPass) return;
  // Trocar replaces the old password instead of a plain assignment.
  DUDeSegredo::Trocar(FProxyPass, valor);
  if (TDFeSSL* ssl = SSL()) ssl->SetProxyPass(valor);
}

void TWebServicesConf::SetTimeOut(int valor) {
  if (valor == FTimeOut) return;
  FTimeOut = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetTimeOut(valor);
}

void TWebServicesConf::SetTimeOutPorThread(bool valor) {
  if (valor == FTimeOutPorThread) return;
  FTimeOutPorThread = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetTimeOutPorThread(valor);
}

void TWebServicesConf::SetSSLType(TSSLType valor) {
  if (valor == FSSLType) return;
  FSSLType = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLType(valor);
}

void TWebServicesConf::SetArquivoCA(const std::string& valor) {
  if (valor == FArquivoCA) return;
  FArquivoCA = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetArquivoCA(valor);
}

void TWebServicesConf::SetVerificarCertificadoServidor(bool valor) {
  if (valor == FVerificarCertificadoServidor) return;
  FVerificarCertificadoServidor = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetVerificarCertificadoServidor(valor);
}

// ---- certificate

void TCertificadosConf::SetURLPFX(const std::string& valor) {
  if (valor == FURLPFX) return;
  FURLPFX = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetURLPFX(valor);
}

void TCertificadosConf::SetArquivoPFX(const std::string& valor) {
  if (valor == FArquivoPFX) return;
  FArquivoPFX = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetArquivoPFX(valor);
}

void TCertificadosConf::SetDadosPFX(const std::string& valor) {
  if (valor == FDadosPFX) return;
  FDadosPFX = valor;
  if (TDFeSSL* ssl = SSL()) ssl->SetDadosPFX(valor);
}

void TCertificadosConf::SetNumeroSerie(const std::string& valor) {
  // The serial is normalised before the comparison, so "ab 12 cd" and "AB12CD" count as equal and
  // are not sent again.
  const std::string novo = base::Trim(base::UpperCase(base::ReplaceAll(valor, " ", "")));
  if (novo == FNumeroSerie) return;
  FNumeroSerie = novo;
  if (TDFeSSL* ssl = SSL()) ssl->SetNumeroSerie(novo);
}

std::string TCertificadosConf::Senha() const { return FSenha.Valor(); }

void TCertificadosConf::SetSenha(const std::string& valor) {
  // Returns early when Definir reports no change, so the TDFeSSL only gets a new password.
  if (!FSenha.Definir(valor)) return;
  if (TDFeSSL* ssl = SSL()) ssl->SetSenha(valor);
}

// ---- technical responsible

TRespTecConf::~TRespTecConf() { DUDeSegredo::Limpar(FCSRT); }

void TRespTecConf::SetCSRT(const std::string& valor) {
  if (valor != FCSRT) DUDeSegredo::Trocar(FCSRT, valor);
}

// ---- the settings object

namespace {

std::unique_ptr<TGeralConf> GeralPadrao(TConfiguracoes& c) { return std::make_unique<TGeralConf>(c); }
std::unique_ptr<TArquivosConf> ArquivosPadrao(TConfiguracoes& c) { return std::make_unique<TArquivosConf>(c); }
std::unique_ptr<TGeralConf> GeralNFe(TConfiguracoes& c) { return std::make_unique<TGeralConfNFe>(c); }
std::unique_ptr<TArquivosConf> ArquivosNFe(TConfiguracoes& c) { return std::make_unique<TArquivosConfNFe>(c); }

}  // namespace

// Uses the general factories, so Geral and Arquivos are the base group types.
TConfiguracoes::TConfiguracoes(TDUDeDFe* Componente) : TConfiguracoes(Componente, GeralPadrao, ArquivosPadrao) {}

// The session is set after delegation, replacing the empty default.
TConfiguracoes::TConfiguracoes(TDUDeDFe* Componente, const std::string& Sessao) : TConfiguracoes(Componente) {
  FSessaoIni = Sessao;
}

// Members initialise in declaration order, so FOwner is set before any group is built. Each
// factory receives the object while it is still being constructed, and the groups only keep the
// reference.
TConfiguracoes::TConfiguracoes(TDUDeDFe* Componente, FabricaGeral geral, FabricaArquivos arquivos)
    : FOwner(Componente),
      FGeral(geral(*this)),
      FWebServices(std::make_unique<TWebServicesConf>(*this)),
      FCertificados(std::make_unique<TCertificadosConf>(*this)),
      FArquivos(arquivos(*this)),
      FRespTec(std::make_unique<TRespTecConf>(*this)) {}

TConfiguracoes::~TConfiguracoes() {
  // The groups go in the order they were made.
  FGeral.reset();
  FWebServices.reset();
  FCertificados.reset();
  FArquivos.reset();
  FRespTec.reset();
}

// Returns null without an owner, and whatever SSLSeCriado returns otherwise.
TDFeSSL* TConfiguracoes::SSL() const { return FOwner ? FOwner->SSLSeCriado() : nullptr; }

void TConfiguracoes::Assign(const TConfiguracoes& origem) {
  // The group Assign methods are virtual, so NF-e groups also copy their extra fields when the
  // source has the same kind of group.
  FGeral->Assign(*origem.FGeral);
  FWebServices->Assign(*origem.FWebServices);
  FCertificados->Assign(*origem.FCertificados);
  FArquivos->Assign(*origem.FArquivos);
  FRespTec->Assign(*origem.FRespTec);
}

void TConfiguracoes::LerParams(const std::string& NomeArqParams) {
  std::string texto;
  std::error_code erro;
  // The error_code overload keeps is_regular_file from throwing. A missing path, a directory and
  // an unreadable file all end in the same exception.
  if (!std::filesystem::is_regular_file(NomeArqParams, erro) || !base::TryReadFileBytes(NomeArqParams, texto)) {
    throw EDUDeDFeException("Arquivo de Parâmetro não encontrado: " + NomeArqParams);
  }
  // Replaces any Params already held with the file's lines.
  FWebServices->SetParams(LinhasDeTexto(texto));
}

// The NF-e factories put TGeralConfNFe and TArquivosConfNFe in place of the general groups, which
// makes the static_casts in the NF-e accessors valid.
TConfiguracoesNFe::TConfiguracoesNFe(TDUDeDFe* Componente) : TConfiguracoes(Componente, GeralNFe, ArquivosNFe) {
  SetSessaoIni("NFe");
  WebServices().SetResourceName("DUDeNFeServicos");
}
