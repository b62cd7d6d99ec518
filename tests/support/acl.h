#pragma once
// POSIX ACLs put on a file or folder as setfacl puts them, written straight into the
// extended attribute the kernel keeps them in, so the tests need no ACL tools.
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nfce_teste {

struct EntradaAcl {
  enum Tag : std::uint16_t { Dono = 0x01, Conta = 0x02, GrupoDoArquivo = 0x04, Grupo = 0x08, Mascara = 0x10, Outros = 0x20 };
  Tag tag;
  std::uint16_t direitos;  // 4 read, 2 write, 1 execute
  std::uint32_t id = 0xFFFFFFFF;  // the account or group of Conta and Grupo
};

// The entries in the kernel's order (by tag, then id); `padrao` sets the default ACL
// of a folder, which what is made in it then takes. Whether the system took it.
inline bool PorAcl(const std::filesystem::path& caminho, std::vector<EntradaAcl> entradas, bool padrao = false) {
  std::sort(entradas.begin(), entradas.end(), [](const EntradaAcl& a, const EntradaAcl& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  std::string bytes;
  const auto numero = [&](std::uint32_t valor, int tamanho) {
    for (int i = 0; i < tamanho; ++i) bytes += static_cast<char>((valor >> (8 * i)) & 0xFF);
  };
  numero(2, 4);
  for (const EntradaAcl& e : entradas) {
    numero(e.tag, 2);
    numero(e.direitos, 2);
    numero(e.id, 4);
  }
  const char* nome = padrao ? "system.posix_acl_default" : "system.posix_acl_access";
  return ::setxattr(caminho.c_str(), nome, bytes.data(), bytes.size(), 0) == 0;
}

// Whether the file or folder has an access ACL beyond its rights.
inline bool TemAcl(const std::filesystem::path& caminho) {
  return ::getxattr(caminho.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

}  // namespace nfce_teste
