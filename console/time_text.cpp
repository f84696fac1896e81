/*
 * Writes a file time as text by integer arithmetic, with one routine behind both forms. The UTC
 * form passes the time as it is; the local form first shifts it by the offset, then appends that
 * offset.
 */
#include "time_text.h"

#include "console.h"
#include "file_time.h"

namespace {

constexpr std::int64_t kMinute = 60 * std::int64_t{kFileTimeSecond};

// "2026-12-21" `between` "06:41:00".
std::wstring DateAndTime(std::uint64_t fileTime, wchar_t between) {
  // Days since 1601-01-01 to a civil date, by the proleptic Gregorian calendar.
  const std::uint64_t seconds = fileTime / kFileTimeSecond;
  std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const unsigned second = static_cast<unsigned>(seconds % 86400);
  days -= 134774;  // to days since 1970-01-01
  // A year counted from March has its leap day last, so the months before it start on fixed days.
  // 2026-12-21 gives 740276 here, then era 5, dayOfEra 9791, yearOfEra 26, dayOfYear 295 and
  // monthFromMarch 9: day 21, month 12.
  days += 719468;  // to days since 0000-03-01
  const std::int64_t era = days / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  // January and February close the year that began the March before, hence the 1.
  const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return Format(L"%04lld-%02u-%02u%lc%02u:%02u:%02u", year, month, day, between, second / 3600,
                second / 60 % 60, second % 60);
}

}  // namespace

std::wstring IsoTime(std::uint64_t fileTime) { return DateAndTime(fileTime, L'T') + L"Z"; }

std::wstring LocalTime(std::uint64_t fileTime, std::int32_t offsetMinutes) {
  const std::uint64_t local = static_cast<std::uint64_t>(static_cast<std::int64_t>(fileTime) +
                                                         std::int64_t{offsetMinutes} * kMinute);
  // The sign is printed apart, so that -210 gives -03:30 and neither part is negative.
  const unsigned minutes =
      static_cast<unsigned>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes);
  return DateAndTime(local, L' ') +
         Format(L" %lc%02u:%02u", offsetMinutes < 0 ? L'-' : L'+', minutes / 60, minutes % 60);
}
