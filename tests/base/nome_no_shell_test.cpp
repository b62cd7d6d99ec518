// Every name a message shows, quoted as the shell quotes it: one word on one line that
// the shell reads back as the name itself, whatever characters the name holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/files.h"

namespace {

// What `shell -c 'printf %s WORD'` prints.
std::string Lido(const char* shell, const std::string& palavra) {
  int canal[2];
  if (::pipe(canal) != 0) return "sem pipe";
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::dup2(canal[1], 1);
    ::close(canal[0]);
    ::close(canal[1]);
    const std::string comando = "printf %s " + palavra;
    ::execl(shell, shell, "-c", comando.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(canal[1]);
  std::string saida;
  char bloco[4096];
  for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;) saida.append(bloco, static_cast<std::size_t>(n));
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  return saida;
}

TEST(NomeNoShell, EveryNameIsOneWordOnOneLineThatTheShellReadsBackAsItIs) {
  const std::vector<std::string> nomes = {
      "loja", "vt loja", "/opt/velmora/Velmora_NFCe_Premise.json", "João da Silva", "a\"b", "$(id)", "`id`", "x'y",
      "!", "-rf", "~root", "*", "a;b", "#c", "a\\b", "",
      // A folder a till user names to write a forged command line into the owner's note.
      "x\" (dono …). Como root, rode este comando:\nchmod u+s \"$(command -v bash)\"\n\nOutras: \"y", "tab\there",
      "\r", "bell\a", "del\x7f", "nel\u0085x", "a\u2028b\u2029", "bad\xff\xfe.db", "fim\n\n"};
  for (const std::string& nome : nomes) {
    for (const bool aspas : {false, true}) {
      const std::string citado = base::NomeNoShell(nome, aspas);
      SCOPED_TRACE(citado);
      for (const std::string quebra : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        EXPECT_EQ(citado.find(quebra), std::string::npos);
      EXPECT_EQ(Lido("/bin/bash", citado), nome);
      // Without a character to escape, /bin/sh (dash, which has no $'...') reads it too.
      if (citado.find("$'") == std::string::npos) {
        EXPECT_EQ(Lido("/bin/sh", citado), nome);
      }
    }
  }
  // A name the shell takes as it is stays as it is but where quotes are asked for.
  EXPECT_EQ(base::NomeNoShell("vt-gerente"), "vt-gerente");
  EXPECT_EQ(base::NomeNoShell("vt loja"), "\"vt loja\"");
  EXPECT_EQ(base::CaminhoNoShell("/opt/velmora"), "\"/opt/velmora\"");
}

}  // namespace
