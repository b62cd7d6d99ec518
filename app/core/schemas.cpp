#include "app/core/schemas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <string>

#include "app/core/log.h"
#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"

extern const unsigned char kNfceSchemaArchive[];
extern const std::size_t kNfceSchemaArchiveSize;

namespace app {
namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using Entry = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

[[noreturn]] void Fail(const std::string& what) { throw base::Exception("Schema archive: " + what); }

std::shared_ptr<const nfe_xml::Esquemas> LerArquivo(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) Fail(zip_error_strerror(&error));
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error), zip_discard);
  if (!archive) {
    zip_source_free(source);
    Fail(zip_error_strerror(&error));
  }
  auto esquemas = std::make_shared<nfe_xml::Esquemas>();
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    const std::string entry = name ? name : "";
    // The archive holds files at its root only; anything else would leave the folder.
    if (entry.empty() || entry == "." || entry == ".." || entry.find_first_of("/\\") != std::string::npos) continue;
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) Fail(entry);
    Entry file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), zip_fclose);
    if (!file) Fail(entry);
    std::string content(static_cast<std::size_t>(stat.size), '\0');
    if (zip_fread(file.get(), content.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) Fail(entry);
    (*esquemas)[entry] = std::move(content);
  }
  return esquemas;
}

// One file of the archive into the folder. Another program of the shop may be reading
// the folder's schemas right now: a file is replaced whole through a temporary one,
// never rewritten in place, and one that already holds these bytes, with the rights
// every account of the shop needs to read it, is left as it is. Anything else another
// account left at the name (a link, a FIFO) is removed first, never followed nor
// opened; a folder there is left, and said so.
void ExtrairArquivo(const base::Pasta& folder, const std::string& entry, const std::string& content, mode_t direitos) {
  struct stat st {};
  if (::fstatat(folder.Fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      TOstrelComponentsLog::New()->Log("Não foi possível extrair o esquema \"" + (folder.Caminho() / entry).string() +
                                       "\": há uma pasta com esse nome. Mova-a para outro lugar; o programa extrai o "
                                       "esquema na próxima vez que for aberto.");
      return;
    }
    if (S_ISREG(st.st_mode)) {
      if ((st.st_mode & 07777) == direitos) {
        const base::ArquivoLido current = base::LerArquivoComum(folder, entry, content.size());
        if (current.falha == base::ArquivoLido::Falha::Nenhuma && current.bytes == content) return;
      }
    } else if (::unlinkat(folder.Fd(), entry.c_str(), 0) != 0 && errno != ENOENT) {
      return;
    }
  }
  GravarArquivoDoPrograma(folder, entry, content);
}

}  // namespace

std::string_view TOstrelResourcesEsquemas::Arquivo() {
  return {reinterpret_cast<const char*>(kNfceSchemaArchive), kNfceSchemaArchiveSize};
}

std::shared_ptr<const nfe_xml::Esquemas> TOstrelResourcesEsquemas::Esquemas() {
  static const std::shared_ptr<const nfe_xml::Esquemas> esquemas = LerArquivo(Arquivo());
  return esquemas;
}

std::filesystem::path TOstrelResourcesEsquemas::PathEsquemas() {
  return TOstrelResources::GetInstance().AppPath() / "Plugin" / "DUDe" / "Esquemas" / "vm60";
}

void TOstrelResourcesEsquemas::Registrar() { nfe_xml::RegistrarEsquemas(PathEsquemas(), Esquemas()); }

void TOstrelResourcesEsquemas::Config() {
  try {
    TOstrelResourcesEsquemas().Extrair();
  } catch (...) {
    // Start-up goes on with whatever the schema folder already holds.
  }
}

void TOstrelResourcesEsquemas::Extrair() {
  // Every file is read, written and removed in the folder the walk opened, whatever
  // its path becomes meanwhile.
  const base::Pasta folder = AbrirPastaDoPrograma(PathEsquemas());
  const mode_t direitos = PartilhaDoPrograma().DireitosDeArquivo();
  // Read straight from the program's memory: no archive file is left in the folder,
  // whatever happens.
  for (const auto& [entry, content] : *Esquemas()) {
    try {
      ExtrairArquivo(folder, entry, content, direitos);
    } catch (const std::exception&) {
      // One file that cannot be written holds back none of the others.
    }
  }
  // The archive is read from memory, but one that an earlier extraction left in the
  // folder goes, as an extraction that ran to its end leaves none.
  ::unlinkat(folder.Fd(), "NFCeEsquemas.zip", 0);
}

}  // namespace app
