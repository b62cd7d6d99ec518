#pragma once
// What happens between the start of the process and the main window's message loop,
// and at its end.
#include <functional>
#include <string>

namespace app {

// What the start does before anything of Qt, and needs no display for: refuses it,
// returning why, when another account may replace what the program runs or is
// configured by (ConferirArquivosDoPrograma; nothing of it is read or loaded before),
// when this account is left out of the shop's group (ConferirGrupoDaLoja), or when the
// database file is not the shop's to share (ConferirBancoDeDados); otherwise runs the
// start-up hooks (the program's folders set right, AcertarPastasDoPrograma, whose
// folders left for root the shop's owner's start tells in the day's log, then the
// schema extraction) and returns empty. So root's start from a terminal where no
// window can be shown (su, sudo, ssh) still hands the folders over.
std::string PrepararInicio();

// Runs `main_window`, which creates the main window and runs its message loop,
// returning the exit code. A failure that escapes it (a missing settings file, an
// unreachable database at the first company list) is handed to `report` with its
// message and ends the program with exit code 1. The settings singleton is freed at
// the end in every case.
int RodarJanela(const std::function<int()>& main_window, const std::function<void(const std::string&)>& report);

// The start, the program's and every test's: PrepararInicio, whose refusal is handed
// to `report` and ends the program with exit code 1 before `main_window` runs, then
// RodarJanela. `main_window` starts Qt itself, after all the start does without it.
int OstrelRun(const std::function<int()>& main_window, const std::function<void(const std::string&)>& report);

}  // namespace app
