// The fields of the settings groups, each named once with its INI section and key, and
// the three walks over them: the copy (Assign), the INI form written (GravarIni) and
// read (LerIni). Reading takes the current values as defaults and goes through the
// setters where the field has one. Secrets (certificate and proxy passwords, CSC, CSRT)
// are copied but never written; a file written by an older version that holds them is
// still read.
#include <string>
#include <type_traits>

#include "base/base64.h"
#include "base/exceptions.h"
#include "dfe/configuracoes.h"
#include "dfe/ini.h"
#include "dfe_ssl/segredo.h"
#include "dfe_ssl/texto.h"

namespace {

constexpr const char* kDFe = "DFe";
constexpr const char* kProxy = "Proxy";
// The section of the settings' document-specific keys (SessaoIni): keys there are
// left out of the file, both ways, when the settings have none.
constexpr const char* kSessao = nullptr;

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

void GravarValor(TDUDeIni& ini, const std::string& secao, const char* chave, bool valor) {
  ini.GravarBooleano(secao, chave, valor);
}
void GravarValor(TDUDeIni& ini, const std::string& secao, const char* chave, int valor) {
  ini.GravarInteiro(secao, chave, valor);
}
void GravarValor(TDUDeIni& ini, const std::string& secao, const char* chave, unsigned valor) {
  ini.GravarInteiro(secao, chave, valor);
}
void GravarValor(TDUDeIni& ini, const std::string& secao, const char* chave, const std::string& valor) {
  ini.GravarTexto(secao, chave, valor);
}

bool LerValor(const TDUDeIni& ini, const std::string& secao, const char* chave, bool atual) {
  return ini.LerBooleano(secao, chave, atual);
}
int LerValor(const TDUDeIni& ini, const std::string& secao, const char* chave, int atual) {
  return ini.LerInteiro(secao, chave, atual);
}
// A negative count keeps the current one.
unsigned LerValor(const TDUDeIni& ini, const std::string& secao, const char* chave, unsigned atual) {
  const int numero = ini.LerInteiro(secao, chave, static_cast<int>(atual));
  return numero >= 0 ? static_cast<unsigned>(numero) : atual;
}
std::string LerValor(const TDUDeIni& ini, const std::string& secao, const char* chave, const std::string& atual) {
  return ini.LerTexto(secao, chave, atual);
}

// A password of an older settings file: Base64 of the text, scrambled with the key when
// there is one. Empty when the key is absent or unreadable.
std::string LerSenha(const TDUDeIni& ini, const char* secao, const std::string& chaveCrypt) {
  std::string bruto;
  if (!base::TryDecodeBase64(ini.LerTexto(secao, "Senha"), bruto)) return "";
  DUDeSegredo::Copia decodificado(std::move(bruto));
  return DUDeDFeSSLTexto::Embaralhar(decodificado.Valor(), chaveCrypt);
}

// The kinds of field a group lists, each with its section and key:
//   Copiado     a value that is copied and not in the file;
//   Membro      a plain field, copied and read as it is;
//   Calculado   a field whose getter completes it (a default, a normalisation): copied
//               and written as the getter gives it, read into the field as it is;
//   Propriedade a value copied and read through its setter;
//   Ordinal     an enumeration read only inside 0 .. its last value, as a field or
//               through a setter;
//   Segredo     copied through its setter, never written, read when the file has it
//               by its own reader (an older file's form);
//   Especial    a value whose three handlings are given by the group.

// Assign: every field from the source.
template <class G>
struct Copiar {
  G& destino;
  const G& origem;

