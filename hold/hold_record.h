// The record of the hold: which processes hold the buttons, and what each held scheme had before
// the hold wrote 0. It exists only while a hold is in force, and is written whole, in one step, so
// that it is consistent whenever a process reads it. Its layout is fixed and versioned: a record of
// another layout is never read as this one, and a later buttonlid's is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "what.h"

// A process, told apart from a later one with the same id by the time it started.
struct ProcessIdentity {
  std::uint32_t processId;
  std::uint32_t unused;  // never stored: the record keeps the id and the start time alone
  std::uint64_t startTime;
};

constexpr std::size_t kCommandChars = 200;
constexpr std::size_t kUserChars = 128;
constexpr std::size_t kReasonChars = 128;

// A holder's flags.
constexpr std::uint32_t kHolderDisplay = 1;     // it also keeps the display on
constexpr std::uint32_t kHolderCommandCut = 2;  // its command was longer than the entry keeps
// Its command works outside the job by which the others would see it working on: it holds while
// it runs, and no longer.
constexpr std::uint32_t kHolderOutsideJob = 4;
// It let go at its battery floor: it stays in the record and holds nothing until it takes the
// hold again; what it holds says what it takes then.
constexpr std::uint32_t kHolderLetGo = 8;
// The highest battery floor that a run takes: a record that says more is not one that a run made.
constexpr std::uint32_t kMostBatteryFloor = 99;

struct Holder {
  ProcessIdentity process;
  std::uint64_t since;  // when it joined: 100 ns steps since 1601, UTC
  std::uint64_t
      until;  // when its hold ends at the latest, in the same steps; 0: when its work ends
  std::uint32_t session;    // the Windows session that it runs in
  std::uint32_t flags;      // kHolderDisplay, kHolderCommandCut, kHolderOutsideJob, kHolderLetGo
  std::uint32_t waitedFor;  // the id of the process that it holds for, if it holds for one; or 0
  HeldSlots what;           // what it holds: its slots of the six, and idle
  // The charge in percent at or below which it lets go, at most kMostBatteryFloor; 0: none.
  std::uint32_t batteryFloor;
  char16_t command[kCommandChars];  // its command line, cut short, zero-terminated
  char16_t user[kUserChars];        // DOMAIN\name of the user that it runs as, zero-terminated
  char16_t reason[kReasonChars];    // why it holds, as given, zero-terminated; empty if not given
};

struct HeldScheme {
  SchemeId scheme;
  ActionValues saved;
  // The battery's "sleep after" timeout, in seconds, where the hold set it to 0 (never); 0 where
  // it did not.
  std::uint32_t sleepAfter = 0;
  // The slots whose values were recorded in it, each held until the last holder of it leaves;
  // idle for the sleep timeout.
  HeldSlots taken;
};

constexpr std::uint32_t kMaxHolders = 32;
constexpr std::uint32_t kMaxHeldSchemes = 16;

// A start-up task may stand for the record: the run that made it, or adopted it, registers one.
constexpr std::uint32_t kStartupTaskMayStand = 1;

// The program's model of the record; its bytes are encoded field by field, as RecordLayout says.
struct HoldRecord {
  std::uint32_t holderCount = 0;
  std::uint32_t schemeCount = 0;
  std::uint32_t flags = 0;  // kStartupTaskMayStand
  Holder holders[kMaxHolders] = {};
  HeldScheme schemes[kMaxHeldSchemes] = {};
};

