#pragma once
// Switches the C library's number formatting to a locale whose decimal separator is
// ",", as a Qt program in a Brazilian session has it, for the life of the object.
// The locale is compiled on the spot with localedef from a few lines of its own, so
// no installed locale is needed; Active() is false where that is not possible.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/pasta_temporaria.h"

class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    std::ofstream(dir_ / "virgula.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                           "grouping 3;3\nEND LC_NUMERIC\n";
    std::ofstream(dir_ / "virgula.cm") << "<code_set_name> VIRGULA\n<mb_cur_max> 1\n<mb_cur_min> 1\nCHARMAP\n"
                                          "<U002C> /x2c COMMA\n<U002E> /x2e FULL STOP\n"
                                          "<U0033> /x33 DIGIT THREE\n<U003B> /x3b SEMICOLON\nEND CHARMAP\n";
    const std::string command = "localedef -c -i '" + (dir_ / "virgula.src").string() + "' -f '" +
                                (dir_ / "virgula.cm").string() + "' '" + (dir_ / "virgula").string() +
                                "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.c_str());  // -c: warnings give 1
    if (const char* old = std::getenv("LOCPATH")) old_locpath_ = old;
    setenv("LOCPATH", dir_.c_str(), 1);
    if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) old_numeric_ = current;
    active_ = std::setlocale(LC_NUMERIC, "virgula") != nullptr;
  }
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, old_numeric_.c_str());
    if (old_locpath_.empty()) {
      unsetenv("LOCPATH");
    } else {
      setenv("LOCPATH", old_locpath_.c_str(), 1);
    }
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool Active() const { return active_; }

 private:
  nfce_teste::PastaTemporaria pasta_{"virgula-locale"};
  const std::filesystem::path dir_ = pasta_.Caminho();
  std::string old_locpath_, old_numeric_ = "C";
  bool active_ = false;
};
