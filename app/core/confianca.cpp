#include "app/core/confianca.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/pastas.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// What a message is about, with the article and pronouns its gender takes.
struct Objeto {
  std::string nome;  // "o arquivo de configurações"
  bool feminino;
};

const Objeto kPasta{"a pasta do programa", true};
const Objeto kExecutavel{"o programa", false};
const Objeto kConfiguracoes{"o arquivo de configurações", false};
const Objeto kDriver{"a biblioteca do driver do banco de dados (DatabaseDriver)", true};
const Objeto kTabela{"a tabela de serviços da SEFAZ (SefazIniServicos)", true};
const Objeto kAutoridades{"o arquivo de autoridades certificadoras da SEFAZ (SefazArquivoCA)", false};

// Why another account may replace what a path holds.
enum class Motivo { Nenhum, Outros, Grupo, Dono, SemExame };

struct Achado {
  Motivo motivo = Motivo::Nenhum;
  fs::path alvo;     // the file looked at, where its links lead when they do
  fs::path caminho;  // the file, or the folder on its way, that lets it
  struct stat st {};
  int erro = 0;
};

Motivo MotivoDe(const struct stat& st, uid_t dono) {
  // A link's own rights mean nothing: it is replaced through its folder, and where
  // it leads is looked at apart.
  if (S_ISLNK(st.st_mode)) return Motivo::Nenhum;
  if (st.st_uid != 0 && st.st_uid != dono) return Motivo::Dono;
  if (st.st_mode & S_IWOTH) return Motivo::Outros;
  if (st.st_mode & S_IWGRP) return Motivo::Grupo;
  return Motivo::Nenhum;
}

// `alvo` and every folder it sits in, up to `limite` (or "/"), as they stand: what
// is missing is skipped, as another account may make it only where the folder above
// lets it, which is looked at next.
Achado Examinar(const fs::path& alvo, const fs::path& limite, uid_t dono) {
  for (fs::path caminho = alvo;; caminho = caminho.parent_path()) {
    Achado achado;
    achado.alvo = alvo;
    achado.caminho = caminho;
    if (::lstat(caminho.c_str(), &achado.st) == 0) {
      achado.motivo = MotivoDe(achado.st, dono);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      achado.motivo = Motivo::SemExame;
      achado.erro = errno;
    }
    if (achado.motivo != Motivo::Nenhum) return achado;
    if (caminho == limite || caminho == caminho.parent_path()) return {};
  }
}

bool Dentro(const fs::path& caminho, const fs::path& pasta) {
  const fs::path relativo = caminho.lexically_relative(pasta);
  return !relativo.empty() && *relativo.begin() != "..";
}

// The path as it stands, then the one its links lead to: each up to the program's
// folder when it lies in it, else up to "/".
Achado ExaminarCaminho(const fs::path& alvo, const fs::path& pasta, uid_t dono) {
  fs::path normal = alvo.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  const auto limite = [&](const fs::path& caminho, const fs::path& raiz) {
    return caminho == raiz || Dentro(caminho, raiz) ? raiz : caminho.root_path();
  };
  Achado achado = Examinar(normal, limite(normal, pasta), dono);
  if (achado.motivo != Motivo::Nenhum) return achado;
  std::error_code ec, ec_pasta;
  const fs::path real = fs::weakly_canonical(normal, ec);
  const fs::path pasta_real = fs::weakly_canonical(pasta, ec_pasta);
  if (ec || ec_pasta || real == normal) return achado;
  return Examinar(real, limite(real, pasta_real), dono);
}

std::string DonoEDireitos(const struct stat& st) {
  return "dono " + base::NomeDaConta(st.st_uid) + ", grupo " + base::NomeDoGrupo(st.st_gid) + ", permissões " +
         base::TextoDireitos(st.st_mode);
}

