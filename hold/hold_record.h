// The record of the hold: which processes hold the buttons, and what each held scheme had before
// the hold wrote 0. It exists only while a hold is in force, and is written whole, in one step, so
// that it is consistent whenever a process reads it. Its layout is fixed and versioned: a record of
// another layout is never read as this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "button_lid_settings.h"

// A process, told apart from a later one with the same id by the time it started.
struct ProcessIdentity {
  std::uint32_t processId;
  std::uint32_t unused;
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

struct Holder {
  ProcessIdentity process;
  std::uint64_t since;  // when it joined: 100 ns steps since 1601, UTC
  std::uint64_t
      until;  // when its hold ends at the latest, in the same steps; 0: when its work ends
  std::uint32_t session;    // the Windows session that it runs in
  std::uint32_t flags;      // kHolderDisplay, kHolderCommandCut, kHolderOutsideJob
  std::uint32_t waitedFor;  // the id of the process that it holds for, if it holds for one; or 0
  std::uint32_t what;       // What's bits: what it holds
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
  // What's bits: the actions whose values were recorded in it, and which it holds until the last
  // holder of each leaves; idle for the sleep timeout.
  std::uint32_t taken = 0;
};

constexpr std::uint32_t kHoldRecordMagic = 0x52484C42;  // "BLHR"
constexpr std::uint32_t kHoldRecordVersion = 3;
constexpr std::uint32_t kHoldRecordSize = 31512;
constexpr std::uint32_t kMaxHolders = 32;
constexpr std::uint32_t kMaxHeldSchemes = 16;

// A start-up task may stand for the record: the run that made it, or adopted it, registers one.
constexpr std::uint32_t kStartupTaskMayStand = 1;

struct HoldRecord {
  std::uint32_t magic = kHoldRecordMagic;
  std::uint32_t version = kHoldRecordVersion;
  std::uint32_t size = kHoldRecordSize;
  std::uint32_t holderCount = 0;
  std::uint32_t schemeCount = 0;
  std::uint32_t flags = 0;  // kStartupTaskMayStand
  Holder holders[kMaxHolders] = {};
  HeldScheme schemes[kMaxHeldSchemes] = {};
};

static_assert(sizeof(Holder) == 960, "a holder's entry keeps its layout");
static_assert(sizeof(HeldScheme) == 48, "a held scheme's entry keeps its layout");
static_assert(offsetof(HoldRecord, holders) == 24, "the head keeps its layout");
static_assert(offsetof(HoldRecord, schemes) == 24 + kMaxHolders * sizeof(Holder),
              "the holders keep their place");
static_assert(sizeof(HoldRecord) == kHoldRecordSize, "the record keeps its size");

// A zero-terminated field of an entry, such as a holder's command, as text.
std::wstring FieldText(const char16_t* field);

// What the bytes stored for the record are.
enum class RecordKind {
  kNone,        // nothing is stored
  kThis,        // bytes of this layout's size, which IsReadable still judges
  kEarlier,     // a record of an earlier layout, made over into this one
  kNotARecord,  // bytes of another size, or not a record of the earlier layout: a record
                // without its magic, which IsReadable refuses like any other
};

struct ParsedRecord {
  RecordKind kind = RecordKind::kNone;
  HoldRecord record{};
};

// The record that `bytes` hold, as stored; never kNone.
ParsedRecord ParseHoldRecord(const std::vector<unsigned char>& bytes);
// The bytes that store `record`.
std::vector<unsigned char> HoldRecordBytes(const HoldRecord& record);

// Whether a record as loaded is one of this layout whose counts and entries make sense: one that
// is not can be trusted in nothing.
bool IsReadable(const HoldRecord& record);

// The earlier layouts, which a run of an earlier buttonlid may have left, each made over into this
// one, so that what it holds can be put back; each of their holders held all four, and each held
// scheme all four. False for bytes that are not a record of either.
//   version 1, 14232 bytes: holders of 424 bytes without user, session, reason or deadline; held
//              schemes of 40 bytes without the sleep timeout.
//   version 2, this layout's size, where a holder's what and a scheme's taken were unused.
constexpr std::uint32_t kEarlierRecordVersion = 1;
constexpr std::size_t kEarlierRecordSize = 14232;
constexpr std::uint32_t kPreviousRecordVersion = 2;
bool MakeOverEarlierRecord(const unsigned char* bytes, std::size_t size, HoldRecord* record);

// What can be made out of a record that cannot be trusted, to tell before it goes: the commands
// of the holders that it names, and each scheme's recorded values, as far as its head says that
// it is of this layout; nothing from a record of another kind, version or size.
struct Salvaged {
  std::vector<std::u16string> commands;
  std::vector<HeldScheme> schemes;
};
Salvaged Salvage(const HoldRecord& record);