  template <class T>
  void Copiado(T G::*campo) {
    destino.*campo = origem.*campo;
  }
  template <class Get, class Set>
  void Copiado(Get get, Set set) {
    (destino.*set)((origem.*get)());
  }
  template <class T>
  void Membro(const char*, const char*, T G::*campo) {
    destino.*campo = origem.*campo;
  }
  template <class T, class Get>
  void Calculado(const char*, const char*, T G::*campo, Get get) {
    destino.*campo = (origem.*get)();
  }
  template <class Get, class Set>
  void Propriedade(const char*, const char*, Get get, Set set) {
    (destino.*set)((origem.*get)());
  }
  template <class E>
  void Ordinal(const char*, const char*, E G::*campo, E) {
    destino.*campo = origem.*campo;
  }
  template <class Get, class Set, class E>
  void Ordinal(const char*, const char*, Get get, Set set, E) {
    (destino.*set)((origem.*get)());
  }
  template <class Get, class Set, class Ler>
  void Segredo(const char*, const char*, Get get, Set set, Ler) {
    DUDeSegredo::Copia valor((origem.*get)());
    (destino.*set)(valor.Valor());
  }
  template <class FCopiar, class FGravar, class FLer>
  void Especial(FCopiar copiar, FGravar, FLer) {
    copiar(destino, origem);
  }
};

// The section a key goes to; empty when it is left out.
inline std::string SecaoDe(const char* secao, const std::string& sessao) { return secao ? secao : sessao; }

// GravarIni: every field with a key, secrets aside.
template <class G>
struct Gravar {
  const G& grupo;
  TDUDeIni& ini;
  const std::string& sessao;

  template <class... A>
  void Copiado(A...) {}
  template <class T>
  void Membro(const char* secao, const char* chave, T G::*campo) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) GravarValor(ini, s, chave, grupo.*campo);
  }
  template <class T, class Get>
  void Calculado(const char* secao, const char* chave, T G::*, Get get) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) GravarValor(ini, s, chave, (grupo.*get)());
  }
  template <class Get, class Set>
  void Propriedade(const char* secao, const char* chave, Get get, Set) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) GravarValor(ini, s, chave, (grupo.*get)());
  }
  template <class E>
  void Ordinal(const char* secao, const char* chave, E G::*campo, E) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) GravarOrdinal(ini, s, chave, grupo.*campo);
  }
  template <class Get, class Set, class E>
  void Ordinal(const char* secao, const char* chave, Get get, Set, E) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) GravarOrdinal(ini, s, chave, (grupo.*get)());
  }
  template <class Get, class Set, class Ler>
  void Segredo(const char*, const char*, Get, Set, Ler) {}
  template <class FCopiar, class FGravar, class FLer>
  void Especial(FCopiar, FGravar gravar, FLer) {
    gravar(grupo, ini, sessao);
  }
};

// LerIni: every field with a key the file may hold, the current value as the default.
template <class G>
struct Ler {
  G& grupo;
  const TDUDeIni& ini;
  const std::string& sessao;
  bool validar_ambiente = false;

  template <class... A>
  void Copiado(A...) {}
  template <class T>
  void Membro(const char* secao, const char* chave, T G::*campo) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) grupo.*campo = LerValor(ini, s, chave, grupo.*campo);
  }
  template <class T, class Get>
  void Calculado(const char* secao, const char* chave, T G::*campo, Get) {
    Membro(secao, chave, campo);
  }
  template <class Get, class Set>
  void Propriedade(const char* secao, const char* chave, Get get, Set set) {
    const std::string s = SecaoDe(secao, sessao);
    using T = std::decay_t<decltype((grupo.*get)())>;
    if (!s.empty()) (grupo.*set)(LerValor(ini, s, chave, static_cast<const T&>((grupo.*get)())));
  }
  template <class E>
  void Ordinal(const char* secao, const char* chave, E G::*campo, E ultimo) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) grupo.*campo = LerOrdinal(ini, s, chave, grupo.*campo, ultimo);
  }
  template <class Get, class Set, class E>
  void Ordinal(const char* secao, const char* chave, Get get, Set set, E ultimo) {
    const std::string s = SecaoDe(secao, sessao);
    if (!s.empty()) (grupo.*set)(LerOrdinal(ini, s, chave, (grupo.*get)(), ultimo));
  }
  template <class Get, class Set, class FLer>
  void Segredo(const char* secao, const char* chave, Get, Set set, FLer ler) {
    const std::string s = SecaoDe(secao, sessao);
    if (s.empty() || !ini.ValorExiste(s, chave)) return;
    DUDeSegredo::Copia valor(ler(grupo, ini, s));
    (grupo.*set)(valor.Valor());
  }
  template <class FCopiar, class FGravar, class FLer>
  void Especial(FCopiar, FGravar, FLer ler) {
    ler(grupo, ini, sessao, *this);
  }
};

}  // namespace