std::string Mensagem(const Achado& a, const Objeto& objeto, uid_t dono) {
  const fs::path& alvo = a.alvo;
  const bool proprio = a.caminho == alvo;
  const bool feminino = proprio ? objeto.feminino : true;
  const std::string ela = feminino ? "ela" : "ele";
  const std::string la = feminino ? "la" : "lo";
  const std::string nome_dono = base::NomeDaConta(dono);
  // Who may change it: root, and the folder's owner when that is another account.
  const std::string quem = dono == 0 ? "root" : nome_dono + " (dono da pasta do programa) e de root";
  const std::string a_quem = dono == 0 ? "a root" : "a " + nome_dono + " ou a root";
  const std::string caminho = "\"" + a.caminho.string() + "\"";
  std::string texto = "O programa não será aberto: ";
  texto += proprio ? objeto.nome + " " + caminho : "a pasta " + caminho;
  if (a.motivo == Motivo::SemExame)
    return texto + (proprio ? "" : ", onde está " + objeto.nome + " \"" + alvo.string() + "\",") +
           " não pôde ser examinad" + (feminino ? "a" : "o") + " (erro do sistema " + base::SystemErrorName(a.erro) +
           "), e o programa só executa e lê o que nenhuma outra conta além de " + quem +
           " pode trocar. Peça a quem administra o computador que deixe esta "
           "conta examinar esse caminho e abra o programa de novo.";
  texto += " (" + DonoEDireitos(a.st) + ")";
  if (!proprio) texto += ", onde está " + objeto.nome + " \"" + alvo.string() + "\",";
  switch (a.motivo) {
    case Motivo::Outros:
      texto += " deixa qualquer conta do computador gravar n" + ela;
      break;
    case Motivo::Grupo:
      texto += " deixa o grupo " + base::NomeDoGrupo(a.st.st_gid) + " gravar n" + ela;
      break;
    default:
      texto += " é da conta " + base::NomeDaConta(a.st.st_uid);
      break;
  }
  const std::string trocado = &objeto == &kPasta ? "o que o programa executa e lê nela" : objeto.nome;
  texto += ", e assim outra conta além de " + quem + " pode trocar " + trocado + ". ";
  if (a.motivo == Motivo::Dono)
    return texto + "Confira " +
           (proprio ? objeto.nome + " (outra conta pode tê-" + la + " trocado)"
                    : "o que há nessa pasta (outra conta pode ter trocado " + objeto.nome + ")") +
           ", dê-" + (feminino ? "a" : "o") + " " + a_quem + " (chown " + nome_dono + " " + caminho +
           ") e abra o programa de novo.";
  texto += "Tire d" + ela + " a permissão de escrita do grupo e dos outros (chmod go-w " + caminho +
           ") e abra o programa de novo.";
  if (&objeto == &kPasta && proprio)
    texto += " Um banco de dados SQLite que as contas do grupo gravam fica numa pasta de dados à parte, que o grupo "
             "grava (por exemplo \"DatabaseDriver\": \"sqlite:dados/nfce.db\").";
  return texto;
}

void Conferir(const fs::path& alvo, const fs::path& pasta, uid_t dono, const Objeto& objeto) {
  const Achado achado = ExaminarCaminho(alvo, pasta, dono);
  if (achado.motivo != Motivo::Nenhum) throw base::Exception(Mensagem(achado, objeto, dono));
}

uid_t DonoDaPasta(const fs::path& pasta) {
  struct stat st {};
  if (::stat(pasta.c_str(), &st) == 0) return st.st_uid;
  throw base::Exception(base::MensagemErroArquivo("examinar a pasta do programa", pasta, errno, false));
}

// A name from the settings: relative ones are taken from the program's folder, as
// the emitter takes them.
fs::path DasConfiguracoes(const std::string& nome, const fs::path& pasta) {
  const fs::path caminho(nome);
  return caminho.is_absolute() ? caminho : pasta / caminho;
}

}  // namespace

void ConferirPastaDoPrograma(const fs::path& pasta) { Conferir(pasta, pasta, DonoDaPasta(pasta), kPasta); }

void ConferirArquivosDoPrograma(const std::optional<fs::path>& executavel) {
  const fs::path pasta = TOstrelResources::AppPath();
  const uid_t dono = DonoDaPasta(pasta);
  Conferir(pasta, pasta, dono, kPasta);
  fs::path programa;
  if (executavel) {
    programa = *executavel;
  } else {
    std::error_code ec;
    programa = fs::read_symlink("/proc/self/exe", ec);
    if (ec || programa.parent_path() != pasta) programa.clear();
  }
  if (!programa.empty()) Conferir(programa, pasta, dono, kExecutavel);
  Conferir(pasta / kSettingsFileName, pasta, dono, kConfiguracoes);

  const TOstrelResources* settings = nullptr;
  try {
    settings = &TOstrelResources::GetInstance();
  } catch (...) {
    return;
  }
  const db::ConnectionParams banco = settings->DatabaseParams();
  // A driver given as a path is loaded from it, a relative one from the current
  // folder, as the dynamic loader takes it.
  if (banco.backend == db::Backend::ODBC && banco.driver.find('/') != std::string::npos)
    Conferir(fs::absolute(banco.driver), pasta, dono, kDriver);
  if (!settings->SefazIniServicos().empty())
    Conferir(DasConfiguracoes(settings->SefazIniServicos(), pasta), pasta, dono, kTabela);
  if (!settings->SefazArquivoCA().empty())
    Conferir(DasConfiguracoes(settings->SefazArquivoCA(), pasta), pasta, dono, kAutoridades);
}

}  // namespace app
