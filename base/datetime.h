#pragma once
// TDateTime: days since 1899-12-30 00:00 with the time of day as the fraction; 0
// means "not set". Text forms use these format letters:
// yyyy yy mm m dd d hh h nn n ss s zzz, "m"/"mm" right after an hour meaning minutes,
// and text in single or double quotes copied as it is.
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

using TDateTime = double;

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);
// Raise EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out);
DateTimeParts DecodeDateTime(TDateTime dt);

TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// The last representable instant of the day (23:59:59.999).
TDateTime EndOfTheDay(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days);
TDateTime IncMonth(TDateTime dt, int months);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday
int DaysBetween(TDateTime a, TDateTime b);

std::string FormatDateTime(std::string_view format, TDateTime dt);
// Parses text laid out exactly as format (the same letters); raises EConvertError.
TDateTime ParseDateTime(std::string_view text, std::string_view format);
bool TryParseDateTime(std::string_view text, std::string_view format, TDateTime& out);

// "yyyy-mm-ddThh:nn:ss" with optional ".fff" and optional "Z" or "+hh:mm"/"-hh:mm".
// The offset, when present, is returned in minutes; the value itself is the local
// time written in the text (no shift).
bool TryParseIso8601(std::string_view text, TDateTime& out, int* offset_minutes = nullptr,
                     bool* has_offset = nullptr);
TDateTime ParseIso8601(std::string_view text);

// "+hh:mm" / "-hh:mm" from minutes and back.
std::string FormatUtcOffset(int minutes);
bool TryParseUtcOffset(std::string_view text, int& minutes);
// "yyyy-mm-ddThh:nn:ss" followed by the offset text.
std::string DateTimeWithOffset(TDateTime dt, std::string_view offset);

// Unix seconds <-> TDateTime (no zone applied).
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime dt);
// Unix seconds -> the machine's local time at that instant.
TDateTime UnixToLocalDateTime(std::int64_t seconds);
// Offset of the machine's local zone from UTC, in minutes, at the given local time.
int LocalUtcOffsetMinutes(TDateTime local);

}  // namespace base
