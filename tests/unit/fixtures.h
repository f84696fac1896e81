// What the unit tests share: the machine afresh for every test and every row of a table, the
// checks at their end, and the few helpers that read or arrange the fake.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "command_line.h"
#include "command_text.h"
#include "fake_platform.h"
#include "hold.h"
#include "hold_record.h"
#include "what.h"

// Sets the length and the CRC of a stored record to what its bytes are, as a writer of any layout
// does: for bytes that a test changed, or made up as a later buttonlid's.
inline void SealRecord(std::vector<unsigned char>& bytes) {
  const auto put = [&bytes](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> 8 * i);
  };
  put(RecordLayout::kLengthAt, static_cast<std::uint32_t>(bytes.size()));
  const std::size_t after = RecordLayout::kCrcAt + 4;
  put(RecordLayout::kCrcAt,
      Crc32(bytes.data() + after, bytes.size() - after, Crc32(bytes.data(), RecordLayout::kCrcAt)));
}

// A record that a later buttonlid made: the head that every layout keeps, a version above this
// build's, then what this build cannot read.
inline std::vector<unsigned char> NewerRecordBytes(std::size_t size = 64) {
  std::vector<unsigned char> bytes(size, 0x5A);
  const std::uint32_t head[2] = {RecordLayout::kMagic, RecordLayout::kVersion + 1};
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(head[i / 4] >> 8 * (i % 4));
  }
  SealRecord(bytes);
  return bytes;
}

// The hold's lock given back, every scheme identifier freed, no write phase left open, and
// every event written with a string for each field of its id's row, none for a field it lacks.
inline void ExpectNothingLeft() {
  EXPECT_EQ(fake.hold.lockDepth, 0) << "the lock of the hold was not given back";
  EXPECT_EQ(fake.power.schemesHandedOut, 0) << "a scheme identifier was not freed";
  EXPECT_EQ(fake.guard.phaseDepth, 0) << "a write phase was left open";
  for (const FakeEvent& event : fake.events) {
    EXPECT_NE(EventKindOf(event.id), nullptr) << "event " << event.id << " has no row";
    EXPECT_EQ(event.strings.size(), EventStringCount(event.id)) << "the strings of " << event.id;
  }
}

// A test against the fake: the machine afresh, and the checks at its end.
class FakeTest : public testing::Test {
 protected:
  void SetUp() override { ResetFake(); }
  void TearDown() override { ExpectNothingLeft(); }
};

// One row of a table: the machine afresh, the row's name on every failure in it, and the checks
// at its end, so that a row that leaks is seen even when a later row would not.
class Row {
 public:
  explicit Row(const std::string& what) : trace_(__FILE__, __LINE__, what) { ResetFake(); }
  ~Row() { ExpectNothingLeft(); }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

 private:
  testing::ScopedTrace trace_;
};

// Plain ASCII as it is, anything else as '?'.
inline std::string Narrow(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) bytes += static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?';
  return bytes;
}

// Whether the text is a version of three numbers, "0.1.0". GoogleTest's regular expressions take
// character classes on Linux but not on Windows, where they are its own.
inline bool IsVersion(const std::string& text) {
  int numbers = 0;
  bool inNumber = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      numbers += inNumber ? 0 : 1;
      inNumber = true;
    } else if (c == '.' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers == 3;
}

// How many writes of a setting the store has made.
inline int Writes() {
  return static_cast<int>(std::count_if(fake.power.calls.begin(), fake.power.calls.end(),
                                        [](auto& call) { return call.rfind("Write", 0) == 0; }));
}

// What a run of the front end printed and returned.
struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the front end on `line`, what follows the program's name, as typed: the fake's command
// line for run, and the words that the platform's start-up splits from it for the other verbs.
inline Outcome RunTyped(const std::wstring& line) {
  fake.files.commandLine = L"C:\\Tools\\buttonlid.exe " + line;
  std::vector<std::wstring> words{L"C:\\Tools\\buttonlid.exe"};
  for (const wchar_t* text = SkipBlanks(line.c_str()); *text != L'\0';) {
    words.emplace_back();
    text = SkipBlanks(ArgumentWord(text, &words.back()));
  }
  std::vector<const wchar_t*> arguments;
  for (const std::wstring& word : words) arguments.push_back(word.c_str());
  arguments.push_back(nullptr);
  fake.console.out.clear();
  fake.console.err.clear();
  const int exitCode = RunCommand(static_cast<int>(words.size()), arguments.data());
  return {exitCode, Narrow(fake.console.out), Narrow(fake.console.err)};
}

