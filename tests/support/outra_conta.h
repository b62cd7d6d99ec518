#pragma once
// A piece of a test run by another account of the machine, as another till user
// would run the program: in a child process (forked from the test, which runs as
// root) that takes the account's user, group and supplementary groups before it
// runs the piece, and hands back what the piece returned.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace nfce_teste {

struct Conta {
  uid_t uid;
  gid_t gid;                    // the account's own group
  std::vector<gid_t> grupos{};  // the groups it belongs to besides
};

inline constexpr Conta kNinguem{65534, 65534};

// Whether this process can run pieces under other accounts (it is root).
inline bool PodeTrocarDeConta() { return ::geteuid() == 0; }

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
