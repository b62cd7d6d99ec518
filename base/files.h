#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Whole file as bytes; raises base::Exception when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
bool TryReadFileBytes(const std::filesystem::path& path, std::string& out);

// Writes to a temporary file beside the target, flushes it to disk and renames it
// over the target, so readers see the old file or the new one, never half of one.
// Raises base::Exception on failure and leaves no temporary file behind. The file is
// created with the given permissions (less the umask) and has them from its first
// byte on, so a private file is never readable by others, not even half-written.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::filesystem::perms mode = std::filesystem::perms(0644));

// Creates the missing folders of a path with access for the owner only (0700, less
// the umask); folders that already exist keep their rights. Raises base::Exception.
void CreateOwnerOnlyDirectories(const std::filesystem::path& folder);

// Keeps only ASCII letters and digits of a file-name part that comes from outside
// data, so it cannot name another folder; valid keys and numbers pass unchanged.
std::string SanitizeFileNamePart(std::string_view part);

// The folder of the running executable.
std::filesystem::path ExecutableDir();

}  // namespace base
