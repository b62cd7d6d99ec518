#pragma once
// A piece of a test run by another account of the machine, as another till user
// would run the program: in a child process (forked from the test, which runs as
// root) that takes the account's user, group and supplementary groups before it
// runs the piece, and hands back what the piece returned.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace nfce_teste {

struct Conta {
  uid_t uid;
  gid_t gid;                    // the account's own group
  std::vector<gid_t> grupos{};  // the groups it belongs to besides
};

// An account every Debian machine has (nobody), outside every group of a shop.
inline constexpr Conta kNinguem{65534, 65534};

// The `n`-th uid no account of this machine has, and the `n`-th gid no group has,
// counted from far above the ranges installers hand out: the accounts a test runs
// pieces under are then the test's own, whatever accounts the machine has (a
// desktop's second user at 1001, say, is in none of the test's groups). The test
// shops' accounts below are known once they are made: counted before.
inline uid_t UidLivre(unsigned n) {
  for (uid_t uid = 3000000;; ++uid) {
    struct passwd conta {}, *achada = nullptr;
    char nomes[4096];
    if ((::getpwuid_r(uid, &conta, nomes, sizeof nomes, &achada) != 0 || !achada) && n-- == 0) return uid;
  }
}
inline gid_t GidLivre(unsigned n) {
  for (gid_t gid = 3000000;; ++gid) {
    struct group grupo {}, *achado = nullptr;
    char nomes[4096];
    if ((::getgrgid_r(gid, &grupo, nomes, sizeof nomes, &achado) != 0 || !achado) && n-- == 0) return gid;
  }
}

// A shop: its group, the owner of its program's folder and two till users, each in
// the group and with a group of its own, and an account in none of the shop's groups.
struct Loja {
  gid_t grupo = GidLivre(0);
  Conta dono{UidLivre(0), GidLivre(1), {grupo}};
  Conta caixa{UidLivre(1), GidLivre(2), {grupo}};
  Conta outro_caixa{UidLivre(2), GidLivre(3), {grupo}};
  Conta fora{UidLivre(3), GidLivre(4)};
};

// A shop as `useradd -g` makes it: the till users' primary group is the owner's own
// (no other group lists them), and the owner's is the shop's group.
struct LojaDoGrupoDoDono {
  Conta dono{UidLivre(4), GidLivre(5)};
  gid_t grupo = dono.gid;
  Conta caixa{UidLivre(5), dono.gid};
  Conta outro_caixa{UidLivre(6), dono.gid};
};

namespace detalhe {

// The accounts of the test shops as the name service knows them, for this process and
// every process it starts: a private mount namespace, entered before main (while the
// process has one thread), in which a copy of /etc/passwd and /etc/group with the
// shops' accounts and groups added stands over each (nothing of the machine changes).
// The shop's group has a blank in its name, as a directory's groups may ("domain
// users"), so every command a message names it in is run with one. Only root can; for
// another account the accounts stay numbers the name service does not know.
struct Contas {
  Loja loja;
  LojaDoGrupoDoDono do_dono;
  bool conhecidas = false;

  Contas() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const auto conta = [](const char* nome, const Conta& c) {
      return std::string(nome) + ":x:" + std::to_string(c.uid) + ":" + std::to_string(c.gid) +
             "::/nonexistent:/usr/sbin/nologin\n";
    };
    const auto grupo = [](const char* nome, gid_t gid, const char* membros = "") {
      return std::string(nome) + ":x:" + std::to_string(gid) + ":" + membros + "\n";
    };
    const std::string contas = conta("vt-gerente", loja.dono) + conta("vt-caixa1", loja.caixa) +
                               conta("vt-caixa2", loja.outro_caixa) + conta("vt-visitante", loja.fora) +
                               conta("vt-gerente-g", do_dono.dono) + conta("vt-caixa1-g", do_dono.caixa) +
                               conta("vt-caixa2-g", do_dono.outro_caixa);
    const std::string grupos =
        grupo("vt loja", loja.grupo, "vt-gerente,vt-caixa1,vt-caixa2") + grupo("vt-gerente", loja.dono.gid) +
        grupo("vt-caixa1", loja.caixa.gid) + grupo("vt-caixa2", loja.outro_caixa.gid) +
        grupo("vt-visitante", loja.fora.gid) + grupo("vt-gerente-g", do_dono.dono.gid);
    conhecidas = PorPorCima("/etc/passwd", contas) && PorPorCima("/etc/group", grupos);
  }

