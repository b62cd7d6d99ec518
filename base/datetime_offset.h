#pragma once
// A local date-time together with the UTC offset text it was read with ("-03:00",
// "+00:00", "Z"), so that writing it back gives the same instant and the same text.
// A value set from a bare TDateTime carries no offset: whoever writes it then uses
// the zone it is configured with.
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace base {

struct DateTimeOffset {
  TDateTime value = 0;  // the local time as written, 0 when not set
  std::string offset;   // empty: no offset was given with the value

  DateTimeOffset() = default;
  // Deliberately implicit: a model field of this type is set and read like the plain
  // TDateTime it replaces, and setting it that way drops any offset read before.
  DateTimeOffset(TDateTime v) : value(v) {}
  DateTimeOffset(TDateTime v, std::string off) : value(v), offset(std::move(off)) {}
  DateTimeOffset& operator=(TDateTime v) {
    value = v;
    offset.clear();
    return *this;
  }
  operator TDateTime() const { return value; }

  bool HasOffset() const { return !offset.empty(); }
  bool operator==(const DateTimeOffset&) const = default;
};

// The offset text after the time of an ISO date-time ("2024-05-31T10:20:30-03:00"
// gives "-03:00", "...30Z" gives "Z"); empty when the text has no time or no offset,
// or when what follows the time is not an offset of the form "+hh:mm" / "-hh:mm".
std::string UtcOffsetText(std::string_view iso_text);

}  // namespace base
