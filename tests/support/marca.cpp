// A library that leaves a file beside itself, its own name followed by ".carregada",
// as soon as a process loads it: what a library that another account put in the
// settings would run, with the rights of whoever started the program.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void Marcar() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&Marcar), &info) == 0 || !info.dli_fname) return;
  const std::string marca = std::string(info.dli_fname) + ".carregada";
  const int fd = ::open(marca.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace
