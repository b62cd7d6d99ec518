// The folder rules of the file settings: the default folders and where every saved XML
// file goes.
#include <filesystem>

#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe/componente.h"
#include "dfe/configuracoes.h"
#include "dfe_ssl/dfe_ssl.h"
#include "nfe/util/dfe_util.h"

namespace fs = std::filesystem;

namespace {

// Adds one trailing slash unless the text is empty or already ends in one, so "Docs" gives "Docs/"
// and "" stays "".
std::string ComBarra(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == '/') return pasta;
  return pasta + '/';
}

// The executable's folder with its slash, so the defaults below can append a name directly.
std::string PastaDoPrograma() { return ComBarra(base::ExecutableDir().string()); }

}  // namespace

// A field holding only spaces counts as unset. A set field is returned trimmed with a slash;
// otherwise the default is. The default is kept untrimmed.
std::string TArquivosConf::PathPadrao(std::string& campo, const std::string& padrao) const {
  if (!base::Trim(campo).empty()) return ComBarra(base::Trim(campo));
  // Without an owner the default is given but not kept, so a later owner-less read
  // still sees the settings as they were set.
  if (Dono()) campo = padrao;
  return ComBarra(base::Trim(padrao));
}

// With FPathSalvar blank, this gives the program folder plus "Docs/".
std::string TArquivosConf::PathSalvar() const {
  return PathPadrao(FPathSalvar, PastaDoPrograma() + "Docs");
}

std::string TArquivosConf::PathSchemas() const {
  return PathPadrao(FPathSchemas, PastaDoPrograma() + "Schemas");
}

// Unlike PathPadrao, there is no trim and no slash, so a field of spaces is returned as it is. The
// default is the program folder plus the web services' resource name and ".ini".
std::string TArquivosConf::IniServicos() const {
  if (!FIniServicos.empty()) return FIniServicos;
  const std::string padrao = PastaDoPrograma() + FConfiguracoes.WebServices().ResourceName() + ".ini";
  if (Dono()) FIniServicos = padrao;
  return padrao;
}

// Day separation implies month separation: turning day on turns month on, and turning month off
// turns day off.
void TArquivosConf::SetSepararPorDia(bool valor) {
  FSepararPorDia = valor;
  if (valor) FSepararPorMes = true;
}

void TArquivosConf::SetSepararPorMes(bool valor) {
  FSepararPorMes = valor;
  if (!valor) FSepararPorDia = false;
}

std::string TArquivosConf::AcrescentarNivel(const std::string& pasta, const std::string& nivel) {
  const std::string resultado = ComBarra(pasta) + nivel;
  // Parents are created too; create_directories throws when it fails.
  fs::create_directories(resultado);
  return resultado;
}

std::string TArquivosConf::GetPath(const std::string& Path, const std::string& Literal, const std::string& CNPJ,
                                   const std::string& IE, base::TDateTime Data, const std::string& ModeloDescr) {
  std::string pasta = base::Trim(Path).empty() ? PathSalvar() : base::Trim(Path);

  // An empty order is filled from the flags in the fixed order CNPJ, IE, model, date, literal.
  // Once filled it is not rebuilt, so later flag changes have no effect on it.
  if (FOrdenacaoPath.Count() == 0) {
    if (FSepararPorCNPJ) FOrdenacaoPath.Add().Item = opCNPJ;
    if (FSepararPorIE) FOrdenacaoPath.Add().Item = opIE;
    if (FSepararPorModelo) FOrdenacaoPath.Add().Item = opModelo;
    if (FSepararPorAno || FSepararPorMes || FSepararPorDia) FOrdenacaoPath.Add().Item = opData;
    if (FAdicionarLiteral) FOrdenacaoPath.Add().Item = opLiteral;
  }

  auto acrescentar = [&pasta](const std::string& nivel) { pasta = ComBarra(pasta) + nivel; };
  for (int i = 0; i < FOrdenacaoPath.Count(); ++i) {
    switch (FOrdenacaoPath.Items(i).Item) {
      case opCNPJ: {
        std::string documento = DUDeDFeUtil::CNPJCPFNormalizado(CNPJ);
        // A blank CNPJ falls back to the certificate's when SSL is present. If both are blank, no
        // level is added.
        if (documento.empty() && SSL()) documento = DUDeDFeUtil::CNPJCPFNormalizado(SSL()->CertCNPJ());
        if (!documento.empty()) acrescentar(documento);
        break;
      }
      case opIE: {
        const std::string ie = base::SomenteNumeros(IE);
        if (!ie.empty()) acrescentar(ie);
        break;
      }
      case opModelo:
        // A given description wins. Without one, the owner's model name is used. With no owner,
        // the empty description adds only a slash.
        acrescentar(!ModeloDescr.empty() || !Dono() ? ModeloDescr : Dono()->GetNomeModeloDFe());
        break;
      case opData: {
        // Data 0 means now. Year and month give "yyyy/mm", and month without year gives "yyyymm".
        // Day is added only under the month.
        const base::TDateTime quando = Data == 0 ? base::Now() : Data;
        if (FSepararPorAno) acrescentar(base::FormatDateTime("yyyy", quando));
        if (FSepararPorMes) {
          acrescentar(base::FormatDateTime(FSepararPorAno ? "mm" : "yyyymm", quando));
          if (FSepararPorDia) acrescentar(base::FormatDateTime("dd", quando));
        }
        break;
      }
      case opLiteral: {
        // Trailing slashes are stripped before base::EndsStr compares the literal with the folder,
        // and a match leaves the literal out.
        std::string_view atual = pasta;
        while (!atual.empty() && atual.back() == '/') atual.remove_suffix(1);
        if (!Literal.empty() && !base::EndsStr(Literal, atual)) acrescentar(Literal);
        break;
      }
      case opNenhum:
        break;
    }
  }
  // All the appended levels are created here at once.
  fs::create_directories(pasta);
  return pasta;
}

