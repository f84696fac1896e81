/*
 * Turns the stored bytes of the hold's record into a HoldRecord and back, and judges what came
 * out. ParseHoldRecord tries the earlier layouts first, then copies bytes of this layout's size
 * without checking their contents. IsReadable does that: once it says yes, the counts fit the
 * arrays and FieldText finds a terminator. Salvage takes a record that may have failed it, so it
 * bounds its loops and searches itself.
 */
#include "hold_record.h"

#include <algorithm>
#include <cstring>

#include "what.h"

namespace {

template <std::size_t N>
bool Terminated(const char16_t (&field)[N]) {
  return std::find(field, field + N, u'\0') != field + N;
}

}  // namespace

ParsedRecord ParseHoldRecord(const std::vector<unsigned char>& bytes) {
  ParsedRecord parsed;
  // Goes before the size test: version 2 has this layout's size too, and would otherwise come out
  // as kThis with a version that IsReadable refuses.
  if (MakeOverEarlierRecord(bytes.data(), bytes.size(), &parsed.record)) {
    parsed.kind = RecordKind::kEarlier;
    return parsed;
  }
  if (bytes.size() == sizeof parsed.record) {
    parsed.kind = RecordKind::kThis;
    std::memcpy(&parsed.record, bytes.data(), sizeof parsed.record);
    return parsed;
  }
  // Longer than a record, or of another size: not one of ours.
  parsed.kind = RecordKind::kNotARecord;
  // A default record carries a valid magic and zero counts, so IsReadable would pass it as an
  // empty hold.
  parsed.record.magic = 0;
  return parsed;
}

std::vector<unsigned char> HoldRecordBytes(const HoldRecord& record) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&record);
  return std::vector<unsigned char>(begin, begin + sizeof record);
}

bool IsReadable(const HoldRecord& record) {
  if (record.magic != kHoldRecordMagic || record.version != kHoldRecordVersion ||
      record.size != kHoldRecordSize || record.holderCount > kMaxHolders ||
      record.schemeCount > kMaxHeldSchemes) {
    return false;
  }
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    // A holder must hold something, and bits that What::Of does not hand back unchanged are
    // refused.
    if (!Terminated(holder.command) || !Terminated(holder.user) || !Terminated(holder.reason) ||
        holder.what == 0 || What::Of(holder.what).bits() != holder.what) {
      return false;
    }
  }
  const SchemeId none{};
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == none ||
        What::Of(record.schemes[i].taken).bits() != record.schemes[i].taken) {
      return false;
    }
    // Refuses a scheme listed twice, which would have two sets of saved values; 16 entries take at
    // most 120 comparisons.
    for (std::uint32_t j = 0; j < i; ++j) {
      if (record.schemes[j].scheme == record.schemes[i].scheme) return false;
    }
  }
  return true;
}

// Has no bound of its own: the field must hold a zero, as IsReadable makes sure.
std::wstring FieldText(const char16_t* field) {
  std::wstring text;
  for (const char16_t* c = field; *c != u'\0'; ++c) text += static_cast<wchar_t>(*c);
  return text;
}

namespace {

// Version 2: this layout, where what each holder holds and what each scheme took were not yet
// kept: each held all four.
bool MakeOverPreviousRecord(const unsigned char* bytes, std::size_t size, HoldRecord* record) {
  // Comes before the bytes are read, so an empty or short input is never copied from.
  if (size != sizeof(HoldRecord)) return false;
  std::uint32_t head[3];
  std::memcpy(head, bytes, sizeof head);
  if (head[0] != kHoldRecordMagic || head[1] != kPreviousRecordVersion ||
      head[2] != kHoldRecordSize) {
    return false;
  }
  HoldRecord made;
  std::memcpy(&made, bytes, sizeof made);
  made.version = kHoldRecordVersion;
  // The count is still unchecked here: a count of 40 stops the loop at 32 but stays in the record,
  // so IsReadable refuses it later.
  for (std::uint32_t i = 0; i < std::min(made.holderCount, kMaxHolders); ++i) {
    made.holders[i].what = What::All().bits();
  }
  for (std::uint32_t i = 0; i < std::min(made.schemeCount, kMaxHeldSchemes); ++i) {
    made.schemes[i].taken = What::All().bits();
  }
  *record = made;
  return true;
}

}  // namespace

