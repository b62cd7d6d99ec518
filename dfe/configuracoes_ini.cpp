// The INI form of the settings. Reading takes the current values as defaults and goes
// through the setters. Secrets (certificate and proxy passwords, CSC, CSRT) are never
// written; a file written by an older version that holds them is still read.
#include <string>

#include "base/base64.h"
#include "base/exceptions.h"
#include "dfe/configuracoes.h"
#include "dfe/ini.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/texto.h"

namespace {

constexpr const char* kDFe = "DFe";
constexpr const char* kProxy = "Proxy";

template <class E>
void GravarOrdinal(TDUDeIni& ini, const std::string& secao, const char* chave, E valor) {
  ini.GravarInteiro(secao, chave, static_cast<long long>(valor));
}

// An ordinal inside 0 .. ultimo, or the current value.
template <class E>
E LerOrdinal(const TDUDeIni& ini, const std::string& secao, const char* chave, E atual, E ultimo) {
  const int numero = ini.LerInteiro(secao, chave, static_cast<int>(atual));
  return numero >= 0 && numero <= static_cast<int>(ultimo) ? static_cast<E>(numero) : atual;
}

// A password of an older settings file: Base64 of the text, scrambled with the key when
// there is one. Empty when the key is absent or unreadable.
std::string LerSenha(const TDUDeIni& ini, const char* secao, const std::string& chaveCrypt) {
  std::string bruto;
  if (!base::TryDecodeBase64(ini.LerTexto(secao, "Senha"), bruto)) return "";
  DUDeSegredo::Copia decodificado(std::move(bruto));
  return DUDeDFeSSLTexto::Embaralhar(decodificado.Valor(), chaveCrypt);
}

}  // namespace

// ---- general

void TGeralConf::GravarIni(TDUDeIni& ini) const {
  GravarOrdinal(ini, kDFe, "SSLCryptLib", FSSLCryptLib);
  GravarOrdinal(ini, kDFe, "SSLHttpLib", FSSLHttpLib);
  GravarOrdinal(ini, kDFe, "SSLXmlSignLib", FSSLXmlSignLib);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  GravarOrdinal(ini, s, "FormaEmissao", FFormaEmissao);
  ini.GravarBooleano(s, "SalvarGer", FSalvar);
  ini.GravarBooleano(s, "ExibirErroSchema", FExibirErroSchema);
  ini.GravarTexto(s, "FormatoAlerta", FormatoAlerta());
  ini.GravarBooleano(s, "RetirarAcentos", FRetirarAcentos);
  ini.GravarBooleano(s, "RetirarEspacos", FRetirarEspacos);
  ini.GravarBooleano(s, "IdentarXML", FIdentarXML);
  ini.GravarBooleano(s, "ValidarDigest", FValidarDigest);
}

void TGeralConf::LerIni(const TDUDeIni& ini) {
  SetSSLCryptLib(LerOrdinal(ini, kDFe, "SSLCryptLib", FSSLCryptLib, cryCNGCrypt));
  SetSSLHttpLib(LerOrdinal(ini, kDFe, "SSLHttpLib", FSSLHttpLib, httpIndy));
  SetSSLXmlSignLib(LerOrdinal(ini, kDFe, "SSLXmlSignLib", FSSLXmlSignLib, xsLibXml2));
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  FFormaEmissao = LerOrdinal(ini, s, "FormaEmissao", FFormaEmissao, TDUDeTipoEmissao::teOffLine);
  FSalvar = ini.LerBooleano(s, "SalvarGer", FSalvar);
  FExibirErroSchema = ini.LerBooleano(s, "ExibirErroSchema", FExibirErroSchema);
  FFormatoAlerta = ini.LerTexto(s, "FormatoAlerta", FFormatoAlerta);
  FRetirarAcentos = ini.LerBooleano(s, "RetirarAcentos", FRetirarAcentos);
  FRetirarEspacos = ini.LerBooleano(s, "RetirarEspacos", FRetirarEspacos);
  FIdentarXML = ini.LerBooleano(s, "IdentarXML", FIdentarXML);
  FValidarDigest = ini.LerBooleano(s, "ValidarDigest", FValidarDigest);
}