// ---- general

template <class V>
void TGeralConf::Campos(V& v) {
  using G = TGeralConf;
  // The one knob first: the three choices below then refine it.
  v.Copiado(&G::SSLLib, &G::SetSSLLib);
  v.Ordinal(kDFe, "SSLCryptLib", &G::SSLCryptLib, &G::SetSSLCryptLib, cryCNGCrypt);
  v.Ordinal(kDFe, "SSLHttpLib", &G::SSLHttpLib, &G::SetSSLHttpLib, httpIndy);
  v.Ordinal(kDFe, "SSLXmlSignLib", &G::SSLXmlSignLib, &G::SetSSLXmlSignLib, xsLibXml2);
  v.Ordinal(kSessao, "FormaEmissao", &G::FFormaEmissao, TDUDeTipoEmissao::teOffLine);
  v.Membro(kSessao, "SalvarGer", &G::FSalvar);
  v.Membro(kSessao, "ExibirErroSchema", &G::FExibirErroSchema);
  v.Calculado(kSessao, "FormatoAlerta", &G::FFormatoAlerta, &G::FormatoAlerta);
  v.Membro(kSessao, "RetirarAcentos", &G::FRetirarAcentos);
  v.Membro(kSessao, "RetirarEspacos", &G::FRetirarEspacos);
  // The indentation too: a copy should write its XML the way its source does.
  v.Membro(kSessao, "IdentarXML", &G::FIdentarXML);
  v.Membro(kSessao, "ValidarDigest", &G::FValidarDigest);
}

void TGeralConf::Assign(const TGeralConf& origem) {
  Copiar<TGeralConf> v{*this, origem};
  Campos(v);
}