inline ActionValues FieldsNow() { return ValuesOf(ButtonLidSettings); }
inline void SetFields(const ActionValues& values) { ButtonLidSettings = FieldsOf(values); }

enum class HolderIs { kRunning, kEnded };

// The start-up task's path, as the fake keeps the tasks that stand.
inline const std::wstring kTaskPath = L"\\buttonlid\\recover";

// The process that holds in RecordAHold.
constexpr ProcessIdentity kRecordedHolder{500, 0, 5000};

// A hold recorded by a run with process id 500 of CONTOSO\ana in session 2 for
// `setup.exe /i "a b"`, since 2025-12-21 06:41 UTC, over the balanced scheme, which reads 0 now.
inline void RecordAHold(HolderIs holder) {
  HoldRecord record;
  record.holderCount = 1;
  Holder& entry = record.holders[0];
  entry.process = kRecordedHolder;
  entry.since = 134107728600000000ull;
  entry.session = 2;
  std::copy_n(u"setup.exe /i \"a b\"", 19, entry.command);
  std::copy_n(u"CONTOSO\\ana", 12, entry.user);
  entry.what = HeldSlots::All();
  record.schemeCount = 1;
  record.schemes[0] = {FakeSchemeId("balanced"), {3, 3, 1, 1, 1, 1}, 0, HeldSlots::All()};
  fake.hold.SetRecord(record);
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  if (holder == HolderIs::kRunning) fake.hold.running.push_back(kRecordedHolder);
}

// What a run that holds What's `bits` on `on` holds, as the record keeps it.
inline HeldSlots Holds(std::uint32_t bits, On on = On::kBoth) {
  return HoldsOf(What::Of(bits), on);
}

// For the tests of the verbs through the front end.

inline const std::wstring kSystem32 = L"C:\\Windows\\system32\\";

// A machine with a few programs in System32, and the front end run on a command line as typed.
class Command : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Machine();
  }

  static void Machine() {
    for (const wchar_t* name : {L"x.exe", L"setup.exe", L"missing.exe", L"msiexec.exe"}) {
      fake.files.byPath[kSystem32 + name] = kProgram;
    }
  }
};

// The value of the field `name` of `event`, by its place in the id's row; empty where the event
// has none of it. A name that the row lacks fails the test.
inline std::wstring FieldOf(const FakeEvent& event, const wchar_t* name) {
  const EventKind* kind = EventKindOf(event.id);
  for (std::size_t at = 1; kind != nullptr && at < EventStringCount(event.id); ++at) {
    if (std::wstring(kind->fields[at - 1]) == name) {
      return at < event.strings.size() ? event.strings[at] : L"";
    }
  }
  ADD_FAILURE() << "event " << event.id << " has no field " << testing::PrintToString(name);
  return L"";
}

// The event's lines as Event Viewer shows them, of the fields that it has: its first line, then
// "name: value" for each field with a value, in its id's order.
inline std::vector<std::wstring> EventLines(const FakeEvent& event) {
  std::vector<std::wstring> lines;
  const EventKind* kind = EventKindOf(event.id);
  for (std::size_t at = 0; at < event.strings.size(); ++at) {
    if (at == 0) {
      lines.push_back(event.strings[0]);
    } else if (!event.strings[at].empty()) {
      const bool named = kind != nullptr && at < EventStringCount(event.id);
      lines.push_back((named ? std::wstring(kind->fields[at - 1]) : L"?") + L": " +
                      event.strings[at]);
    }
  }
  return lines;
}
using Lines = std::vector<std::wstring>;

// The events' ids and types, in order, as "100 i", "201 w", "300 e".
inline std::vector<std::string> EventIds() {
  std::vector<std::string> ids;
  for (const FakeEvent& event : fake.events) {
    ids.push_back(std::to_string(event.id) + (event.type == EventType::kInformation ? " i"
                                              : event.type == EventType::kWarning   ? " w"
                                                                                    : " e"));
  }
  return ids;
}

