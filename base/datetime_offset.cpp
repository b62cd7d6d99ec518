/*
 * Extracts the UTC offset suffix of ISO date-time text, searching only after the time separator so
 * the date's hyphens are skipped; the suffix must parse fully, and a lowercase z returns "Z".
 */
#include "base/datetime_offset.h"

#include "base/text.h"

namespace base {

std::string UtcOffsetText(std::string_view iso_text) {
  const std::string t = Trim(iso_text);
  const std::size_t corte = t.find_first_of("Tt ");
  if (corte == std::string::npos) return {};
  const std::size_t inicio = t.find_first_of("+-Zz", corte + 1);
  if (inicio == std::string::npos) return {};
  const std::string offset = Trim(std::string_view(t).substr(inicio));
  int minutos = 0;
  if (!TryParseUtcOffset(offset, minutos)) return {};
  return offset == "z" ? std::string("Z") : offset;
}

}  // namespace base