void TGeralConf::GravarIni(TDUDeIni& ini) const {
  Gravar<TGeralConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TGeralConf::LerIni(const TDUDeIni& ini) {
  Ler<TGeralConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

template <class V>
void TGeralConfNFe::Campos(V& v) {
  using G = TGeralConfNFe;
  v.Propriedade(kSessao, "IdCSC", &G::IdCSC, &G::SetIdCSC);
  v.Segredo(kSessao, "CSC", &G::CSC, &G::SetCSC,
            [](G&, const TDUDeIni& ini, const std::string& s) { return ini.LerTexto(s, "CSC"); });
  v.Ordinal(kSessao, "ModeloDF", &G::FModeloDF, TpcnModeloDF::moNFCe);
  v.Ordinal(kSessao, "VersaoDF", &G::FVersaoDF, TpcnVersaoDF::ve400);
  v.Membro(kSessao, "AtualizarXMLCancelado", &G::FAtualizarXMLCancelado);
  v.Ordinal(kSessao, "VersaoQRCode", &G::FVersaoQRCode, TpcnVersaoQrCode::veqr300);
  v.Membro(kSessao, "CamposFatObrigatorios", &G::FCamposFatObrigatorios);
  v.Ordinal(kSessao, "TagNT2018005", &G::FForcarGerarTagRejeicao938, TForcarGeracaoTag::fgtSempre);
  v.Ordinal(kSessao, "ForcarGerarTagRejeicao906", &G::FForcarGerarTagRejeicao906, TForcarGeracaoTag::fgtSempre);
}

void TGeralConfNFe::Assign(const TGeralConf& origem) {
  TGeralConf::Assign(origem);
  const auto* nfe = dynamic_cast<const TGeralConfNFe*>(&origem);
  if (!nfe) return;
  Copiar<TGeralConfNFe> v{*this, *nfe};
  Campos(v);
}

void TGeralConfNFe::GravarIni(TDUDeIni& ini) const {
  TGeralConf::GravarIni(ini);
  Gravar<TGeralConfNFe> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TGeralConfNFe::LerIni(const TDUDeIni& ini) {
  TGeralConf::LerIni(ini);
  Ler<TGeralConfNFe> v{*this, ini, SessaoIni()};
  Campos(v);
}

// ---- web services

template <class V>
void TWebServicesConf::Campos(V& v) {
  using G = TWebServicesConf;
  v.Copiado(&G::FResourceName);
  v.Propriedade(kDFe, "UF", &G::UF, &G::SetUF);
  v.Especial([](G& d, const G& o) { d.FTimeZoneConf.Assign(o.FTimeZoneConf); },
             [](const G& g, TDUDeIni& ini, const std::string&) {
               GravarOrdinal(ini, kDFe, "TimeZone.Modo", g.FTimeZoneConf.ModoDeteccao());
               ini.GravarTexto(kDFe, "TimeZone.Str", g.FTimeZoneConf.TimeZoneStr());
             },
             [](G& g, const TDUDeIni& ini, const std::string&, const auto&) {
               g.FTimeZoneConf.SetModoDeteccao(
                   LerOrdinal(ini, kDFe, "TimeZone.Modo", g.FTimeZoneConf.ModoDeteccao(), tzManual));
               g.FTimeZoneConf.SetTimeZoneStr(ini.LerTexto(kDFe, "TimeZone.Str", g.FTimeZoneConf.TimeZoneStr()));
             });
  v.Propriedade(kProxy, "Servidor", &G::ProxyHost, &G::SetProxyHost);
  v.Propriedade(kProxy, "Porta", &G::ProxyPort, &G::SetProxyPort);
  v.Propriedade(kProxy, "Usuario", &G::ProxyUser, &G::SetProxyUser);
  // An older file scrambled it with the INI key, or with the proxy host without one.
  v.Segredo(kProxy, "Senha", &G::ProxyPass, &G::SetProxyPass, [](G& g, const TDUDeIni& ini, const std::string&) {
    return LerSenha(ini, kProxy,
                    g.FConfiguracoes.ChaveCryptINI().empty() ? g.FProxyHost : g.FConfiguracoes.ChaveCryptINI());
  });
  // Only a valid environment is taken; another is refused when the reader asks so.
  v.Especial([](G& d, const G& o) { d.FAmbiente = o.FAmbiente; },
             [](const G& g, TDUDeIni& ini, const std::string& sessao) {
               if (!sessao.empty()) GravarOrdinal(ini, sessao, "Ambiente", g.FAmbiente);
             },
             [](G& g, const TDUDeIni& ini, const std::string& sessao, const auto& leitura) {
               if (sessao.empty()) return;
               const int ambiente = ini.LerInteiro(sessao, "Ambiente", static_cast<int>(g.FAmbiente));
               if (ambiente == 0 || ambiente == 1) {
                 g.FAmbiente = static_cast<TDUDeTipoAmbiente>(ambiente);
               } else if (leitura.validar_ambiente) {
                 throw base::EConvertError(std::to_string(ambiente) + " não é valor válido para TDUDeTipoAmbiente");
               }
             });
  v.Membro(kSessao, "SalvarWS", &G::FSalvar);
  v.Propriedade(kSessao, "Timeout", &G::TimeOut, &G::SetTimeOut);
  v.Propriedade(kSessao, "TimeoutPorThread", &G::TimeOutPorThread, &G::SetTimeOutPorThread);
  v.Membro(kSessao, "Visualizar", &G::FVisualizar);
  v.Membro(kSessao, "AjustaAguardaConsultaRet", &G::FAjustaAguardaConsultaRet);
  v.Membro(kSessao, "AguardarConsultaRet", &G::FAguardarConsultaRet);
  v.Propriedade(kSessao, "IntervaloTentativas", &G::IntervaloTentativas, &G::SetIntervaloTentativas);
  v.Propriedade(kSessao, "Tentativas", &G::Tentativas, &G::SetTentativas);
  v.Ordinal(kSessao, "SSLType", &G::SSLType, &G::SetSSLType, LT_SSHv2);
  v.Membro(kSessao, "QuebradeLinha", &G::FQuebradeLinha);
  v.Copiado(&G::ArquivoCA, &G::SetArquivoCA);
  v.Copiado(&G::VerificarCertificadoServidor, &G::SetVerificarCertificadoServidor);
  v.Copiado(&G::FParams);
}

void TWebServicesConf::Assign(const TWebServicesConf& origem) {
  Copiar<TWebServicesConf> v{*this, origem};
  Campos(v);
}

void TWebServicesConf::GravarIni(TDUDeIni& ini) const {
  Gravar<TWebServicesConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TWebServicesConf::LerIni(const TDUDeIni& ini, bool ValidarAmbiente) {
  Ler<TWebServicesConf> v{*this, ini, SessaoIni(), ValidarAmbiente};
  Campos(v);
}

// ---- certificate

template <class V>
void TCertificadosConf::Campos(V& v) {
  using G = TCertificadosConf;
  v.Propriedade(kDFe, "URLPFX", &G::URLPFX, &G::SetURLPFX);
  v.Propriedade(kDFe, "ArquivoPFX", &G::ArquivoPFX, &G::SetArquivoPFX);
  // The bytes of the PFX, as Base64 text; text that is not Base64 is not taken.
  v.Especial([](G& d, const G& o) { d.SetDadosPFX(o.FDadosPFX); },
             [](const G& g, TDUDeIni& ini, const std::string&) {
               ini.GravarTexto(kDFe, "DadosPFX", base::EncodeBase64(g.FDadosPFX));
             },
             [](G& g, const TDUDeIni& ini, const std::string&, const auto&) {
               std::string dados;
               if (ini.ValorExiste(kDFe, "DadosPFX") && base::TryDecodeBase64(ini.LerTexto(kDFe, "DadosPFX"), dados))
                 g.SetDadosPFX(dados);
             });
  v.Segredo(kDFe, "Senha", &G::Senha, &G::SetSenha, [](G& g, const TDUDeIni& ini, const std::string&) {
    return LerSenha(ini, kDFe, g.FConfiguracoes.ChaveCryptINI());
  });
  v.Propriedade(kDFe, "NumeroSerie", &G::NumeroSerie, &G::SetNumeroSerie);
  v.Membro(kDFe, "VerificarValidade", &G::FVerificarValidade);
}

void TCertificadosConf::Assign(const TCertificadosConf& origem) {
  Copiar<TCertificadosConf> v{*this, origem};
  Campos(v);
}

void TCertificadosConf::GravarIni(TDUDeIni& ini) const {
  Gravar<TCertificadosConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TCertificadosConf::LerIni(const TDUDeIni& ini) {
  Ler<TCertificadosConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

// ---- files

template <class V>
void TArquivosConf::Campos(V& v) {
  using G = TArquivosConf;
  v.Calculado(kSessao, "PathSalvar", &G::FPathSalvar, &G::PathSalvar);
  v.Calculado(kSessao, "PathSchemas", &G::FPathSchemas, &G::PathSchemas);
  v.Calculado(kSessao, "IniServicos", &G::FIniServicos, &G::IniServicos);
  v.Membro(kSessao, "SalvarArq", &G::FSalvar);
  v.Membro(kSessao, "AdicionarLiteral", &G::FAdicionarLiteral);
  v.Membro(kSessao, "SepararPorCNPJ", &G::FSepararPorCNPJ);
  v.Membro(kSessao, "SepararPorIE", &G::FSepararPorIE);
  v.Membro(kSessao, "SepararPorModelo", &G::FSepararPorModelo);
  // The year flag too: a copy that dropped it would lay the files out differently.
  v.Membro(kSessao, "SepararPorAno", &G::FSepararPorAno);
  v.Propriedade(kSessao, "SepararPorMes", &G::SepararPorMes, &G::SetSepararPorMes);
  v.Propriedade(kSessao, "SepararPorDia", &G::SepararPorDia, &G::SetSepararPorDia);
  v.Especial([](G& d, const G& o) { d.FDownloadDFe.Assign(o.FDownloadDFe); },
             [](const G& g, TDUDeIni& ini, const std::string& sessao) {
               if (sessao.empty()) return;
               ini.GravarTexto(sessao, "Download.PathDownload", g.FDownloadDFe.PathDownload);
               ini.GravarBooleano(sessao, "Download.SepararPorNome", g.FDownloadDFe.SepararPorNome);
             },
             [](G& g, const TDUDeIni& ini, const std::string& sessao, const auto&) {
               if (sessao.empty()) return;
               TDownloadConf& d = g.FDownloadDFe;
               d.PathDownload = ini.LerTexto(sessao, "Download.PathDownload", d.PathDownload);
               d.SepararPorNome = ini.LerBooleano(sessao, "Download.SepararPorNome", d.SepararPorNome);
             });
  v.Copiado(&G::FOrdenacaoPath);
}

void TArquivosConf::Assign(const TArquivosConf& origem) {
  Copiar<TArquivosConf> v{*this, origem};
  Campos(v);
}

void TArquivosConf::GravarIni(TDUDeIni& ini) const {
  Gravar<TArquivosConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TArquivosConf::LerIni(const TDUDeIni& ini) {
  Ler<TArquivosConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

template <class V>
void TArquivosConfNFe::Campos(V& v) {
  using G = TArquivosConfNFe;
  v.Membro(kSessao, "SalvarEvento", &G::FSalvarEvento);
  v.Membro(kSessao, "SalvarApenasNFeProcessadas", &G::FSalvarApenasNFeProcessadas);
  v.Membro(kSessao, "EmissaoPathNFe", &G::FEmissaoPathNFe);
  v.Membro(kSessao, "NormatizarMunicipios", &G::FNormatizarMunicipios);
  v.Membro(kSessao, "PathNFe", &G::FPathNFe);
  v.Membro(kSessao, "PathInu", &G::FPathInu);
  v.Membro(kSessao, "PathEvento", &G::FPathEvento);
  v.Membro(kSessao, "PathArquivoMunicipios", &G::FPathArquivoMunicipios);
}

void TArquivosConfNFe::Assign(const TArquivosConf& origem) {
  TArquivosConf::Assign(origem);
  const auto* nfe = dynamic_cast<const TArquivosConfNFe*>(&origem);
  if (!nfe) return;
  Copiar<TArquivosConfNFe> v{*this, *nfe};
  Campos(v);
}

void TArquivosConfNFe::GravarIni(TDUDeIni& ini) const {
  TArquivosConf::GravarIni(ini);
  Gravar<TArquivosConfNFe> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TArquivosConfNFe::LerIni(const TDUDeIni& ini) {
  TArquivosConf::LerIni(ini);
  Ler<TArquivosConfNFe> v{*this, ini, SessaoIni()};
  Campos(v);
}

// ---- technical responsible

template <class V>
void TRespTecConf::Campos(V& v) {
  using G = TRespTecConf;
  v.Membro(kSessao, "IdCSRT", &G::FIdCSRT);
  v.Segredo(kSessao, "CSRT", &G::CSRT, &G::SetCSRT,
            [](G&, const TDUDeIni& ini, const std::string& s) { return ini.LerTexto(s, "CSRT"); });
}

void TRespTecConf::Assign(const TRespTecConf& origem) {
  Copiar<TRespTecConf> v{*this, origem};
  Campos(v);
}

void TRespTecConf::GravarIni(TDUDeIni& ini) const {
  Gravar<TRespTecConf> v{*this, ini, SessaoIni()};
  Campos(v);
}

void TRespTecConf::LerIni(const TDUDeIni& ini) {
  Ler<TRespTecConf> v{*this, ini, SessaoIni()};
  Campos(v);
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
