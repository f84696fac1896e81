#include "hold_record.h"

#include <algorithm>
#include <array>

#include "what.h"

namespace L = RecordLayout;

namespace {

using Bytes = std::vector<unsigned char>;

std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutU64(Bytes& bytes, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

template <std::size_t N>
void PutChars(Bytes& bytes, std::size_t at, const char16_t (&chars)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    bytes[at + 2 * i] = static_cast<unsigned char>(chars[i]);
    bytes[at + 2 * i + 1] = static_cast<unsigned char>(chars[i] >> 8);
  }
}

std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

std::uint64_t GetU64(const Bytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

template <std::size_t N>
void GetChars(const Bytes& bytes, std::size_t at, char16_t (&chars)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    chars[i] = static_cast<char16_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
  }
}

// The CRC of a stored record: every byte but the CRC's own.
std::uint32_t CrcOf(const Bytes& bytes) {
  const std::uint32_t head = Crc32(bytes.data(), L::kCrcAt);
  return Crc32(bytes.data() + L::kCrcAt + 4, bytes.size() - L::kCrcAt - 4, head);
}

void PutHolder(Bytes& bytes, std::size_t at, const Holder& holder) {
  PutU32(bytes, at + L::kProcessIdAt, holder.process.processId);
  PutU64(bytes, at + L::kStartTimeAt, holder.process.startTime);
  PutU64(bytes, at + L::kSinceAt, holder.since);
  PutU64(bytes, at + L::kUntilAt, holder.until);
  PutU32(bytes, at + L::kSessionAt, holder.session);
  PutU32(bytes, at + L::kHolderFlagsAt, holder.flags);
  PutU32(bytes, at + L::kWaitedForAt, holder.waitedFor);
  PutU32(bytes, at + L::kWhatAt, holder.what.bits());
  PutU32(bytes, at + L::kBatteryFloorAt, holder.batteryFloor);
  PutChars(bytes, at + L::kCommandAt, holder.command);
  PutChars(bytes, at + L::kUserAt, holder.user);
  PutChars(bytes, at + L::kReasonAt, holder.reason);
}

Holder GetHolder(const Bytes& bytes, std::size_t at) {
  Holder holder{};
  holder.process.processId = GetU32(bytes, at + L::kProcessIdAt);
  holder.process.startTime = GetU64(bytes, at + L::kStartTimeAt);
  holder.since = GetU64(bytes, at + L::kSinceAt);
  holder.until = GetU64(bytes, at + L::kUntilAt);
  holder.session = GetU32(bytes, at + L::kSessionAt);
  holder.flags = GetU32(bytes, at + L::kHolderFlagsAt);
  holder.waitedFor = GetU32(bytes, at + L::kWaitedForAt);
  holder.what = HeldSlots::Stored(GetU32(bytes, at + L::kWhatAt));
  holder.batteryFloor = GetU32(bytes, at + L::kBatteryFloorAt);
  GetChars(bytes, at + L::kCommandAt, holder.command);
  GetChars(bytes, at + L::kUserAt, holder.user);
  GetChars(bytes, at + L::kReasonAt, holder.reason);
  return holder;
}

void PutScheme(Bytes& bytes, std::size_t at, const HeldScheme& held) {
  std::copy(std::begin(held.scheme.bytes), std::end(held.scheme.bytes),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + L::kSchemeIdAt));
  for (std::size_t slot = 0; slot < held.saved.size(); ++slot) {
    PutU32(bytes, at + L::kSavedAt + 4 * slot, held.saved[slot]);
  }
  PutU32(bytes, at + L::kSleepAfterAt, held.sleepAfter);
  PutU32(bytes, at + L::kTakenAt, held.taken.bits());
}

HeldScheme GetScheme(const Bytes& bytes, std::size_t at) {
  HeldScheme held{};
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at + L::kSchemeIdAt);
  std::copy(from, from + sizeof held.scheme.bytes, held.scheme.bytes);
  for (std::size_t slot = 0; slot < held.saved.size(); ++slot) {
    held.saved[slot] = GetU32(bytes, at + L::kSavedAt + 4 * slot);
  }
  held.sleepAfter = GetU32(bytes, at + L::kSleepAfterAt);
  held.taken = HeldSlots::Stored(GetU32(bytes, at + L::kTakenAt));
  return held;
}

