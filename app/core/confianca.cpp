#include "app/core/confianca.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "app/db/pasta_de_dados.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/json.h"
#include "base/pastas.h"
#include "base/text.h"
#include "base/text_file.h"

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
const Objeto kTabelaPadrao{"a tabela de serviços da SEFAZ ao lado do programa", true};
const Objeto kAutoridades{"o arquivo de autoridades certificadoras da SEFAZ (SefazArquivoCA)", false};

// Why another account may replace what a path holds.
enum class Motivo { Nenhum, Outros, Grupo, Acl, Dono, SemExame };

struct Achado {
  Motivo motivo = Motivo::Nenhum;
  fs::path alvo;     // the file looked at, where its links lead when they do
  fs::path caminho;  // the file, or the folder on its way, that lets it
  struct stat st {};
  int erro = 0;
  std::string acl;                // its access ACL's entries beyond the rights, as getfacl writes them
  std::vector<std::string> quem;  // Motivo::Acl: whom the ACL lets write ("o grupo loja")
};

// An access ACL as the kernel keeps it (system.posix_acl_access): a version, then
// one entry of tag, rights and id for the owner, each named account and group, the
// file's group, the mask and the others.
struct EntradaAcl {
  std::uint16_t tag, direitos;
  std::uint32_t id;
};
constexpr std::uint16_t kAclConta = 0x02, kAclGrupoDoArquivo = 0x04, kAclGrupo = 0x08, kAclMascara = 0x10,
                        kAclOutros = 0x20;
constexpr std::uint16_t kAclEscrita = 0x02;

