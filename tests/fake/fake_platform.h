// Scripted stand-ins for the platform under every room's seam, one part for each: a few power
// schemes with the three button and lid settings each (and the policies), the hold's lock and
// record, who this process runs as, files and PATH, the command that run starts, keeping awake, the
// start-up task, the write guard's handlers, the console and the time zone; failures on chosen
// calls, and a log of every power call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions.h"
#include "child_process.h"
#include "event_log.h"
#include "hold_platform.h"
#include "object_security.h"
#include "policy_platform.h"
#include "power_platform.h"
#include "session_end.h"
#include "startup_platform.h"

class EarlyEndGuard;

constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kModNotFound = 126;
constexpr DWORD kProcNotFound = 127;

struct FakePower {
  std::map<std::string, ActionValues> schemes{{"balanced", {3, 3, 1, 1, 1, 1}},
                                              {"presentation", {4, 4, 4, 4, 4, 4}}};
  std::string activeScheme = "balanced";
  std::set<std::string> deleted;  // schemes that are gone: not listed, and not to be read
  std::map<std::string, std::u16string> schemeNames{{"balanced", u"Balanced"}};

  // Each power call is logged as one line: "ReadAC balanced lid", "WriteDC balanced sleep 0",
  // "SetActive balanced", with " root" appended for a root key that is not null.
  std::vector<std::string> calls;
  // Reads, writes and listings whose line begins with a key are answered with its status, doing
  // nothing: "WriteAC balanced lid 1" fails every write of 1 there, "ReadDC balanced power#2" only
  // the second such read, "Enumerate" every listing of the schemes.
  std::map<std::string, DWORD> failures;
  std::map<std::string, int> failuresSeen;  // how often the calls of each have been made
  DWORD setActiveStatus = 0;          // what making a scheme active answers; 0: it is made active
  bool libraryMissing = false;        // every power function answers kModNotFound
  std::string missingFunction;        // this one answers kProcNotFound
  bool noActiveScheme = false;        // PowerGetActiveScheme succeeds but hands out no scheme
  int schemesHandedOut = 0;           // identifiers from PowerGetActiveScheme not yet freed
  std::function<void()> beforeWrite;  // called as each write begins

  std::map<int, DWORD> policies;  // the values that policies set, by slot
  // The battery's sleep timeout that a policy sets (its DCSettingIndex), if one does.
  std::optional<DWORD> sleepAfterPolicy;
  int policyReads = 0;  // the policy values read, one setting on one power source each
  // buttonlid's own policies, by value name, as REG_DWORD: MaxHoldMinutes, RequireReason,
  // MainsOnly, MinBatteryPercent.
  std::map<std::wstring, DWORD> runPolicies;
  // Those set as REG_SZ: AllowedWhat.
  std::map<std::wstring, std::wstring> runPolicyTexts;
  // Those stored otherwise, whatever their type, which come first.
  std::map<std::wstring, PolicyRead> runPolicyValues;
  int runPolicyReads = 0;  // the values of buttonlid's own policies read, of any kind

  bool modernStandby = false;
  DWORD modernStandbyStatus = 0;  // what asking for the power capabilities answers
  // The battery's state as asking for it gives it: no battery, unless a test gives one.
  BatteryState battery{true, false, 0, 0};
  DWORD batteryStatus = 0;        // what asking for the battery's state answers
  int batteryReads = 0;           // how often it was asked for
  int batteryReadLockDepth = -1;  // how deep the hold's lock was taken at the last time
  // Each scheme's battery "sleep after" timeout, in seconds; logged as "ReadDC balanced
  // sleepafter".
  std::map<std::string, std::uint32_t> sleepAfter{{"balanced", 600}, {"presentation", 0}};
};

// The hold's lock, its record and the processes that run. The record is kept as the platform
// keeps it, bytes that know nothing of their format, so that what a test reads or plants goes
// through the record's own parse and serialisation; a test may plant any bytes, damaged ones too.
struct FakeHold {
  std::optional<std::vector<unsigned char>> bytes;    // the record as stored, if one is
  std::optional<std::vector<unsigned char>> damaged;  // a damaged record's bytes, kept beside it
  DWORD damagedStoreStatus = 0;
  DWORD lockStatus = 0;
  bool lockNotOurs = false;
  std::uint32_t lastLockWaitMs = 0;
  DWORD loadStatus = 0;
  DWORD storeStatus = 0;
  DWORD removeStatus = 0;
  int lockDepth = 0;  // how deep the lock is taken now
  int locksTaken = 0;
  int loads = 0;                         // of the record
  std::vector<ProcessIdentity> running;  // the other processes that run
  std::vector<ProcessIdentity> working;  // the runs whose command's job still has a process
  std::uint64_t now = 133000000000000000;
  std::uint64_t startOfWindows = now - 36000000000;  // an hour before `now`

  bool Exists() const { return bytes.has_value(); }
  // The stored bytes read as the record; an empty record while none is stored.
  HoldRecord Record() const;
  // Stores the bytes of `record`.
  void SetRecord(const HoldRecord& record);
  // The stored record read, changed and stored again.
  void ChangeRecord(const std::function<void(HoldRecord&)>& change);
  // The stored bytes a byte short, as the registry gives a value of another type or size.
  void CutShort();
};

// Who this process is and runs as: its id and start, its user's name and SID, and its session.
struct FakeSelf {
  ProcessIdentity process{100, 0, 1000};
  std::wstring userName = L"MACHINE\\admin";
  std::wstring userSid = L"S-1-5-21-1-2-3-1001";
  std::uint32_t session = 1;
};

