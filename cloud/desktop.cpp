/*
 * Starts xdg-open through posix_spawnp, which searches PATH, passing the file as its one argument.
 * A detached thread reaps the child.
 */
#include "cloud/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/exceptions.h"

extern char** environ;

void OpenWithDesktop(const std::filesystem::path& file) {
  const std::string target = std::filesystem::absolute(file).string();
  std::string program = "xdg-open";
  // argv takes non-const char*. program and target must outlive the spawn call.
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns an error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    throw base::Exception("Não foi possível abrir o arquivo " + target + ": " + std::strerror(rc));
  }
  // Reaped aside, so the caller never waits on the application and no zombie stays.
  std::thread([pid] {
    int status = 0;
    // Waits for xdg-open only, not for any application it starts.
    waitpid(pid, &status, 0);
  }).detach();
}