// What a run of a command says when it holds and when it puts back, from 3, 3, 1, 1, 1, 1.
constexpr const char* kHeldLine =
    "buttonlid: the buttons and the lid do nothing until the command ends; they were 3, 3, 1, 1, "
    "1, 1 (settings code 00331111)\n";
constexpr const char* kBackLine = "buttonlid: the buttons and the lid are back: 3, 3, 1, 1, 1, 1\n";
// What a run whose put-back failed says last, of its command's exit code `code`.
inline std::string CommandsCodeLine(const std::string& code) {
  return "buttonlid: the command's exit code was " + code +
         "; run exits 17101, as what it held could not all be put back\n";
}

// Who holds and what the hold holds, each found by who or what it is and never by where the
// record keeps it: a test holds what the hold says, not the order of its entries. Each reads a
// look at the hold (LookAtHold, TidyHold), or the record as stored where a test is about the
// entries that only the record keeps, such as an ended holder's in a live hold.

// The holder with process id `pid`, or null.
inline const Holder* HolderOf(const HoldRecord& record, std::uint32_t pid) {
  const Holder* const end = record.holders + std::min(record.holderCount, kMaxHolders);
  const Holder* const found = std::find_if(
      record.holders, end, [pid](const Holder& holder) { return holder.process.processId == pid; });
  return found == end ? nullptr : found;
}
inline const Holder* HolderOf(const LookResult& look, std::uint32_t pid) {
  return HolderOf(look.record, pid);
}

// The process ids of the holders; one named twice is there twice.
using Pids = std::multiset<std::uint32_t>;
inline Pids HoldersPids(const HoldRecord& record) {
  Pids pids;
  for (std::uint32_t i = 0; i < std::min(record.holderCount, kMaxHolders); ++i) {
    pids.insert(record.holders[i].process.processId);
  }
  return pids;
}
inline Pids HoldersPids(const LookResult& look) { return HoldersPids(look.record); }

// The name that the fake knows a scheme by, or its identifier as text.
inline std::string FakeSchemeName(const SchemeId& scheme) {
  for (const auto& known : fake.power.schemes) {
    if (FakeSchemeId(known.first) == scheme) return known.first;
  }
  return Narrow(SchemeIdText(scheme));
}

// The held schemes by name; one held twice is there twice.
using SchemeNames = std::multiset<std::string>;
inline SchemeNames HeldSchemes(const HoldRecord& record) {
  SchemeNames names;
  for (std::uint32_t i = 0; i < std::min(record.schemeCount, kMaxHeldSchemes); ++i) {
    names.insert(FakeSchemeName(record.schemes[i].scheme));
  }
  return names;
}
inline SchemeNames HeldSchemes(const LookResult& look) { return HeldSchemes(look.record); }

// The held scheme that the fake knows as `name`, or null.
inline const HeldScheme* HeldOf(const HoldRecord& record, const std::string& name) {
  const HeldScheme* const end = record.schemes + std::min(record.schemeCount, kMaxHeldSchemes);
  const HeldScheme* const found =
      std::find_if(record.schemes, end,
                   [&name](const HeldScheme& held) { return held.scheme == FakeSchemeId(name); });
  return found == end ? nullptr : found;
}
inline const HeldScheme* HeldOf(const LookResult& look, const std::string& name) {
  return HeldOf(look.record, name);
}

// What comes back into the scheme `name` when the hold ends, as WhatComesBack tells it; none
// where the hold does not hold it.
inline std::optional<ActionValues> ComesBackInto(const LookResult& look, const std::string& name) {
  const HeldScheme* const held = HeldOf(look, name);
  if (held == nullptr) return std::nullopt;
  return WhatComesBack(*held);
}

// What came back into the scheme `name`, as a leave or a recover tells it in its cameBack; null
// where it tells of none.
inline const HeldScheme* CameBackInto(const std::vector<HeldScheme>& cameBack,
                                      const std::string& name) {
  for (const HeldScheme& held : cameBack) {
    if (held.scheme == FakeSchemeId(name)) return &held;
  }
  return nullptr;
}
