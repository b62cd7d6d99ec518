// The services table: where its text comes from and the look-up of a service's address,
// version, namespace and SOAP action through the sections' delegations.
#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "dfe/ini.h"

// The tables compiled into the program (written by the build from resources/).
extern const unsigned char kDUDeNFeServicos[];
extern const std::size_t kDUDeNFeServicosTamanho;

namespace {

// A compiled table by name; it keeps the size's address because the size is defined elsewhere.
struct Recurso {
  std::string_view nome;
  const unsigned char* dados;
  const std::size_t* tamanho;
};

const Recurso kRecursos[] = {{"DUDeNFeServicos", kDUDeNFeServicos, &kDUDeNFeServicosTamanho}};

std::string Aspas(const std::string& texto) { return "\"" + texto + "\""; }

}  // namespace

// ---- where the text comes from

std::string TWebServicesConf::LerParamsDeArquivo(const std::string& arquivo) const {
  std::string texto;
  std::error_code erro;
  // The error_code overload keeps a bad path from throwing; an empty name, a missing file or one
  // that is not a regular file gives "".
  if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, erro)) return "";
  return base::TryReadFileBytes(arquivo, texto) ? texto : "";
}

std::string TWebServicesConf::LerParamsDeRecurso(const std::string& nome) const {
  for (const Recurso& recurso : kRecursos) {
    // The name is matched without regard to case; an unknown name gives "".
    if (base::SameText(recurso.nome, nome)) {
      return std::string(reinterpret_cast<const char*>(recurso.dados), *recurso.tamanho);
    }
  }
  return "";
}

void TWebServicesConf::LerParams() {
  std::string texto = LerParamsDeArquivo(base::Trim(FConfiguracoes.Arquivos().IniServicos()));
  // An empty or unreadable settings file falls back to the compiled table.
  if (texto.empty()) texto = LerParamsDeRecurso(FResourceName);
  FParams = LinhasDeTexto(texto);
}

// ---- look-up

void TDUDeDFe::CarregarTabelaServicos(bool SomenteSeNaoCarregada) {
  // With SomenteSeNaoCarregada false the table is reloaded, but from the lines WebServices already
  // holds, since LerParams runs only when they are empty.
  if (SomenteSeNaoCarregada && FPIniParamsCarregado) return;
  TWebServicesConf& ws = FConfiguracoes->WebServices();
  if (ws.Params().empty()) ws.LerParams();
  FPIniParams.CarregarLinhas(ws.Params());
  FPIniParamsCarregado = true;
}

void TDUDeDFe::LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico,
                                       double& Versao, std::string& URL) {
  URL.clear();
  CarregarTabelaServicos(true);
  // A missing section leaves URL empty and Versao unchanged, which lets the caller follow a
  // redirection.
  if (!FPIniParams.SecaoExiste(NomeSessao)) return;

  const std::string prefixo = base::UpperCase(NomeServico) + "_";
  std::string chave;
  double encontrada = 0;
  // The exact key first, e.g. "NFEAUTORIZACAO_4.00" for version 4.
  const std::string exata = prefixo + base::FormatDecimal(Versao, 2, '.');
  if (!FPIniParams.LerTexto(NomeSessao, exata).empty()) {
    encontrada = Versao;
    chave = exata;
  } else {
    // Versions are compared in hundredths to avoid floating-point equality: 4.1 becomes 410.
    const long long pedida = std::llround(Versao * 100);
    for (const std::string& nome : FPIniParams.Chaves(NomeSessao)) {
      const std::string maiusculo = base::UpperCase(nome);
      if (!maiusculo.starts_with(prefixo)) continue;
      const double versao = TextoParaVersao(maiusculo.substr(prefixo.size()));
      const long long centesimos = std::llround(versao * 100);
      // Keeps the highest version not above the one asked for: with keys _3.10 and _4.00 and 4.10
      // asked, 310 is taken and then replaced by 400. The strict ">" keeps the first of two equal
      // versions.
      if (centesimos > std::llround(encontrada * 100) && centesimos <= pedida) {
        encontrada = versao;
        chave = nome;
      }
    }
  }
  Versao = encontrada;
  // With no versioned key found Versao becomes 0 and the key without a version, the service name
  // as given, is read.
  URL = FPIniParams.LerTexto(NomeSessao, encontrada > 0 ? chave : NomeServico);
}