std::vector<EntradaAcl> LerAcl(const fs::path& caminho) {
  std::vector<unsigned char> bytes(4 + 8 * 64);
  ssize_t n = ::lgetxattr(caminho.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
  if (n < 0 && errno == ERANGE) {
    const ssize_t tamanho = ::lgetxattr(caminho.c_str(), "system.posix_acl_access", nullptr, 0);
    if (tamanho <= 0) return {};
    bytes.resize(static_cast<std::size_t>(tamanho));
    n = ::lgetxattr(caminho.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
  }
  const auto numero = [&](std::size_t onde, int tamanho) {
    std::uint32_t valor = 0;
    for (int i = tamanho - 1; i >= 0; --i) valor = (valor << 8) | bytes[onde + static_cast<std::size_t>(i)];
    return valor;
  };
  if (n < 4 || numero(0, 4) != 2) return {};
  std::vector<EntradaAcl> entradas;
  for (std::size_t onde = 4; onde + 8 <= static_cast<std::size_t>(n); onde += 8)
    entradas.push_back({static_cast<std::uint16_t>(numero(onde, 2)), static_cast<std::uint16_t>(numero(onde + 2, 2)),
                        numero(onde + 4, 4)});
  return entradas;
}

std::string TextoAcl(const std::vector<EntradaAcl>& acl) {
  std::string texto;
  for (const EntradaAcl& e : acl) {
    std::string nome;
    if (e.tag == kAclConta) nome = "user:" + base::NomeDaConta(e.id) + ":";
    else if (e.tag == kAclGrupo) nome = "group:" + base::NomeDoGrupo(e.id) + ":";
    else if (e.tag == kAclMascara) nome = "mask::";
    else continue;
    nome += std::string(e.direitos & 4 ? "r" : "-") + (e.direitos & 2 ? "w" : "-") + (e.direitos & 1 ? "x" : "-");
    texto += (texto.empty() ? "" : ",") + nome;
  }
  return texto;
}

void MotivoDe(Achado& achado, const fs::path& caminho, uid_t dono) {
  const struct stat& st = achado.st;
  // A link's own rights mean nothing: it is replaced through its folder, and where
  // it leads is looked at apart.
  if (S_ISLNK(st.st_mode)) return;
  if (st.st_uid != 0 && st.st_uid != dono) {
    achado.motivo = Motivo::Dono;
    return;
  }
  const std::vector<EntradaAcl> acl = LerAcl(caminho);
  if (acl.empty()) {
    if (st.st_mode & S_IWOTH) achado.motivo = Motivo::Outros;
    else if (st.st_mode & S_IWGRP) achado.motivo = Motivo::Grupo;
    return;
  }
  // The group's bits of the rights are then the mask, which the ACL's named accounts
  // and groups and the file's own group each write through.
  achado.acl = TextoAcl(acl);
  std::uint16_t mascara = 7;
  for (const EntradaAcl& e : acl)
    if (e.tag == kAclMascara) mascara = e.direitos;
  bool grupo_do_arquivo = false;
  for (const EntradaAcl& e : acl) {
    const bool grava = (e.direitos & kAclEscrita) && (e.tag == kAclOutros || (mascara & kAclEscrita));
    if (!grava) continue;
    if (e.tag == kAclOutros) {
      achado.motivo = Motivo::Outros;
      return;
    }
    if (e.tag == kAclConta && e.id != dono && e.id != 0) achado.quem.push_back("a conta " + base::NomeDaConta(e.id));
    if (e.tag == kAclGrupo) achado.quem.push_back("o grupo " + base::NomeDoGrupo(e.id));
    if (e.tag == kAclGrupoDoArquivo) grupo_do_arquivo = true;
  }
  if (!achado.quem.empty()) {
    if (grupo_do_arquivo) achado.quem.insert(achado.quem.begin(), "o grupo " + base::NomeDoGrupo(st.st_gid));
    achado.motivo = Motivo::Acl;
  } else if (grupo_do_arquivo) {
    achado.motivo = Motivo::Grupo;
  }
}

// Whether the folder of `achado` lets another account put something else at its name:
// a folder found writable by others, unless its sticky bit keeps them off an entry of
// root's or the owner's.
bool TrocavelNaPasta(const Achado& achado, const Achado& pasta, uid_t dono) {
  if (pasta.motivo == Motivo::Nenhum || pasta.motivo == Motivo::SemExame) return false;
  if (pasta.motivo == Motivo::Dono) return true;
  return !((pasta.st.st_mode & S_ISVTX) && (achado.st.st_uid == 0 || achado.st.st_uid == dono));
}

// `alvo` and every folder it sits in, up to `limite` (or "/"), as they stand: what
// is missing is skipped, as another account may make it only where the folder above
// lets it, which is looked at next. Of what is found, the one told is the one no other
// account can put something else in place of: a command given for a file in a folder
// a till user writes would act on whatever, a link say, that user put there before it
// runs, so the folder is told first.
Achado Examinar(const fs::path& alvo, const fs::path& limite, uid_t dono) {
  std::optional<Achado> achado;
  for (fs::path caminho = alvo;; caminho = caminho.parent_path()) {
    Achado aqui;
    aqui.alvo = alvo;
    aqui.caminho = caminho;
    if (::lstat(caminho.c_str(), &aqui.st) == 0) {
      MotivoDe(aqui, caminho, dono);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      aqui.motivo = Motivo::SemExame;
      aqui.erro = errno;
    }
    if (!achado) {
      if (aqui.motivo != Motivo::Nenhum) achado = aqui;
    } else if (TrocavelNaPasta(*achado, aqui, dono)) {
      achado = aqui;
    } else {
      return *achado;
    }
    if (caminho == limite || caminho == caminho.parent_path()) return achado.value_or(Achado{});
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

std::string DonoEDireitos(const Achado& a) {
  return "dono " + base::NomeDaConta(a.st.st_uid) + ", grupo " + base::NomeDoGrupo(a.st.st_gid) + ", permissões " +
         base::TextoDireitos(a.st.st_mode) + (a.acl.empty() ? "" : ", ACL " + a.acl);
}

using db::Enumerar;

// What a refused program folder holds of other accounts, and how to make it safe again.
struct DaPasta {
  std::vector<std::string> deixado;   // "\"qt.conf\" (de caixa2)"
  std::vector<std::string> comandos;  // its write right taken off, the shop's files given to its owner, Qt's removed
  std::vector<std::string> pastas;    // the folders the program makes there that other accounts made
  std::vector<std::string> dados;     // the shop's files other accounts left there, given to its owner
  std::vector<std::string> apagados;  // what Qt or the program would load, removed
  std::vector<std::string> ficam;     // the rest, which nothing reads: left where it is, its maker's
  bool configuracoes = false;         // the settings file is another account's
  std::string mover;                  // the database moved out of it too, when it sits there
};

// What the commands do with what other accounts left, said before them: what they
// remove (`apagados`: when the commands are not told otherwise), and what stays.
std::string DoDeixado(const DaPasta& da_pasta, bool apagados) {
  std::string texto;
  if (apagados && !da_pasta.apagados.empty())
    texto += "Os comandos abaixo apagam dela só o que o Qt ou o programa carregariam (" +
             Enumerar(da_pasta.apagados) + "). ";
  if (!da_pasta.ficam.empty())
    texto += "O que o programa não lê nem apaga fica onde está, de quem o deixou (" + Enumerar(da_pasta.ficam) + "). ";
  return texto;
}

std::string Mensagem(const Achado& a, const Objeto& objeto, const db::Loja& loja, const DaPasta& da_pasta = {}) {
  const uid_t dono = loja.dono;
  const fs::path& alvo = a.alvo;
  const bool proprio = a.caminho == alvo;
  const bool feminino = proprio ? objeto.feminino : true;
  const std::string ela = feminino ? "ela" : "ele";
  const std::string la = feminino ? "la" : "lo";
  const std::string nome_dono = base::NomeDaConta(dono);
  // Who may change it: root, and the folder's owner when that is another account.
  const std::string quem = dono == 0 ? "root" : nome_dono + " (dono da pasta do programa) e de root";
  const std::string caminho = db::CaminhoNoShell(a.caminho.string());
  std::string texto = "O programa não será aberto: ";
  texto += proprio ? objeto.nome + " " + caminho : "a pasta " + caminho;
  if (a.motivo == Motivo::SemExame)
    return texto + (proprio ? "" : ", onde está " + objeto.nome + " " + db::CaminhoNoShell(alvo.string()) + ",") +
           " não pôde ser examinad" + (feminino ? "a" : "o") + " (erro do sistema " + base::SystemErrorName(a.erro) +
           "), e o programa só executa e lê o que nenhuma outra conta além de " + quem +
           " pode trocar. Peça a quem administra o computador que deixe esta "
           "conta examinar esse caminho e abra o programa de novo.";
  texto += " (" + DonoEDireitos(a) + ")";
  if (!proprio) texto += ", onde está " + objeto.nome + " " + db::CaminhoNoShell(alvo.string()) + ",";
  switch (a.motivo) {
    case Motivo::Outros:
      texto += " deixa qualquer conta do computador gravar n" + ela;
      break;
    case Motivo::Grupo:
      texto += " deixa o grupo " + base::NomeDoGrupo(a.st.st_gid) + " gravar n" + ela;
      break;
    case Motivo::Acl:
      texto += " deixa, por uma ACL (lista de controle de acesso), " + Enumerar(a.quem) + " gravar n" + ela;
      break;
    default:
      texto += " é da conta " + base::NomeDaConta(a.st.st_uid);
      break;
  }
  const std::string trocado = &objeto == &kPasta ? "o que o programa executa e lê nela" : objeto.nome;
  texto += ", e assim outra conta além de " + quem + " pode trocar " + trocado + ". ";
  // "como root, rode este comando:" and the commands, each on a line of its own.
  const auto rode = [](const std::string& quem_roda, const std::vector<std::string>& comandos) {
    return (quem_roda.empty() ? "" : quem_roda + ", ") + db::RodeOsComandos(comandos);
  };
  // Only root gives a file to another account.
  if (a.motivo == Motivo::Dono && proprio && &objeto == &kTabelaPadrao)
    return texto + "Apague-a: " + rode("como root", {"rm " + caminho}) +
           "e abra o programa de novo: sem ela, o programa usa a tabela de serviços que traz embutida.";
  if (a.motivo == Motivo::Dono) {
    std::vector<std::string> comandos = {"chown " + (S_ISLNK(a.st.st_mode) ? std::string("-h ") : "") +
                                         db::ContaNoShell(dono) + ":" + db::GrupoNoShell(loja.grupo) + " " +
                                         caminho};
    if (a.st.st_mode & (S_IWGRP | S_IWOTH)) comandos.push_back("chmod go-w " + caminho);
    return texto + "Confira " +
           (proprio ? objeto.nome + " (outra conta pode tê-" + la + " trocado)"
                    : "o que há nessa pasta (outra conta pode ter trocado " + objeto.nome + ")") +
           " e dê-" + (feminino ? "a" : "o") + " a " + (dono == 0 ? "root" : nome_dono) + ": " +
           rode("como root", comandos) + "e abra o programa de novo.";
  }
  const std::string pela_acl = a.motivo == Motivo::Acl ? " (o que tira também a que a ACL dá)" : "";
  if (&objeto != &kPasta || !proprio)
    return texto + "Tire d" + ela + " a permissão de escrita do grupo e dos outros" + pela_acl + ": " +
           rode("como " + (a.st.st_uid == 0 ? std::string("root") : base::NomeDaConta(a.st.st_uid) + " ou root"),
                {"chmod go-w " + caminho}) +
           "e abra o programa de novo.";

  // The program's folder: what other accounts left in it goes, but for what the program
  // makes there and the shop's own files, which go to the folder's owner; a database
  // the group writes goes to a data folder of its own.
  if (!da_pasta.deixado.empty()) texto += "Outras contas deixaram nela " + Enumerar(da_pasta.deixado) + ". ";
  std::string depois;
  if (!da_pasta.pastas.empty())
    depois = " As pastas que o programa cria nela e que outras contas criaram (" + Enumerar(da_pasta.pastas) +
             ") ficam com tudo o que guardam, e o programa aberto como root as dá a " +
             (dono == 0 ? std::string("root") : nome_dono) + ": por fim, " + AbrirComoRoot();
  const std::string confira =
      da_pasta.configuracoes ? "Confira o arquivo de configurações, que outra conta pode ter trocado. " : "";
  if (!da_pasta.mover.empty()) return texto + DoDeixado(da_pasta, true) + confira + da_pasta.mover + depois;
  std::vector<std::string> fazer = {"tire dela a permissão de escrita do grupo e dos outros" + pela_acl};
  if (!da_pasta.dados.empty())
    fazer.push_back("dê a " + (dono == 0 ? std::string("root") : nome_dono) + " " + Enumerar(da_pasta.dados));
  if (!da_pasta.apagados.empty())
    fazer.push_back("apague dela só o que o Qt ou o programa carregariam (" + Enumerar(da_pasta.apagados) + ")");
  return texto + DoDeixado(da_pasta, false) + confira + "Como root, " + Enumerar(fazer) + ": " + rode("", da_pasta.comandos) +
         "e abra o programa de novo. Um banco de dados SQLite que as contas do grupo gravam fica numa pasta de dados "
         "à parte, que o grupo grava (por exemplo \"DatabaseDriver\": \"sqlite:dados/nfce.db\")." +
         depois;
}

void Conferir(const fs::path& alvo, const fs::path& pasta, const db::Loja& loja, const Objeto& objeto) {
  const Achado achado = ExaminarCaminho(alvo, pasta, loja.dono);
  if (achado.motivo != Motivo::Nenhum) throw base::Exception(Mensagem(achado, objeto, loja));
}

// What Qt would load from the program's folder, were it let: its configuration and
// the folders of its plugins, by their names.
bool DoQt(const std::string& nome) {
  static const std::set<std::string, std::less<>> kNomes = {
      "qt.conf",       "qt6.conf",          "platforms",          "platformthemes", "platforminputcontexts",
      "imageformats",  "iconengines",       "styles",             "xcbglintegrations", "egldeviceintegrations",
      "generic",       "tls",               "networkinformation", "sqldrivers",     "printsupport",
      "accessible",    "accessiblebridge",  "wayland-decoration-client", "wayland-graphics-integration-client",
      "wayland-shell-integration"};
  return kNomes.contains(nome);
}

// The settings, when they are a regular file of the owner's or root's that no other
// account may write: read only to tell where the database goes and what the shop's
// files are, before the start reads them.
std::optional<base::Json> ConfiguracoesDoDono(const fs::path& pasta, uid_t dono) {
  const fs::path arquivo = pasta / kSettingsFileName;
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == dono || st.st_uid == 0) &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && LerAcl(arquivo).empty() &&
      static_cast<std::uintmax_t>(st.st_size) <= kTamanhoMaximoArquivoJson) {
    char bloco[4096];
    for (ssize_t n; bytes.size() <= kTamanhoMaximoArquivoJson && (n = ::read(fd, bloco, sizeof bloco)) > 0;)
      bytes.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.empty() || bytes.size() > kTamanhoMaximoArquivoJson) return std::nullopt;
  base::Json json = base::ParseJson(base::RemoveLineBreaks(base::DecodeTextFile(bytes)));
  if (!json.is_object()) return std::nullopt;
  return json;
}

// A name from the settings: relative ones are taken from the program's folder, as
// the emitter takes them.
fs::path DasConfiguracoes(const std::string& nome, const fs::path& pasta) {
  const fs::path caminho(nome);
  return caminho.is_absolute() ? caminho : pasta / caminho;
}

// A setting that names a file (by a text), as the program takes it: relative names
// from the program's folder.
std::optional<fs::path> ArquivoDasConfiguracoes(const base::Json& json, const char* chave, const fs::path& pasta) {
  const auto valor = json.find(chave);
  if (valor == json.end() || !valor->is_string() || valor->get<std::string>().empty()) return std::nullopt;
  return DasConfiguracoes(valor->get<std::string>(), pasta);
}

// The database the settings name, as the program reaches it: the embedded SQLite's
// file or the one SQLite's ODBC driver opens alike.
db::ConnectionParams BancoDoDono(const base::Json& json, const fs::path& pasta) {
  const auto texto = [&](const char* chave, const char* padrao) {
    const auto valor = json.find(chave);
    return valor != json.end() && valor->is_string() && !valor->get<std::string>().empty() ? valor->get<std::string>()
                                                                                             : std::string(padrao);
  };
  return BancoDasConfiguracoes(pasta, texto("DatabaseDriver", ""), texto("DatabaseAlias", kDatabaseAliasPadrao));
}

// A path as it lies in the program's folder, when it lies in it.
fs::path NaPasta(const fs::path& caminho, const fs::path& pasta) {
  const fs::path relativo = caminho.lexically_normal().lexically_relative(pasta);
  if (relativo.empty() || *relativo.begin() == ".." || relativo.is_absolute() || relativo == ".") return {};
  return relativo;
}

// The entry of the program's folder a path lies under, when it lies in it.
std::string NaRaiz(const fs::path& caminho, const fs::path& pasta) {
  const fs::path relativo = NaPasta(caminho, pasta);
  return relativo.empty() ? std::string() : relativo.begin()->string();
}

// How to give the owner a folder at the top of the program's folder that another
// account made and that holds what the owner's settings name (`nomeados`, each as it
// lies in the program's folder): the folder, each folder on the way and what they
// name, each acted on only when it is, when the command runs, what it was (a folder,
// a regular file of one name), and no deeper than the folder above it has been given:
// its maker then no longer puts a name, a link, in its place. Of a folder Qt loads
// plugins from, what else it holds goes.
void EntregarPasta(const fs::path& pasta, const std::string& nome, const std::vector<fs::path>& nomeados,
                   bool do_qt, const std::string& dono_e_grupo, std::vector<std::string>& comandos) {
  const std::string raiz = db::CaminhoNoShell((pasta / nome).string());
  comandos.push_back(db::SoNoQueE({raiz}, {}, 'd', dono_e_grupo, "go-w"));
  if (do_qt) {
    std::set<std::string> ficam;
    for (const fs::path& nomeado : nomeados) ficam.insert(std::next(nomeado.begin())->string());
    std::string apagar = "find " + raiz + " -mindepth 1 -maxdepth 1";
    for (const std::string& fica : ficam) apagar += " ! -name " + db::PadraoDoFind(fica);
    comandos.push_back(apagar + " -exec rm -r {} +");
  }
  std::set<fs::path> dados;
  for (const fs::path& nomeado : nomeados) {
    fs::path caminho = pasta / nome;
    int fundo = 0;
    for (auto parte = std::next(nomeado.begin()); parte != nomeado.end(); ++parte) {
      caminho /= *parte;
      ++fundo;
      if (!dados.insert(caminho).second) continue;
      const std::string profundidade = std::to_string(fundo);
      comandos.push_back(db::SoNoQueE({raiz},
                                      "-mindepth " + profundidade + " -maxdepth " + profundidade + " -path " +
                                          db::PadraoDoFind(caminho.string()),
                                      std::next(parte) == nomeado.end() ? 'f' : 'd', dono_e_grupo, "go-w"));
    }
  }
}

// What accounts other than the owner and root made at the top of the program's
// folder, and the commands that make it safe again: its write right taken off first,
// so nothing at its top changes under the commands after it; the shop's files
// (the settings, and what the owner's settings name, with the folders that hold it)
// given to its owner; the folders
// the program makes there kept, with all they hold, for root's start to give to its
// owner; the databases, with what SQLite keeps beside each of them, left for the move
// (a journal holds what undoes a write that died midway, a write-ahead log the rows
// committed since the last checkpoint); removed, only what Qt would load and a
// services table the program would take in place of its own; and the rest, which
// nothing reads (a till user's export, a copy, a certificate file), left where it is.
DaPasta DeixadoPorOutras(const fs::path& pasta, const db::Loja& loja, const std::optional<base::Json>& configuracoes) {
  const uid_t dono = loja.dono;
  DaPasta da_pasta;
  da_pasta.comandos.push_back("chmod go-w " + db::CaminhoNoShell(pasta.string()));
  std::vector<std::string> da_loja = {kSettingsFileName};
  // What the settings name under a folder at the top, by that folder.
  std::map<std::string, std::vector<fs::path>, std::less<>> nomeados;
  std::string dos_dados;
  std::vector<std::string> do_banco;
  bool tabela_padrao = true;
  if (configuracoes) {
    for (const char* chave : {"SefazIniServicos", "SefazArquivoCA"})
      if (const auto arquivo = ArquivoDasConfiguracoes(*configuracoes, chave, pasta)) {
        if (const fs::path relativo = NaPasta(*arquivo, pasta); !relativo.empty()) {
          if (std::next(relativo.begin()) == relativo.end()) da_loja.push_back(relativo.string());
          else nomeados[relativo.begin()->string()].push_back(relativo);
        }
        tabela_padrao = tabela_padrao && std::string_view(chave) != "SefazIniServicos";
      }
    const db::ConnectionParams banco = BancoDoDono(*configuracoes, pasta);
    if (!db::ArquivoSqlite(banco).empty()) dos_dados = NaRaiz(db::ArquivoSqlite(banco), pasta);
    // A database in the program's folder moves with all that goes with it.
    if (const std::string& arquivo = db::ArquivoSqlite(banco);
        !dos_dados.empty() && fs::path(arquivo).lexically_normal().filename() == dos_dados)
      do_banco = db::ArquivosDoBanco(pasta, dos_dados);
  }
  DIR* d = ::opendir(pasta.c_str());
  if (!d) return da_pasta;
  std::vector<std::pair<std::string, struct stat>> achados;
  while (const dirent* e = ::readdir(d)) {
    const std::string nome = e->d_name;
    struct stat st {};
    if (nome == "." || nome == ".." || nome == dos_dados ||
        std::find(do_banco.begin(), do_banco.end(), nome) != do_banco.end() ||
        ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (st.st_uid != dono && st.st_uid != 0) achados.emplace_back(nome, st);
  }
  ::closedir(d);
  std::sort(achados.begin(), achados.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr std::size_t kMaximo = 10;
  std::string apagar;
  std::vector<std::string> arquivos_da_loja, pastas_da_loja;
  // Given where its maker can no longer put a link in its place (the folder's write
  // right is taken off first), and only as what it was when the commands are run.
  const std::string dono_e_grupo = db::ContaNoShell(dono) + ":" + db::GrupoNoShell(loja.grupo);
  for (const auto& [nome, st] : achados) {
    const std::string caminho = db::CaminhoNoShell((pasta / nome).string());
    const std::string citado = base::NomeNoShell(nome, true);
    const bool do_programa = std::any_of(PastasDoPrograma().begin(), PastasDoPrograma().end(),
                                         [&nome = nome](const base::PastaConhecida& p) { return p.nome == nome; });
    const auto nomeado = nomeados.find(nome);
    if (S_ISDIR(st.st_mode) && do_programa) {
      da_pasta.pastas.push_back(citado);
    } else if (std::find(da_loja.begin(), da_loja.end(), nome) != da_loja.end() && S_ISREG(st.st_mode)) {
      arquivos_da_loja.push_back(caminho);
      da_pasta.configuracoes = da_pasta.configuracoes || nome == kSettingsFileName;
      da_pasta.dados.push_back(citado);
    } else if (S_ISDIR(st.st_mode) && nomeado != nomeados.end()) {
      // The shop's files the settings name in it stay where the settings name them.
      EntregarPasta(pasta, nome, nomeado->second, DoQt(nome), dono_e_grupo, pastas_da_loja);
      da_pasta.dados.push_back(citado);
      if (DoQt(nome)) da_pasta.apagados.push_back("o que " + citado + " guarda além do que as configurações nomeiam");
    } else if (DoQt(nome) || (tabela_padrao && nome == kTabelaServicosPadrao)) {
      apagar += " " + caminho;
      da_pasta.apagados.push_back(citado);
    } else if (da_pasta.ficam.size() < kMaximo) {
      da_pasta.ficam.push_back(citado);
    }
    if (da_pasta.deixado.size() < kMaximo)
      da_pasta.deixado.push_back(citado + " (de " + base::NomeDaConta(st.st_uid) + ")");
  }
  if (!arquivos_da_loja.empty())
    da_pasta.comandos.push_back(db::SoNoQueE(arquivos_da_loja, {}, 'f', dono_e_grupo, "go-w"));
  da_pasta.comandos.insert(da_pasta.comandos.end(), pastas_da_loja.begin(), pastas_da_loja.end());
  if (!apagar.empty()) da_pasta.comandos.push_back("rm -r" + apagar);
  if (achados.size() > kMaximo) da_pasta.deixado.push_back("mais " + std::to_string(achados.size() - kMaximo));
  return da_pasta;
}

// The database the owner's settings name, when it sits in the program's folder: how
// to move it to a data folder of its own, after `comandos_da_pasta`.
std::string MoverBanco(const fs::path& pasta, const std::optional<base::Json>& configuracoes,
                       const std::vector<std::string>& comandos_da_pasta) {
  if (!configuracoes) return {};
  return db::ComoMoverParaPastaDeDados(BancoDoDono(*configuracoes, pasta), comandos_da_pasta);
}

void ConferirPasta(const fs::path& pasta, const db::Loja& loja) {
  const Achado achado = ExaminarCaminho(pasta, pasta, loja.dono);
  if (achado.motivo == Motivo::Nenhum) return;
  DaPasta da_pasta;
  if (achado.caminho == achado.alvo && achado.motivo != Motivo::SemExame) {
    const std::optional<base::Json> configuracoes = ConfiguracoesDoDono(pasta, loja.dono);
    da_pasta = DeixadoPorOutras(pasta, loja, configuracoes);
    da_pasta.mover = MoverBanco(pasta, configuracoes, da_pasta.comandos);
  } else {
    da_pasta.comandos.push_back("chmod go-w " + db::CaminhoNoShell(pasta.string()));
  }
  throw base::Exception(Mensagem(achado, kPasta, loja, da_pasta));
}

// The shop as the program's folder alone defines it: its owner, its group, its path
// resolved. The settings are not read before they are checked.
db::Loja LojaDaPasta(const fs::path& pasta) {
  db::ConnectionParams params;
  params.program_folder = pasta.string();
  db::Loja loja = db::DefinirLoja(params);
  if (!loja.conhecida)
    throw base::Exception(base::MensagemErroArquivo("examinar a pasta do programa", pasta, errno, false));
  return loja;
}

}  // namespace

void ConferirPastaDoPrograma(const fs::path& pasta) { ConferirPasta(pasta, LojaDaPasta(pasta)); }

void ConferirArquivosDoPrograma(const std::optional<fs::path>& executavel) {
  const fs::path pasta = TOstrelResources::AppPath();
  const db::Loja loja = LojaDaPasta(pasta);
  ConferirPasta(pasta, loja);
  fs::path programa;
  if (executavel) {
    programa = *executavel;
  } else {
    std::error_code ec;
    programa = fs::read_symlink("/proc/self/exe", ec);
    if (ec || programa.parent_path() != pasta) programa.clear();
  }
  if (!programa.empty()) Conferir(programa, pasta, loja, kExecutavel);
  Conferir(pasta / kSettingsFileName, pasta, loja, kConfiguracoes);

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
    Conferir(fs::absolute(banco.driver), pasta, loja, kDriver);
  Conferir(settings->TabelaServicos(), pasta, loja, settings->SefazIniServicos().empty() ? kTabelaPadrao : kTabela);
  if (!settings->SefazArquivoCA().empty())
    Conferir(DasConfiguracoes(settings->SefazArquivoCA(), pasta), pasta, loja, kAutoridades);
}

}  // namespace app