void TGeralConfNFe::GravarIni(TDUDeIni& ini) const {
  TGeralConf::GravarIni(ini);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  ini.GravarTexto(s, "IdCSC", FIdCSC);
  GravarOrdinal(ini, s, "ModeloDF", FModeloDF);
  GravarOrdinal(ini, s, "VersaoDF", FVersaoDF);
  ini.GravarBooleano(s, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  GravarOrdinal(ini, s, "VersaoQRCode", FVersaoQRCode);
  ini.GravarBooleano(s, "CamposFatObrigatorios", FCamposFatObrigatorios);
  GravarOrdinal(ini, s, "TagNT2018005", FForcarGerarTagRejeicao938);
  GravarOrdinal(ini, s, "ForcarGerarTagRejeicao906", FForcarGerarTagRejeicao906);
}

void TGeralConfNFe::LerIni(const TDUDeIni& ini) {
  TGeralConf::LerIni(ini);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  SetIdCSC(ini.LerTexto(s, "IdCSC", FIdCSC));
  if (ini.ValorExiste(s, "CSC")) {
    DUDeSegredo::Copia csc(ini.LerTexto(s, "CSC"));
    SetCSC(csc.Valor());
  }
  FModeloDF = LerOrdinal(ini, s, "ModeloDF", FModeloDF, TpcnModeloDF::moNFCe);
  FVersaoDF = LerOrdinal(ini, s, "VersaoDF", FVersaoDF, TpcnVersaoDF::ve400);
  FAtualizarXMLCancelado = ini.LerBooleano(s, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  FVersaoQRCode = LerOrdinal(ini, s, "VersaoQRCode", FVersaoQRCode, TpcnVersaoQrCode::veqr300);
  FCamposFatObrigatorios = ini.LerBooleano(s, "CamposFatObrigatorios", FCamposFatObrigatorios);
  FForcarGerarTagRejeicao938 =
      LerOrdinal(ini, s, "TagNT2018005", FForcarGerarTagRejeicao938, TForcarGeracaoTag::fgtSempre);
  FForcarGerarTagRejeicao906 =
      LerOrdinal(ini, s, "ForcarGerarTagRejeicao906", FForcarGerarTagRejeicao906, TForcarGeracaoTag::fgtSempre);
}

// ---- web services

void TWebServicesConf::GravarIni(TDUDeIni& ini) const {
  ini.GravarTexto(kDFe, "UF", FUF);
  GravarOrdinal(ini, kDFe, "TimeZone.Modo", FTimeZoneConf.ModoDeteccao());
  ini.GravarTexto(kDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr());
  ini.GravarTexto(kProxy, "Servidor", FProxyHost);
  ini.GravarTexto(kProxy, "Porta", FProxyPort);
  ini.GravarTexto(kProxy, "Usuario", FProxyUser);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  GravarOrdinal(ini, s, "Ambiente", FAmbiente);
  ini.GravarBooleano(s, "SalvarWS", FSalvar);
  ini.GravarInteiro(s, "Timeout", FTimeOut);
  ini.GravarBooleano(s, "TimeoutPorThread", FTimeOutPorThread);
  ini.GravarBooleano(s, "Visualizar", FVisualizar);
  ini.GravarBooleano(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  ini.GravarInteiro(s, "AguardarConsultaRet", FAguardarConsultaRet);
  ini.GravarInteiro(s, "IntervaloTentativas", FIntervaloTentativas);
  ini.GravarInteiro(s, "Tentativas", FTentativas);
  GravarOrdinal(ini, s, "SSLType", FSSLType);
  ini.GravarTexto(s, "QuebradeLinha", FQuebradeLinha);
}

void TWebServicesConf::LerIni(const TDUDeIni& ini, bool ValidarAmbiente) {
  SetUF(ini.LerTexto(kDFe, "UF", FUF));
  FTimeZoneConf.SetModoDeteccao(LerOrdinal(ini, kDFe, "TimeZone.Modo", FTimeZoneConf.ModoDeteccao(), tzManual));
  FTimeZoneConf.SetTimeZoneStr(ini.LerTexto(kDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr()));
  SetProxyHost(ini.LerTexto(kProxy, "Servidor", FProxyHost));
  SetProxyPort(ini.LerTexto(kProxy, "Porta", FProxyPort));
  SetProxyUser(ini.LerTexto(kProxy, "Usuario", FProxyUser));
  if (ini.ValorExiste(kProxy, "Senha")) {
    const std::string& chave = FConfiguracoes.ChaveCryptINI().empty() ? FProxyHost : FConfiguracoes.ChaveCryptINI();
    DUDeSegredo::Copia senha(LerSenha(ini, kProxy, chave));
    SetProxyPass(senha.Valor());
  }
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  const int ambiente = ini.LerInteiro(s, "Ambiente", static_cast<int>(FAmbiente));
  if (ambiente == 0 || ambiente == 1) {
    FAmbiente = static_cast<TDUDeTipoAmbiente>(ambiente);
  } else if (ValidarAmbiente) {
    throw base::EConvertError(std::to_string(ambiente) + " não é valor válido para TDUDeTipoAmbiente");
  }
  FSalvar = ini.LerBooleano(s, "SalvarWS", FSalvar);
  SetTimeOut(ini.LerInteiro(s, "Timeout", FTimeOut));
  SetTimeOutPorThread(ini.LerBooleano(s, "TimeoutPorThread", FTimeOutPorThread));
  FVisualizar = ini.LerBooleano(s, "Visualizar", FVisualizar);
  FAjustaAguardaConsultaRet = ini.LerBooleano(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  const int aguardar = ini.LerInteiro(s, "AguardarConsultaRet", static_cast<int>(FAguardarConsultaRet));
  if (aguardar >= 0) FAguardarConsultaRet = static_cast<unsigned>(aguardar);
  const int intervalo = ini.LerInteiro(s, "IntervaloTentativas", static_cast<int>(FIntervaloTentativas));
  SetIntervaloTentativas(intervalo < 0 ? 0 : static_cast<unsigned>(intervalo));
  SetTentativas(ini.LerInteiro(s, "Tentativas", FTentativas));
  SetSSLType(LerOrdinal(ini, s, "SSLType", FSSLType, LT_SSHv2));
  FQuebradeLinha = ini.LerTexto(s, "QuebradeLinha", FQuebradeLinha);
}

// ---- certificate

void TCertificadosConf::GravarIni(TDUDeIni& ini) const {
  ini.GravarTexto(kDFe, "URLPFX", FURLPFX);
  ini.GravarTexto(kDFe, "ArquivoPFX", FArquivoPFX);
  ini.GravarTexto(kDFe, "DadosPFX", base::EncodeBase64(FDadosPFX));
  ini.GravarTexto(kDFe, "NumeroSerie", FNumeroSerie);
  ini.GravarBooleano(kDFe, "VerificarValidade", FVerificarValidade);
}

void TCertificadosConf::LerIni(const TDUDeIni& ini) {
  SetURLPFX(ini.LerTexto(kDFe, "URLPFX", FURLPFX));
  SetArquivoPFX(ini.LerTexto(kDFe, "ArquivoPFX", FArquivoPFX));
  std::string dados;
  if (ini.ValorExiste(kDFe, "DadosPFX") && base::TryDecodeBase64(ini.LerTexto(kDFe, "DadosPFX"), dados)) {
    SetDadosPFX(dados);
  }
  if (ini.ValorExiste(kDFe, "Senha")) {
    DUDeSegredo::Copia senha(LerSenha(ini, kDFe, FConfiguracoes.ChaveCryptINI()));
    SetSenha(senha.Valor());
  }
  SetNumeroSerie(ini.LerTexto(kDFe, "NumeroSerie", FNumeroSerie));
  FVerificarValidade = ini.LerBooleano(kDFe, "VerificarValidade", FVerificarValidade);
}

// ---- files

void TArquivosConf::GravarIni(TDUDeIni& ini) const {
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  ini.GravarTexto(s, "PathSalvar", PathSalvar());
  ini.GravarTexto(s, "PathSchemas", PathSchemas());
  ini.GravarTexto(s, "IniServicos", IniServicos());
  ini.GravarBooleano(s, "SalvarArq", FSalvar);
  ini.GravarBooleano(s, "AdicionarLiteral", FAdicionarLiteral);
  ini.GravarBooleano(s, "SepararPorCNPJ", FSepararPorCNPJ);
  ini.GravarBooleano(s, "SepararPorIE", FSepararPorIE);
  ini.GravarBooleano(s, "SepararPorModelo", FSepararPorModelo);
  ini.GravarBooleano(s, "SepararPorAno", FSepararPorAno);
  ini.GravarBooleano(s, "SepararPorMes", FSepararPorMes);
  ini.GravarBooleano(s, "SepararPorDia", FSepararPorDia);
  ini.GravarTexto(s, "Download.PathDownload", FDownloadDFe.PathDownload);
  ini.GravarBooleano(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const TDUDeIni& ini) {
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  FPathSalvar = ini.LerTexto(s, "PathSalvar", FPathSalvar);
  FPathSchemas = ini.LerTexto(s, "PathSchemas", FPathSchemas);
  FIniServicos = ini.LerTexto(s, "IniServicos", FIniServicos);
  FSalvar = ini.LerBooleano(s, "SalvarArq", FSalvar);
  FAdicionarLiteral = ini.LerBooleano(s, "AdicionarLiteral", FAdicionarLiteral);
  FSepararPorCNPJ = ini.LerBooleano(s, "SepararPorCNPJ", FSepararPorCNPJ);
  FSepararPorIE = ini.LerBooleano(s, "SepararPorIE", FSepararPorIE);
  FSepararPorModelo = ini.LerBooleano(s, "SepararPorModelo", FSepararPorModelo);
  FSepararPorAno = ini.LerBooleano(s, "SepararPorAno", FSepararPorAno);
  SetSepararPorMes(ini.LerBooleano(s, "SepararPorMes", FSepararPorMes));
  SetSepararPorDia(ini.LerBooleano(s, "SepararPorDia", FSepararPorDia));
  FDownloadDFe.PathDownload = ini.LerTexto(s, "Download.PathDownload", FDownloadDFe.PathDownload);
  FDownloadDFe.SepararPorNome = ini.LerBooleano(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome);
}

void TArquivosConfNFe::GravarIni(TDUDeIni& ini) const {
  TArquivosConf::GravarIni(ini);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  ini.GravarBooleano(s, "SalvarEvento", FSalvarEvento);
  ini.GravarBooleano(s, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  ini.GravarBooleano(s, "EmissaoPathNFe", FEmissaoPathNFe);
  ini.GravarBooleano(s, "NormatizarMunicipios", FNormatizarMunicipios);
  ini.GravarTexto(s, "PathNFe", FPathNFe);
  ini.GravarTexto(s, "PathInu", FPathInu);
  ini.GravarTexto(s, "PathEvento", FPathEvento);
  ini.GravarTexto(s, "PathArquivoMunicipios", FPathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TDUDeIni& ini) {
  TArquivosConf::LerIni(ini);
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  FSalvarEvento = ini.LerBooleano(s, "SalvarEvento", FSalvarEvento);
  FSalvarApenasNFeProcessadas = ini.LerBooleano(s, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  FEmissaoPathNFe = ini.LerBooleano(s, "EmissaoPathNFe", FEmissaoPathNFe);
  FNormatizarMunicipios = ini.LerBooleano(s, "NormatizarMunicipios", FNormatizarMunicipios);
  FPathNFe = ini.LerTexto(s, "PathNFe", FPathNFe);
  FPathInu = ini.LerTexto(s, "PathInu", FPathInu);
  FPathEvento = ini.LerTexto(s, "PathEvento", FPathEvento);
  FPathArquivoMunicipios = ini.LerTexto(s, "PathArquivoMunicipios", FPathArquivoMunicipios);
}

// ---- technical responsible

void TRespTecConf::GravarIni(TDUDeIni& ini) const {
  const std::string& s = SessaoIni();
  if (!s.empty()) ini.GravarInteiro(s, "IdCSRT", FIdCSRT);
}

void TRespTecConf::LerIni(const TDUDeIni& ini) {
  const std::string& s = SessaoIni();
  if (s.empty()) return;
  FIdCSRT = ini.LerInteiro(s, "IdCSRT", FIdCSRT);
  if (ini.ValorExiste(s, "CSRT")) {
    DUDeSegredo::Copia csrt(ini.LerTexto(s, "CSRT"));
    SetCSRT(csrt.Valor());
  }
}

// ---- the settings object

void TConfiguracoes::GravarIni(TDUDeIni& ini) const {
  FGeral->GravarIni(ini);
  FWebServices->GravarIni(ini);
  FCertificados->GravarIni(ini);
  FArquivos->GravarIni(ini);
  FRespTec->GravarIni(ini);
}

void TConfiguracoes::LerIni(const TDUDeIni& ini, bool ValidarAmbiente) {
  FGeral->LerIni(ini);
  FWebServices->LerIni(ini, ValidarAmbiente);
  FCertificados->LerIni(ini);
  FArquivos->LerIni(ini);
  FRespTec->LerIni(ini);
}
