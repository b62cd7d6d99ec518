#pragma once
// Opening a saved file with the desktop's default application.
#include <filesystem>
#include <functional>

using TVelmoraFileOpener = std::function<void(const std::filesystem::path&)>;

// Starts xdg-open on the file without a shell: the name is one argument to it, never
// text a shell reads, and a name starting with "-" is made absolute so it cannot pass
// for an option. Does not wait for the application. Raises base::Exception when the
// opener cannot be started.
void OpenWithDesktop(const std::filesystem::path& file);