// The entries of bytes of this layout, whatever their CRC: false where its counts do not fit its
// length, as nothing in it then is where the head says.
bool GetEntries(const Bytes& bytes, HoldRecord* record) {
  if (bytes.size() < L::kHeadSize) return false;
  HoldRecord made;
  made.holderCount = GetU32(bytes, L::kHolderCountAt);
  made.schemeCount = GetU32(bytes, L::kSchemeCountAt);
  made.flags = GetU32(bytes, L::kFlagsAt);
  if (made.holderCount > kMaxHolders || made.schemeCount > kMaxHeldSchemes ||
      bytes.size() != L::SizeOf(made.holderCount, made.schemeCount)) {
    return false;
  }
  for (std::size_t i = 0; i < made.holderCount; ++i) {
    made.holders[i] = GetHolder(bytes, L::SizeOf(i, 0));
  }
  for (std::size_t i = 0; i < made.schemeCount; ++i) {
    made.schemes[i] = GetScheme(bytes, L::SizeOf(made.holderCount, i));
  }
  *record = made;
  return true;
}

template <std::size_t N>
bool Terminated(const char16_t (&field)[N]) {
  return std::find(field, field + N, u'\0') != field + N;
}

}  // namespace

std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> kTable = MakeCrcTable();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ParsedRecord ParseHoldRecord(const Bytes& bytes) {
  ParsedRecord parsed;
  parsed.kind = RecordKind::kNotARecord;
  if (bytes.size() < L::kCrcAt + 4 || GetU32(bytes, L::kMagicAt) != L::kMagic) return parsed;
  const std::uint32_t version = GetU32(bytes, L::kVersionAt);
  const bool whole =
      GetU32(bytes, L::kLengthAt) == bytes.size() && GetU32(bytes, L::kCrcAt) == CrcOf(bytes);
  if (whole && version > L::kVersion) {
    parsed.kind = RecordKind::kNewer;
    return parsed;
  }
  // A damaged record of this layout still tells what can be made out of it.
  if (version != L::kVersion || !GetEntries(bytes, &parsed.record)) return parsed;
  if (whole) parsed.kind = RecordKind::kThis;
  return parsed;
}

Bytes HoldRecordBytes(const HoldRecord& record) {
  // Counts above what the record keeps are written as they are, and never read back.
  const std::size_t holders = std::min(record.holderCount, kMaxHolders);
  const std::size_t schemes = std::min(record.schemeCount, kMaxHeldSchemes);
  Bytes bytes(L::SizeOf(holders, schemes));
  PutU32(bytes, L::kMagicAt, L::kMagic);
  PutU32(bytes, L::kVersionAt, L::kVersion);
  PutU32(bytes, L::kLengthAt, static_cast<std::uint32_t>(bytes.size()));
  PutU32(bytes, L::kHolderCountAt, record.holderCount);
  PutU32(bytes, L::kSchemeCountAt, record.schemeCount);
  PutU32(bytes, L::kFlagsAt, record.flags);
  for (std::size_t i = 0; i < holders; ++i) PutHolder(bytes, L::SizeOf(i, 0), record.holders[i]);
  for (std::size_t i = 0; i < schemes; ++i) {
    PutScheme(bytes, L::SizeOf(holders, i), record.schemes[i]);
  }
  PutU32(bytes, L::kCrcAt, CrcOf(bytes));
  return bytes;
}

bool IsReadable(const HoldRecord& record) {
  if (record.holderCount > kMaxHolders || record.schemeCount > kMaxHeldSchemes) return false;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    if (!Terminated(holder.command) || !Terminated(holder.user) || !Terminated(holder.reason) ||
        holder.what.Empty() || !holder.what.Known() || holder.batteryFloor > kMostBatteryFloor) {
      return false;
    }
  }
  const SchemeId none{};
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == none || !record.schemes[i].taken.Known()) {
      return false;
    }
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

Salvaged Salvage(const HoldRecord& record) {
  Salvaged made;
  for (std::uint32_t i = 0; i < std::min(record.holderCount, kMaxHolders); ++i) {
    const char16_t* command = record.holders[i].command;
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