  // A copy of `arquivo` with `mais` at its end, mounted over it; the copy's own name
  // is gone once it is mounted.
  static bool PorPorCima(const char* arquivo, const std::string& mais) {
    std::string copia;
    if (FILE* f = std::fopen(arquivo, "rb")) {
      char bloco[4096];
      for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) copia.append(bloco, n);
      std::fclose(f);
    }
    if (!copia.empty() && copia.back() != '\n') copia += '\n';
    copia += mais;
    char nome[] = "/tmp/nfce-contas-XXXXXX";
    const int fd = ::mkstemp(nome);
    if (fd < 0) return false;
    const bool gravou = ::fchmod(fd, 0644) == 0 &&
                        ::write(fd, copia.data(), copia.size()) == static_cast<ssize_t>(copia.size());
    ::close(fd);
    const bool montou = gravou && ::mount(nome, arquivo, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(nome);
    return montou;
  }
};

inline const Contas& ContasDeTeste() {
  static const Contas contas;
  return contas;
}
// Before main: the namespace is the whole process's only while it has one thread.
[[maybe_unused]] inline const bool kContasAntesDoMain = (ContasDeTeste(), true);

}  // namespace detalhe

inline const Loja& ContasDaLoja() { return detalhe::ContasDeTeste().loja; }
inline const LojaDoGrupoDoDono& ContasDaLojaDoGrupoDoDono() { return detalhe::ContasDeTeste().do_dono; }
// Whether the name service knows the test shops' accounts (the test runs as root).
inline bool ContasConhecidas() { return detalhe::ContasDeTeste().conhecidas; }

// Whether this process can run pieces under other accounts (it is root).
inline bool PodeTrocarDeConta() { return ::geteuid() == 0; }

// This whole process as another account while the object lives: its effective user,
// group and groups, on every thread (the saved user stays root, to come back). For a
// piece that must run in this process, as the window does with its threads; what it
// had open before (a database connection) it keeps.
class NestaConta {
 public:
  explicit NestaConta(const Conta& conta) : FGid(::getegid()) {
    FGrupos.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int lidos = ::getgroups(static_cast<int>(FGrupos.size()), FGrupos.data());
    FGrupos.resize(static_cast<std::size_t>(std::max(lidos, 0)));
    FTrocou = ::setgroups(conta.grupos.size(), conta.grupos.data()) == 0 && ::setresgid(-1, conta.gid, -1) == 0 &&
              ::setresuid(-1, conta.uid, -1) == 0;
  }
  ~NestaConta() {
    if (::setresuid(-1, 0, -1) == 0 && ::setgroups(FGrupos.size(), FGrupos.data()) == 0) ::setresgid(-1, FGid, -1);
  }
  NestaConta(const NestaConta&) = delete;
  NestaConta& operator=(const NestaConta&) = delete;
  bool Trocou() const { return FTrocou; }

 private:
  gid_t FGid;
  std::vector<gid_t> FGrupos;
  bool FTrocou = false;
};

// What `corpo` returned, run under `conta`; "sem troca de conta" when the child could
// not take the account, and what it wrote before it died when it died.
inline std::string ComoOutraConta(const Conta& conta, const std::function<std::string()>& corpo) {
  int canal[2];
  if (::pipe(canal) != 0) return "sem pipe";
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(canal[0]);
    std::string resposta = "sem troca de conta";
    if (::setgroups(conta.grupos.size(), conta.grupos.data()) == 0 && ::setgid(conta.gid) == 0 &&
        ::setuid(conta.uid) == 0)
      resposta = corpo();
    for (std::size_t feito = 0; feito < resposta.size();) {
      const ssize_t n = ::write(canal[1], resposta.data() + feito, resposta.size() - feito);
      if (n <= 0) break;
      feito += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(canal[1]);
  std::string resposta;
  char bloco[4096];
  for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;) resposta.append(bloco, static_cast<std::size_t>(n));
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  return resposta;
}

}  // namespace nfce_teste