void TDUDeDFe::LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                           std::string& Texto) {
  LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Texto);
}

// The address in one section, and the namespace and SOAP action in the sections it
// names. Those two searches may lower the version; one that finds nothing leaves it as
// the address search left it (a version of 0 would later be read as "no version found"
// and undo what the address search had found).
void TDUDeDFe::BuscarNaSecao(const std::string& Secao, const std::string& NomeServico, double& Versao,
                             std::string& URL, std::string& Servico, std::string& SoapAction) {
  LerServicoChaveDeParams(Secao, NomeServico, Versao, URL);
  const auto buscarEm = [&](const char* chaveSecao, std::string& destino) {
    double versao = Versao;
    LerDeParams(FPIniParams.LerTexto(Secao, chaveSecao), NomeServico, versao, destino);
    // Only a found entry with a real version replaces the version; the address's version otherwise
    // stands.
    if (!destino.empty() && versao > 0) Versao = versao;
  };
  buscarEm("WSDL", Servico);
  buscarEm("SoapAction", SoapAction);
}

void TDUDeDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico, double& Versao,
                                  std::string& URL, std::string& Servico, std::string& SoapAction) {
  if (ModeloDFe.empty()) throw EDUDeDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EDUDeDFeException("UF não pode ser vazia");

  const std::string& recurso = FConfiguracoes->WebServices().ResourceName();
  // The first section is model, UF and "P" for production or "H" for any other environment, e.g.
  // "NFCe_SP_P".
  std::string secao = ModeloDFe + "_" + UF + "_" + (TipoAmbiente == TDUDeTipoAmbiente::taProducao ? "P" : "H");
  double versao = Versao;
  BuscarNaSecao(secao, NomeServico, versao, URL, Servico, SoapAction);

  std::string visitadas;
  while (URL.empty()) {
    // Visited sections are kept as ";name" pieces of one string; a section seen again ends the
    // chain with an error rather than looping forever.
    if (visitadas.find(secao) != std::string::npos) {
      throw EDUDeDFeException("Redirecionamento circular detectado: Sessão " + Aspas(secao) + " no arquivo " +
                              Aspas(recurso));
    }
    visitadas += ";" + secao;
    if (!FPIniParams.SecaoExiste(secao)) {
      throw EDUDeDFeException("Sessão " + Aspas(secao) + ", não encontrada no arquivo " + Aspas(recurso));
    }
    // "Usar" names the section to try next; each hop restarts from the caller's version.
    const std::string usar = FPIniParams.LerTexto(secao, "Usar");
    if (usar.empty()) {
      throw EDUDeDFeException("URL para o serviço " + Aspas(NomeServico) + " não encontrada na sessão " +
                              Aspas(secao) + " no arquivo " + Aspas(recurso));
    }
    secao = usar;
    versao = Versao;
    BuscarNaSecao(secao, NomeServico, versao, URL, Servico, SoapAction);
  }

  // NomeSchemaDoServico as defined here returns "", so this step is skipped unless it gives a
  // name.
  const std::string schema = NomeSchemaDoServico(NomeServico);
  if (!schema.empty()) {
    double versaoSchema = Versao;
    LocalizarArquivoSchema(schema, versaoSchema);
    if (versaoSchema > 0) versao = versaoSchema;
  }
  // A version of 0 (no versioned key found) leaves the caller's version as it was.
  if (versao > 0) Versao = versao;
}

void TDUDeDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico, double& Versao,
                                  std::string& URL) {
  std::string servico, soapAction;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

double TDUDeDFe::LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase) {
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
  // The version as the look-up adjusted it; the address is thrown away.
  return VersaoBase;
}

std::string TDUDeDFe::LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TDUDeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase) {
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
  return url;
}

std::string TDUDeDFe::NomeSchemaDoServico(const std::string&) const { return ""; }