// The record as stored: little-endian fields of fixed width at these offsets, the head, then
// holderCount holders, then schemeCount held schemes; its length is what it holds. The CRC-32 is
// over every byte of the record but its own four. Every layout, this one and any later one,
// keeps the magic, the version, the length and the CRC where they are, so that a later
// buttonlid's record is told from a damaged one by this build too.
namespace RecordLayout {
constexpr std::uint32_t kMagic = 0x52484C42;  // "BLHR"
constexpr std::uint32_t kVersion = 4;
// The head.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kLengthAt = 8;  // the whole record's bytes
constexpr std::size_t kCrcAt = 12;
constexpr std::size_t kHolderCountAt = 16;
constexpr std::size_t kSchemeCountAt = 20;
constexpr std::size_t kFlagsAt = 24;
constexpr std::size_t kHeadSize = 28;
// A holder, from its start.
constexpr std::size_t kProcessIdAt = 0;
constexpr std::size_t kStartTimeAt = 4;  // u64
constexpr std::size_t kSinceAt = 12;     // u64
constexpr std::size_t kUntilAt = 20;     // u64
constexpr std::size_t kSessionAt = 28;
constexpr std::size_t kHolderFlagsAt = 32;
constexpr std::size_t kWaitedForAt = 36;
constexpr std::size_t kWhatAt = 40;
constexpr std::size_t kBatteryFloorAt = 44;
constexpr std::size_t kCommandAt = 48;  // kCommandChars UTF-16 units
constexpr std::size_t kUserAt = kCommandAt + 2 * kCommandChars;
constexpr std::size_t kReasonAt = kUserAt + 2 * kUserChars;
constexpr std::size_t kHolderSize = kReasonAt + 2 * kReasonChars;
// A held scheme, from its start.
constexpr std::size_t kSchemeIdAt = 0;  // 16 bytes as the scheme's identifier keeps them
constexpr std::size_t kSavedAt = 16;    // kSlotCount values
constexpr std::size_t kSleepAfterAt = kSavedAt + 4 * static_cast<std::size_t>(kSlotCount);
constexpr std::size_t kTakenAt = kSleepAfterAt + 4;
constexpr std::size_t kHeldSchemeSize = kTakenAt + 4;

constexpr std::size_t SizeOf(std::size_t holders, std::size_t schemes) {
  return kHeadSize + holders * kHolderSize + schemes * kHeldSchemeSize;
}
}  // namespace RecordLayout

static_assert(RecordLayout::kHolderSize == 960, "a holder's entry keeps its layout");
static_assert(RecordLayout::kHeldSchemeSize == 48, "a held scheme's entry keeps its layout");
static_assert(sizeof(SchemeId) == 16, "a scheme's identifier is 16 bytes");

// The CRC-32 of `size` bytes (the IEEE polynomial, reflected, as zip and Ethernet have it),
// carried on from `crc`, the CRC of the bytes before them.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);

// A zero-terminated field of an entry, such as a holder's command, as text.
std::wstring FieldText(const char16_t* field);

// What the bytes stored for the record are.
enum class RecordKind {
  kNone,        // nothing is stored
  kThis,        // a record of this layout whose CRC and length hold, which IsReadable judges
  kNewer,       // a record of a later layout, whole: this build reads nothing of it, and never
                // writes over it nor removes it
  kNotARecord,  // damaged (its CRC or its length wrong), without the magic, or of a layout that
                // no buttonlid writes; its record holds what could be made out, for Salvage
};

struct ParsedRecord {
  RecordKind kind = RecordKind::kNone;
  HoldRecord record{};
};

// The record that `bytes` hold, as stored; never kNone. For kNotARecord, the entries as far as
// its head reads as this layout's (counts that fit its length), and none otherwise.
ParsedRecord ParseHoldRecord(const std::vector<unsigned char>& bytes);
// The bytes that store `record`.
std::vector<unsigned char> HoldRecordBytes(const HoldRecord& record);

// Whether a record as loaded is one of this layout whose counts and entries make sense: one that
// is not can be trusted in nothing.
bool IsReadable(const HoldRecord& record);

// What can be made out of a record that cannot be trusted, to tell before it goes: the commands
// of the holders that it names, and each scheme's recorded values, as ParseHoldRecord made them
// out.
struct Salvaged {
  std::vector<std::u16string> commands;
  std::vector<HeldScheme> schemes;
};
Salvaged Salvage(const HoldRecord& record);
