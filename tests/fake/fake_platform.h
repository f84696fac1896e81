// A scripted stand-in for the platform under every room's seam: a few power schemes with the three
// button and lid settings each, the hold's lock and record, files and PATH, the command that run
// starts, the console, and failures on chosen calls, with a log of every power call.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "hold_platform.h"
#include "power_platform.h"

class ProcessLife;

constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kModNotFound = 126;
constexpr DWORD kProcNotFound = 127;

// AC and DC values of the power button, lid and sleep button, in slot order.
using SchemeValues = std::vector<DWORD>;

struct FakePlatform {
  std::map<std::string, SchemeValues> schemes{{"balanced", {3, 3, 1, 1, 1, 1}},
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
  DWORD setActiveStatus = 0;
  bool libraryMissing = false;        // every power function answers kModNotFound
  std::string missingFunction;        // this one answers kProcNotFound
  int schemesHandedOut = 0;           // identifiers from PowerGetActiveScheme not yet freed
  std::function<void()> beforeWrite;  // called as each write begins

  // The hold's machine-wide part: its record, the processes that run, and failures to answer.
  bool holdExists = false;
  bool holdUnreadable = false;  // the value there is of another type or size
  HoldRecord holdRecord{};
  DWORD lockStatus = 0;
  bool lockNotOurs = false;
  std::uint32_t lastLockWaitMs = 0;
  DWORD loadStatus = 0;
  DWORD storeStatus = 0;
  DWORD removeStatus = 0;
  int lockDepth = 0;  // how deep the lock is taken now
  ProcessIdentity thisProcess{100, 0, 1000};
  std::vector<ProcessIdentity> running;  // the other processes that run
  std::uint64_t now = 133000000000000000;

  // Files by path, with their first bytes ("MZ" for a program); PATH; this process's command line.
  std::map<std::wstring, std::string> files;
  std::set<std::wstring> unreadable;  // of those, the ones that cannot be opened to read
  std::wstring searchPath = L"C:\\Windows\\system32;C:\\Windows";
  std::wstring commandLine;

  // The command that run starts: how it ends, what it was given, what happens meanwhile.
  ChildOutcome child{true, 0, 0};
  std::vector<std::wstring> commandLines;
  std::vector<std::wstring> programs;    // the program found for each
  SchemeValues schemeWhileChildRan;      // the active scheme's values when it was started
  std::function<void()> whileChildRuns;  // what else happens on the machine meanwhile
  int seconds = 1;                       // how many times the wait looks meanwhile

  // The values that policies set, by slot; and how the machine is kept awake: "request system",
  // "request system display", "thread system", "end request", "end thread"...
  std::map<int, DWORD> policies;
  DWORD requestStatus = 0;  // what making a power request answers; not 0: it is not made
  bool threadStateFails = false;
  std::vector<std::string> awake;
  std::wstring awakeReason;

  // The process's life: the write phases open now, and the life that listens for console events.
  int phaseDepth = 0;
  ProcessLife* listening = nullptr;

  // What was printed.
  std::wstring out;
  std::wstring err;

  // The start-up task: where this exe lies, the folders that only administrators can write, the
  // tasks that stand by name with their XML, and what registering answers (not 0: it refuses).
  std::wstring exePath = L"C:\\Program Files\\buttonlid\\buttonlid.exe";
  std::vector<std::wstring> adminFolders{L"C:\\Windows", L"C:\\Program Files",
                                         L"C:\\Program Files (x86)"};
  std::map<std::wstring, std::wstring> tasks;
  std::uint32_t taskStatus = 0;
  int taskDeletes = 0;  // calls of the Task Scheduler to delete one
};

// What the platform's handlers do when the console closes or the session ends: the write phases
// locked for good, and the life that listens ends now.
void EndTheSession();

// The identifier that the fake hands out for a scheme it knows.
SchemeId FakeSchemeId(const std::string& name);

// A program file as the fake keeps it.
constexpr const char* kProgram = "MZ";

extern FakePlatform fake;