std::string TArquivosConf::BaseDownload(const std::string& xNome) {
  // An empty download folder is set to PathSalvar and kept. With SepararPorNome, the letters and
  // digits of xNome form a subfolder; a name with none leaves the base unchanged.
  if (FDownloadDFe.PathDownload.empty()) FDownloadDFe.PathDownload = PathSalvar();
  const std::string nome = base::SomenteLetrasNumeros(xNome);
  if (FDownloadDFe.SepararPorNome && !nome.empty()) return ComBarra(FDownloadDFe.PathDownload) + nome;
  return FDownloadDFe.PathDownload;
}

std::string TArquivosConf::GetPathDownload(const std::string& xNome, const std::string& CNPJ, const std::string& IE,
                                           base::TDateTime Data) {
  return GetPath(BaseDownload(xNome), "Down", CNPJ, IE, Data);
}

std::string TArquivosConf::GetPathDownloadEvento(TDUDeTipoEvento tipoEvento, const std::string& xNome,
                                                 const std::string& CNPJ, const std::string& IE,
                                                 base::TDateTime Data) {
  std::string pasta = GetPath(BaseDownload(xNome), "Evento", CNPJ, IE, Data);
  // The event-name level comes only with AdicionarLiteral, beneath the folder GetPath already
  // created.
  if (FAdicionarLiteral) pasta = AcrescentarNivel(pasta, pcnConversao::TpEventoToNome(tipoEvento));
  return pasta;
}

// ---- NF-e

std::string TArquivosConfNFe::GetPathNFe(base::TDateTime Data, const std::string& CNPJ, const std::string& IE,
                                         int Modelo) {
  std::string modelo;
  // Models 55 and 65 map to fixed names, and 0 maps to the owner's name or "NFe". Any other number
  // leaves the name empty: no literal level is added, and GetPath's fallback picks the model
  // level.
  if (Modelo == 55) {
    modelo = "NFe";
  } else if (Modelo == 65) {
    modelo = "NFCe";
  } else if (Modelo == 0) {
    modelo = Dono() ? Dono()->GetNomeModeloDFe() : "NFe";
  }
  return GetPath(FPathNFe, modelo, CNPJ, IE, Data, modelo);
}

std::string TArquivosConfNFe::GetPathInu(const std::string& CNPJ, const std::string& IE, const std::string& Modelo) {
  // A date of 0 makes the date levels use the current time.
  return GetPath(FPathInu, "Inu", CNPJ, IE, 0, Modelo);
}

std::string TArquivosConfNFe::GetPathEvento(TDUDeTipoEvento tipoEvento, const std::string& CNPJ,
                                            const std::string& IE, base::TDateTime Data) {
  std::string pasta = GetPath(FPathEvento, "Evento", CNPJ, IE, Data);
  if (AdicionarLiteral()) pasta = AcrescentarNivel(pasta, pcnConversao::TpEventoToNome(tipoEvento));
  return pasta;
}