// Files by path, with their first bytes ("MZ" for a program); PATH; this process's command line.
struct FakeFiles {
  std::map<std::wstring, std::string> byPath;
  std::set<std::wstring> unreadable;  // of those, the ones that cannot be opened to read
  std::set<std::wstring> devices;     // of those, the ones that open as a device, not a file
  std::wstring searchPath = L"C:\\Windows\\system32;C:\\Windows";
  std::wstring commandLine;
};

// The command that run starts: how it ends, what it was given, what happens meanwhile.
struct FakeChild {
  ChildOutcome outcome = 0u;
  std::vector<std::wstring> commandLines;
  std::vector<std::wstring> programs;    // the program found for each
  std::vector<std::wstring> jobNames;    // the name of the job that each was started in
  ActionValues schemeWhileItRan{};       // the active scheme's values when it was started
  std::function<void()> atItsStart;      // what happens once it has started, before run hears so
  std::function<void()> whileItRuns;     // what else happens on the machine meanwhile
  int seconds = 1;                       // how many times the wait looks meanwhile
  std::vector<ActionValues> eachSecond;  // the active scheme's values after each look
  std::vector<bool> awakeEachSecond;     // whether a power request stood after each look
  std::function<void(int second)> beforeEachSecond;  // what happens before each look
  std::function<void()> once;                        // what happens once it has ended

  OutsideJob outsideJob = OutsideJob::kNo;  // whether it works outside its job, and why
  std::uint32_t jobStatus = 0;              // the platform's status where it was refused
};

// The processes that run --pid may wait for, by id with their program's path; and the clock.
struct FakeWaited {
  std::map<std::uint32_t, std::wstring> processes;
  DWORD openStatus = 5;        // what opening any other id answers
  std::uint64_t endsAtMs = 0;  // when the process waited for ends, on the clock; 0: never
  std::uint64_t clockMs = 1000000;
  std::function<void()> whileWaiting;  // what else happens at each wait
  std::vector<std::uint32_t> waits;    // how long each wait was asked to take, in ms
  int closed = 0;
};

// How the machine is kept awake: "request system", "request system display", "thread system",
// "end request", "end thread"...
struct FakeAwake {
  DWORD requestStatus = 0;  // what making a power request answers; not 0: it is not made
  bool threadStateFails = false;
  std::vector<std::string> log;
  std::wstring reason;
};

// Where this exe lies, the folders that only administrators can write, the tasks that stand by
// their path ("\\buttonlid\\recover") with their XML, the task folders that stand, what was last
// handed to the Task Scheduler to register, and what registering answers (not 0: it refuses).
struct FakeTask {
  std::wstring exePath = L"C:\\Program Files\\buttonlid\\buttonlid.exe";
  std::vector<std::wstring> adminFolders{L"C:\\Windows", L"C:\\Program Files",
                                         L"C:\\Program Files (x86)"};
  std::map<std::wstring, std::wstring> tasks;
  std::set<std::wstring> folders;
  std::optional<TaskRegistration> registered;
  std::uint32_t status = 0;
  int deletes = 0;                    // calls of the Task Scheduler to delete one
  int phaseDepthWhenRegistered = -1;  // the write phases open at the last call to register one
  // The security of files and folders by path, none where it cannot be read; any other path has
  // what a folder under Program Files has.
  std::map<std::wstring, std::optional<ObjectSecurity>> security;
  int securityReads = 0;  // of files and folders
};

// The write phases open now, the guard that listens for console events, and whether the end of
// the session is listened for too.
struct FakeGuard {
  int phaseDepth = 0;
  EarlyEndGuard* listening = nullptr;
  bool sessionEnd = false;
  CtrlC ctrlC = CtrlC::kTheCommand;
  bool ctrlCCame = false;  // Ctrl+C was pressed
};

// An event written to the Application log: its insertion strings, its first line first.
struct FakeEvent {
  EventType type;
  std::uint16_t id;
  std::vector<std::wstring> strings;
};

// The local time zone: minutes east of UTC, or none where the platform cannot tell.
struct FakeZone {
  std::optional<std::int32_t> offsetMinutes = 0;
};

// What was printed.
struct FakeConsole {
  std::wstring out;
  std::wstring err;
};

struct FakePlatform {
  FakePower power;
  FakeHold hold;
  FakeSelf self;
  FakeFiles files;
  FakeChild child;
  FakeWaited waited;
  FakeAwake awake;
  FakeTask task;
  FakeGuard guard;
  FakeConsole console;
  FakeZone zone;
  std::vector<FakeEvent> events;
};

extern FakePlatform fake;

// The machine afresh, and the process's record of the six values with it: the one reset.
void ResetFake();
// The same from a machine made before: copied, it keeps the room that the last run's maps and
// strings took, which the fuzzer wants.
void ResetFakeTo(const FakePlatform& fresh);

// What the platform's handlers do when the console closes or the session ends: the write phases
// locked for good, and the guard that listens ends now, for `why`.
void EndEarly(EarlyEnd why);

// A policy's value of a text type (kRegSz, kRegExpandSz), as the registry stores `text`.
StoredPolicy TextPolicy(std::uint32_t type, const std::wstring& text);
void EndTheSession();

// The identifier that the fake hands out for a scheme it knows.
SchemeId FakeSchemeId(const std::string& name);

// A record of `liveHolders` runs that still run, holding `otherSchemes` schemes that the fake does
// not know (none of them the active one): a hold that fills the record's places.
void RecordAFullHold(std::uint32_t liveHolders, std::uint32_t otherSchemes);

// A program file as the fake keeps it.
constexpr const char* kProgram = "MZ";
