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

struct Holder {
  ProcessIdentity process;
  std::uint64_t since;              // when it joined: 100 ns steps since 1601, UTC
  char16_t command[kCommandChars];  // its command line, cut short, zero-terminated
};

struct HeldScheme {
  SchemeId scheme;
  ActionValues saved;
};

constexpr std::uint32_t kHoldRecordMagic = 0x52484C42;  // "BLHR"
constexpr std::uint32_t kHoldRecordVersion = 1;
constexpr std::uint32_t kHoldRecordSize = 14232;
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

static_assert(sizeof(Holder) == 424, "a holder's entry keeps its layout");
static_assert(sizeof(HeldScheme) == 40, "a held scheme's entry keeps its layout");
static_assert(offsetof(HoldRecord, holders) == 24, "the head keeps its layout");
static_assert(offsetof(HoldRecord, schemes) == 24 + kMaxHolders * sizeof(Holder),
              "the holders keep their place");
static_assert(sizeof(HoldRecord) == kHoldRecordSize, "the record keeps its size");

// The name of the job that holds the command of the run that `process` is, in the Global
// namespace: derived from the process's id and start time, so that its holder entry names it.
std::wstring JobNameOf(const ProcessIdentity& process);

// Whether a record as loaded is one of this layout whose counts and entries make sense: one that
// is not can be trusted in nothing.
bool IsReadable(const HoldRecord& record);

// What can be made out of a record that cannot be trusted, to tell before it goes: the commands
// of the holders that it names, and each scheme's recorded values, as far as its head says that
// it is of this layout; nothing from a record of another kind, version or size.
struct MadeOut {
  std::vector<std::u16string> commands;
  std::vector<HeldScheme> schemes;
};
MadeOut MakeOut(const HoldRecord& record);