bool MakeOverEarlierRecord(const unsigned char* bytes, std::size_t size, HoldRecord* record) {
  if (MakeOverPreviousRecord(bytes, size, record)) return true;
  // Version 1: the same head, holders of 424 bytes (the process, since, the command),
  // then held schemes of 40 bytes (the scheme, the six saved values).
  constexpr std::size_t kHead = 24;
  constexpr std::size_t kEarlierHolder = 424;
  constexpr std::size_t kEarlierScheme = 40;
  // 24 + 32 * 424 + 16 * 40 = 24 + 13568 + 640 = 14232.
  static_assert(
      kHead + kMaxHolders * kEarlierHolder + kMaxHeldSchemes * kEarlierScheme == kEarlierRecordSize,
      "the earlier layout, as it was");
  if (size != kEarlierRecordSize) return false;
  std::uint32_t head[6];
  std::memcpy(head, bytes, sizeof head);
  if (head[0] != kHoldRecordMagic || head[1] != kEarlierRecordVersion ||
      head[2] != kEarlierRecordSize) {
    return false;
  }
  // Starts with this layout's magic, version and size; fields that version 1 lacks, such as until
  // and sleepAfter, stay 0.
  HoldRecord made;
  made.holderCount = head[3];
  made.schemeCount = head[4];
  made.flags = head[5];
  for (std::uint32_t i = 0; i < std::min(made.holderCount, kMaxHolders); ++i) {
    const unsigned char* holder = bytes + kHead + i * kEarlierHolder;
    Holder& into = made.holders[i];
    std::memcpy(&into.process, holder, sizeof into.process);
    std::memcpy(&into.since, holder + 16, sizeof into.since);
    std::memcpy(into.command, holder + 24, sizeof into.command);
    into.what = What::All().bits();
  }
  for (std::uint32_t i = 0; i < std::min(made.schemeCount, kMaxHeldSchemes); ++i) {
    // The schemes follow all 32 holder slots, used or not: the first is at byte 24 + 13568 =
    // 13592.
    const unsigned char* held = bytes + kHead + kMaxHolders * kEarlierHolder + i * kEarlierScheme;
    std::memcpy(&made.schemes[i].scheme, held, sizeof made.schemes[i].scheme);
    std::memcpy(made.schemes[i].saved.data(), held + 16, sizeof made.schemes[i].saved);
    made.schemes[i].taken = What::All().bits();
  }
  *record = made;
  return true;
}

Salvaged Salvage(const HoldRecord& record) {
  Salvaged made;
  if (record.magic != kHoldRecordMagic || record.version != kHoldRecordVersion ||
      record.size != kHoldRecordSize) {
    return made;
  }
  for (std::uint32_t i = 0; i < std::min(record.holderCount, kMaxHolders); ++i) {
    const char16_t* command = record.holders[i].command;
    // A command without a zero is taken at its full 200 characters; an empty one is left out.
    const char16_t* end = std::find(command, command + kCommandChars, u'\0');
    if (end != command) made.commands.emplace_back(command, end);
  }
  const SchemeId none{};
  for (std::uint32_t i = 0; i < std::min(record.schemeCount, kMaxHeldSchemes); ++i) {
    const HeldScheme& held = record.schemes[i];
    bool seen = held.scheme == none;
    for (const HeldScheme& earlier : made.schemes) seen = seen || earlier.scheme == held.scheme;
    if (!seen) made.schemes.push_back(held);
  }
  return made;
}
