// A scripted stand-in for the platform's power-scheme functions: a few schemes with the three
// button and lid settings each, failures on chosen calls, and a log of every call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "hold_platform.h"
#include "power_platform.h"

constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kModNotFound = 126;
constexpr DWORD kProcNotFound = 127;

// AC and DC values of the power button, lid and sleep button, in slot order.
using SchemeValues = std::vector<DWORD>;

struct FakePlatform {
  std::map<std::string, SchemeValues> schemes{{"balanced", {3, 3, 1, 1, 1, 1}},
                                              {"presentation", {4, 4, 4, 4, 4, 4}}};
  std::string activeScheme = "balanced";

  // Status to answer the N-th read or write with (counted from 1 across all calls), doing nothing.
  std::map<int, DWORD> failAccess;
  DWORD setActiveStatus = 0;
  bool libraryMissing = false;  // every power function answers kModNotFound
  std::string missingFunction;  // this one answers kProcNotFound

  // One line per call, e.g. "ReadAC balanced lid", "WriteDC balanced sleep 0", "SetActive
  // balanced". A call with a root key that is not null gets " root" appended.
  std::vector<std::string> calls;
  int accesses = 0;
  int schemesHandedOut = 0;  // identifiers from PowerGetActiveScheme not yet freed

  // How the command of "run" ends; it is logged as "Child" with its command line kept here.
  ChildOutcome child{true, 0, 0, 0};
  std::vector<std::wstring> commandLines;
  std::vector<std::wstring> programs;    // the program found for each
  SchemeValues schemeWhileChildRan;      // the active scheme's values when it was started
  std::function<void()> whileChildRuns;  // what else happens on the machine meanwhile
  std::function<void()> beforeWrite;     // called as each write begins

  // The hold's machine-wide part: its record, the processes that run, and failures to answer.
  bool holdExists = false;
  HoldRecord holdRecord{};
  DWORD lockStatus = 0;
  DWORD loadStatus = 0;
  std::map<int, DWORD> failStore;  // status to answer the N-th store of the record with
  int stores = 0;
  int lockDepth = 0;  // how deep the lock is taken now
  ProcessIdentity thisProcess{100, 0, 1000};
  std::vector<ProcessIdentity> running;  // the other processes that run

  std::vector<std::wstring> files;  // the paths of the files there are
  std::wstring searchPath = L"C:\\Windows\\system32;C:\\Windows";  // PATH
};

// The identifier that the fake hands out for a scheme it knows.
SchemeId FakeSchemeId(const std::string& name);

extern FakePlatform fake;
