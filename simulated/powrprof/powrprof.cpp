// A simulated power-management library for the end-to-end tests: the functions of POWRPROF.dll
// that buttonlid uses, over power schemes kept in a state file, with every call logged. A scheme
// that is not in the file does not exist: it is not listed, and reading it fails.
//
// BUTTONLID_SIM_STATE names the state file, read on every call and written by each that changes
// it, one entry a line:
//   scheme GUID NAME PB_AC PB_DC LID_AC LID_DC SLEEP_AC SLEEP_DC   (the six values)
//   sleep-after GUID AC DC   the scheme's "sleep after" timeouts in seconds; 1800 and 900 if not
//                     given (after the scheme's line)
//   friendly-name GUID HEX   the scheme's friendly name as the hexadecimal bytes of its UTF-8, so
//                     that it may hold spaces, control characters and any letter; NAME if not
//                     given (after the scheme's line)
//   modern-standby 1  CallNtPowerInformation's power capabilities name Modern Standby (AoAc)
//   battery on-mains PERCENT | battery on-battery PERCENT | battery none
//                     CallNtPowerInformation's battery state: a battery with PERCENT left, on
//                     mains or on battery; or none, on mains (as without the line)
//   active GUID
//   reapply STATUS    what PowerSetActiveScheme answers
// and reads or writes named by CALL, three words: the function without "Power" and "ValueIndex"
// (ReadAC, WriteDC), the scheme's name and the setting (power, lid, sleep or sleepafter), which
// may end in "=VALUE" for a call that reads or writes that value: "WriteDC balanced lid",
// "ReadAC balanced power=0". Each such line names the NTH call that matches (the first if not
// given, counted over all runs; every one for 0) and keeps how many have been SEEN so far, which
// the library adds:
//   fail CALL STATUS [NTH [SEEN]]       that call answers STATUS and changes nothing
//   ctrl-c-at CALL [NTH [SEEN]]         that call, once begun, waits until a Ctrl+C has reached
//                                       its process and been through the process's handlers (for
//                                       30 s at most)
//   switch-at CALL NAME [NTH [SEEN]]    before that call is made, the scheme NAME is made active,
//                                       as someone's switch in the Control Panel while the tool
//                                       writes would
// so that a test names the call it means, and a read added anywhere else moves nothing.
// Several processes may use the library at once: each call holds a named mutex while it reads and
// writes the files, and the state file is replaced whole, so that a reader never sees half of it.
// BUTTONLID_SIM_LOG names the log, which gets one line per call and one for each load of the
// library, with the path it was loaded from.
// BUTTONLID_SIM_CALLS, where it is set, names a file that gets one line for every call that the
// library answers, CallNtPowerInformation's too, "MS PID FUNCTION" (MS from GetTickCount64): what
// scripts/measure.sh counts the calls of a hold over a time by. No test sets it.
//
// A test changes the machine while the tool runs through the folder that BUTTONLID_SIM_INBOX
// names, not through the state file, which a call that has loaded it would save again without the
// change. Each NAME.txt in it holds changes, one a line, which the next call applies first, in the
// order of the files' names, under the mutex:
//   active NAME               makes the scheme NAME active
//   value NAME SLOT VALUE     sets one of the six values (SLOT 0 to 5) of the scheme NAME
//   delete NAME               deletes the scheme NAME, as powercfg /delete does
//   battery ...               the battery's state, as the state file's line gives it
// The file is then deleted. BUTTONLID_SIM_EVENTS names a file that gets a line for what a test may
// wait for: "applied NAME" for each file applied, and "ctrl-c-at call begun", "ctrl-c-at call went
// on after a Ctrl+C" or "ctrl-c-at call had no Ctrl+C" for the call that ctrl-c-at names.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSchemes = 8;
constexpr int kMaxFailures = 32;

struct Scheme {
  GUID id;
  char name[32];
  char friendlyName[64];  // as it is read back; empty for `name`
  DWORD values[6];
  DWORD sleepAfter[2];  // AC, DC
};

// A read or write that a line of the state file names, and how many calls have matched it.
struct CallMatch {
  char function[16];  // "WriteDC"
  char scheme[32];
  char setting[16];  // "lid"
  bool anyValue;
  DWORD value;
  int nth;
  int seen;
};

struct State {
  Scheme schemes[kMaxSchemes];
  int schemeCount;
  GUID active;
  CallMatch failures[kMaxFailures];
  DWORD failStatus[kMaxFailures];
  int failureCount;
  DWORD reapplyStatus;
  CallMatch ctrlC;
  bool waitsForCtrlC;
  int modernStandby;
  bool batteryPresent;
  bool onBattery;
  DWORD batteryPercent;
  CallMatch switchAt;
  bool switches;
  char switchTo[32];
  std::string text;  // the state file as it was read or last written
};

// The library's mutex, opened once when the library is loaded: every call takes it.
HANDLE mutex = nullptr;

// Holds the library's mutex for as long as it lives.
class Serialized {
 public:
  Serialized() {
    if (mutex != nullptr) WaitForSingleObject(mutex, INFINITE);
  }
  ~Serialized() {
    if (mutex != nullptr) ReleaseMutex(mutex);
  }
  Serialized(const Serialized&) = delete;
  Serialized& operator=(const Serialized&) = delete;
};

// The settings that the library knows, all in the subgroup of the buttons and the lid. Written out
// here as Windows defines them, not taken from the tool's table of the six actions: a wrong
// identifier in that table then fails the end-to-end suite, as it would fail on Windows.
const GUID kButtonSubgroup = {
    0x4f971e89, 0xeebd, 0x4455, {0xa8, 0xde, 0x9e, 0x59, 0x04, 0x0e, 0x73, 0x47}};
const GUID kSettings[3] = {
    {0x7648efa3, 0xdd9c, 0x4e3e, {0xb5, 0x66, 0x50, 0xf9, 0x29, 0x38, 0x62, 0x80}},
    {0x5ca83367, 0x6e45, 0x459f, {0xa2, 0x7b, 0x47, 0x6b, 0x1d, 0x01, 0xc9, 0x36}},
    {0x96996bc0, 0xad50, 0x47ec, {0x92, 0x3b, 0x6f, 0x41, 0x87, 0x4d, 0xd9, 0xeb}},
};
const char* const kSettingNames[3] = {"power", "lid", "sleep"};
// The sleep subgroup's idle timeout, which the tool holds on battery where Modern Standby is.
const GUID kSleepSubgroup = {
    0x238c9fa8, 0x0aad, 0x41ed, {0x83, 0xf4, 0x97, 0xbe, 0x24, 0x2c, 0x8f, 0x20}};
const GUID kSleepAfter = {
    0x29f6c1db, 0x86da, 0x48c5, {0x9f, 0xdb, 0xf2, 0xb6, 0x7b, 0x1f, 0x44, 0xda}};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool ParseGuid(const char* text, GUID* guid) {
  unsigned long d1;
  unsigned d2, d3, d4[8];
  if (std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &d4[0], &d4[1],
                  &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7]) != 11) {
    return false;
  }
  guid->Data1 = d1;
  guid->Data2 = static_cast<unsigned short>(d2);
  guid->Data3 = static_cast<unsigned short>(d3);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<unsigned char>(d4[i]);
  return true;
}

// Appends to `text` as printf would print.
void Print(std::string* text, const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  *text += line;
}

void PrintGuid(std::string* text, const GUID& g) {
  Print(text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
        g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
        g.Data4[7]);
}

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A call's three words from `text`, then the word after them into `after` where one is asked
// for, then NTH and SEEN where they are given.
bool ParseCall(const char* text, CallMatch* call, char (*after)[32]) {
  char setting[32];
  int used = 0;
  if (std::sscanf(text, "%15s %31s %31s%n", call->function, call->scheme, setting, &used) != 3) {
    return false;
  }
  text += used;
  char* equals = std::strchr(setting, '=');
  call->anyValue = equals == nullptr;
  call->value = 0;
  if (equals != nullptr) {
    *equals = '\0';
    call->value = std::strtoul(equals + 1, nullptr, 10);
  }
  std::snprintf(call->setting, sizeof call->setting, "%s", setting);
  if (after != nullptr) {
    if (std::sscanf(text, "%31s%n", *after, &used) != 1) return false;
    text += used;
  }
  call->nth = 1;
  call->seen = 0;
  std::sscanf(text, "%d %d", &call->nth, &call->seen);
  return true;
}

void PrintCall(std::string* text, const char* word, const CallMatch& call, const char* between) {
  Print(text, "%s %s %s %s", word, call.function, call.scheme, call.setting);
  if (!call.anyValue) Print(text, "=%lu", call.value);
  Print(text, " %s %d %d\n", between, call.nth, call.seen);
}

// A "battery" line's words after "battery"; false, changing nothing, for words that are none.
bool ParseBattery(const char* words, State* state) {
  char source[16];
  unsigned long percent = 0;
  if (std::sscanf(words, "%15s", source) != 1) return false;
  if (std::strcmp(source, "none") == 0) {
    state->batteryPresent = false;
    state->onBattery = false;
    state->batteryPercent = 0;
    return true;
  }
  const bool onBattery = std::strcmp(source, "on-battery") == 0;
  if ((!onBattery && std::strcmp(source, "on-mains") != 0) ||
      std::sscanf(words, "%*s %lu", &percent) != 1 || percent > 100) {
    return false;
  }
  state->batteryPresent = true;
  state->onBattery = onBattery;
  state->batteryPercent = percent;
  return true;
}

bool Load(State* state) {
  *state = State{};
  const char* path = Environment("BUTTONLID_SIM_STATE");
  std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) return false;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) != 0;) {
    state->text.append(chunk, got);
  }
  std::fclose(file);
  char line[256];
  char word[32];
  char guid[64];
  for (std::size_t at = 0; at < state->text.size();) {
    const std::size_t end = std::min(state->text.find('\n', at), state->text.size());
    std::snprintf(line, sizeof line, "%.*s", static_cast<int>(end - at), state->text.c_str() + at);
    at = end + 1;
    if (std::sscanf(line, "%31s", word) != 1) continue;
    if (std::strcmp(word, "scheme") == 0 && state->schemeCount < kMaxSchemes) {
      Scheme& s = state->schemes[state->schemeCount];
      unsigned long v[6];
      if (std::sscanf(line, "scheme %63s %31s %lu %lu %lu %lu %lu %lu", guid, s.name, &v[0], &v[1],
                      &v[2], &v[3], &v[4], &v[5]) == 8 &&
          ParseGuid(guid, &s.id)) {
        for (int i = 0; i < 6; ++i) s.values[i] = v[i];
        s.sleepAfter[0] = 1800;
        s.sleepAfter[1] = 900;
        ++state->schemeCount;
      }
    } else if (std::strcmp(word, "sleep-after") == 0) {
      unsigned long ac = 0, dc = 0;
      GUID id;
      if (std::sscanf(line, "sleep-after %63s %lu %lu", guid, &ac, &dc) == 3 &&
          ParseGuid(guid, &id)) {
        for (int i = 0; i < state->schemeCount; ++i) {
          if (!SameGuid(state->schemes[i].id, id)) continue;
          state->schemes[i].sleepAfter[0] = ac;
          state->schemes[i].sleepAfter[1] = dc;
        }
      }
    } else if (std::strcmp(word, "friendly-name") == 0) {
      char hex[2 * sizeof state->schemes[0].friendlyName];
      GUID id;
      if (std::sscanf(line, "friendly-name %63s %127s", guid, hex) == 2 && ParseGuid(guid, &id)) {
        for (int i = 0; i < state->schemeCount; ++i) {
          if (!SameGuid(state->schemes[i].id, id)) continue;
          char* name = state->schemes[i].friendlyName;
          for (std::size_t at = 0; hex[2 * at] != '\0' && hex[2 * at + 1] != '\0' &&
                                   at + 1 < sizeof state->schemes[i].friendlyName;
               ++at) {
            unsigned byte = 0;
            std::sscanf(hex + 2 * at, "%2x", &byte);
            name[at] = static_cast<char>(byte);
          }
        }
      }
    } else if (std::strcmp(word, "modern-standby") == 0) {
      std::sscanf(line, "modern-standby %d", &state->modernStandby);
    } else if (std::strcmp(word, "battery") == 0) {
      ParseBattery(line + 7, state);
    } else if (std::strcmp(word, "active") == 0) {
      if (std::sscanf(line, "active %63s", guid) == 1) ParseGuid(guid, &state->active);
    } else if (std::strcmp(word, "fail") == 0 && state->failureCount < kMaxFailures) {
      char status[32];
      if (ParseCall(line + 4, &state->failures[state->failureCount], &status)) {
        state->failStatus[state->failureCount++] = std::strtoul(status, nullptr, 10);
      }
    } else if (std::strcmp(word, "reapply") == 0) {
      std::sscanf(line, "reapply %lu", &state->reapplyStatus);
    } else if (std::strcmp(word, "ctrl-c-at") == 0) {
      state->waitsForCtrlC = ParseCall(line + 9, &state->ctrlC, nullptr);
    } else if (std::strcmp(word, "switch-at") == 0) {
      state->switches = ParseCall(line + 9, &state->switchAt, &state->switchTo);
    }
  }
  return true;
}

// Writes the state file, unless it already reads so: a read that no line of it names changes
// nothing, and the library is then as quick as the tests allow (each write is a new file and a
// rename).
void Save(State& state) {
  std::string text;
  for (int i = 0; i < state.schemeCount; ++i) {
    const Scheme& s = state.schemes[i];
    text += "scheme ";
    PrintGuid(&text, s.id);
    Print(&text, " %s %lu %lu %lu %lu %lu %lu\n", s.name, s.values[0], s.values[1], s.values[2],
          s.values[3], s.values[4], s.values[5]);
    text += "sleep-after ";
    PrintGuid(&text, s.id);
    Print(&text, " %lu %lu\n", s.sleepAfter[0], s.sleepAfter[1]);
    if (s.friendlyName[0] != '\0') {
      text += "friendly-name ";
      PrintGuid(&text, s.id);
      text += ' ';
      for (const char* c = s.friendlyName; *c != '\0'; ++c) {
        Print(&text, "%02x", static_cast<unsigned char>(*c));
      }
      text += '\n';
    }
  }
  text += "active ";
  PrintGuid(&text, state.active);
  text += "\n";
  for (int i = 0; i < state.failureCount; ++i) {
    PrintCall(&text, "fail", state.failures[i], std::to_string(state.failStatus[i]).c_str());
  }
  Print(&text, "reapply %lu\n", state.reapplyStatus);
  if (state.waitsForCtrlC) PrintCall(&text, "ctrl-c-at", state.ctrlC, "");
  if (state.modernStandby != 0) Print(&text, "modern-standby %d\n", state.modernStandby);
  if (state.batteryPresent) {
    Print(&text, "battery %s %lu\n", state.onBattery ? "on-battery" : "on-mains",
          state.batteryPercent);
  }
  if (state.switches) PrintCall(&text, "switch-at", state.switchAt, state.switchTo);
  if (text == state.text) return;
  char path[MAX_PATH + 8];
  std::snprintf(path, sizeof path, "%s.new", Environment("BUTTONLID_SIM_STATE"));
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  if (MoveFileExA(path, Environment("BUTTONLID_SIM_STATE"), MOVEFILE_REPLACE_EXISTING)) {
    state.text = text;
  }
}

void AppendTo(const char* variable, const char* format, va_list arguments) {
  const char* path = Environment(variable);
  std::FILE* file = path != nullptr ? std::fopen(path, "a") : nullptr;
  if (file == nullptr) return;
  std::vfprintf(file, format, arguments);
  std::fputs("\n", file);
  std::fclose(file);
}

void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendTo("BUTTONLID_SIM_LOG", format, arguments);
  va_end(arguments);
}

// The line of a call answered, where BUTTONLID_SIM_CALLS asks for them; under the mutex.
void Count(const char* function) {
  const char* path = Environment("BUTTONLID_SIM_CALLS");
  std::FILE* file = path != nullptr ? std::fopen(path, "a") : nullptr;
  if (file == nullptr) return;
  std::fprintf(file, "%llu %lu %s\n", static_cast<unsigned long long>(GetTickCount64()),
               GetCurrentProcessId(), function);
  std::fclose(file);
}

// A line in the events file, written whole under the mutex, for a test or the launcher to wait for.
void Announce(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendTo("BUTTONLID_SIM_EVENTS", format, arguments);
  va_end(arguments);
}

Scheme* Named(State& state, const char* name) {
  for (int i = 0; i < state.schemeCount; ++i) {
    if (std::strcmp(state.schemes[i].name, name) == 0) return &state.schemes[i];
  }
  return nullptr;
}

// One line of an inbox file.
void ApplyChange(State& state, const char* line) {
  char verb[16];
  char name[32];
  int slot = 0;
  unsigned long value = 0;
  if (std::sscanf(line, "%15s %31s", verb, name) != 2) return;
  if (std::strcmp(verb, "battery") == 0) {
    ParseBattery(line + 7, &state);
    return;
  }
  Scheme* scheme = Named(state, name);
  if (scheme == nullptr) return;
  if (std::strcmp(verb, "active") == 0) {
    state.active = scheme->id;
  } else if (std::strcmp(verb, "value") == 0) {
    if (std::sscanf(line, "value %*s %d %lu", &slot, &value) == 2 && slot >= 0 && slot < 6) {
      scheme->values[slot] = value;
    }
  } else if (std::strcmp(verb, "delete") == 0) {
    const Scheme* const end = state.schemes + state.schemeCount;
    std::memmove(scheme, scheme + 1, static_cast<std::size_t>(end - scheme - 1) * sizeof *scheme);
    --state.schemeCount;
  }
}

// Applies the inbox's files in the order of their names, deletes them and announces each; true if
// there was any.
bool ApplyInbox(State& state) {
  const char* inbox = Environment("BUTTONLID_SIM_INBOX");
  if (inbox == nullptr) return false;
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((std::string(inbox) + "\\*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = std::string(inbox) + "\\" + name;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) continue;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) ApplyChange(state, line);
    std::fclose(file);
    DeleteFileA(path.c_str());
    Announce("applied %s", name.substr(0, name.size() - 4).c_str());
  }
  return !names.empty();
}

// What every call does first, under the mutex: the state as the file has it, with what the inbox
// holds applied and saved.
bool Begin(State* state) {
  if (!Load(state)) return false;
  if (ApplyInbox(*state)) Save(*state);
  return true;
}

// The Ctrl+C that an access waits for: the handler notes its own thread, whose end tells that the
// process's other handlers have had the event too.
HANDLE ctrlCArrived = nullptr;
HANDLE ctrlCThread = nullptr;

BOOL WINAPI NoteCtrlC(DWORD event) {
  if (event != CTRL_C_EVENT || ctrlCThread != nullptr) return FALSE;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &ctrlCThread,
                  SYNCHRONIZE, FALSE, 0);
  SetEvent(ctrlCArrived);
  return FALSE;  // the process's own handlers decide what becomes of it
}

// The handler added last is called first: the process's own handlers come after this one.
void WaitForCtrlC() {
  constexpr DWORD kWaitMs = 30000;
  ctrlCArrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(NoteCtrlC, TRUE);
  Announce("ctrl-c-at call begun");
  if (WaitForSingleObject(ctrlCArrived, kWaitMs) == WAIT_OBJECT_0 &&
      WaitForSingleObject(ctrlCThread, kWaitMs) == WAIT_OBJECT_0) {
    Announce("ctrl-c-at call went on after a Ctrl+C");
  } else {
    Announce("ctrl-c-at call had no Ctrl+C");
  }
  SetConsoleCtrlHandler(NoteCtrlC, FALSE);
}

Scheme* Find(State& state, const GUID* id) {
  for (int i = 0; id != nullptr && i < state.schemeCount; ++i) {
    if (SameGuid(state.schemes[i].id, *id)) return &state.schemes[i];
  }
  return nullptr;
}

const char* SchemeName(State& state, const GUID* id) {
  if (id == nullptr) return "null";
  const Scheme* scheme = Find(state, id);
  return scheme != nullptr ? scheme->name : "unknown";
}

const char* Root(HKEY rootKey) { return rootKey == nullptr ? "null" : "set"; }

// Whether `call` names this read or write, counted if it does; true for the one it means.
bool Meets(CallMatch& call, const char* function, const char* scheme, const char* setting,
           const DWORD* value) {
  if (std::strcmp(call.function, function) != 0 || std::strcmp(call.scheme, scheme) != 0 ||
      std::strcmp(call.setting, setting) != 0 ||
      (!call.anyValue && (value == nullptr || *value != call.value))) {
    return false;
  }
  return ++call.seen == call.nth || call.nth == 0;
}

// One read or write: `value` is read into, or holds the value to write.
DWORD Access(const char* function, bool dc, bool write, HKEY rootKey, const GUID* schemeId,
             const GUID* subgroup, const GUID* setting, DWORD* value) {
  const Serialized serialized;
  Count(function);
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  int index = -1;
  for (int i = 0; i < 3; ++i) {
    if (setting != nullptr && SameGuid(*setting, kSettings[i])) index = i;
  }
  // 3: the sleep timeout, in a subgroup of its own.
  const bool sleepAfter = setting != nullptr && SameGuid(*setting, kSleepAfter);
  if (sleepAfter) index = 3;
  const GUID& expectedSubgroup = sleepAfter ? kSleepSubgroup : kButtonSubgroup;
  Scheme* scheme = Find(state, schemeId);
  const bool valid = scheme != nullptr && index >= 0 && subgroup != nullptr &&
                     SameGuid(*subgroup, expectedSubgroup);
  DWORD* stored = !valid       ? nullptr
                  : sleepAfter ? &scheme->sleepAfter[dc ? 1 : 0]
                               : &scheme->values[2 * index + (dc ? 1 : 0)];
  // The call as the state file names it: "WriteDC balanced lid".
  const std::string name = std::string(function).substr(5, std::strlen(function) - 15);
  const char* schemeName = SchemeName(state, schemeId);
  const char* settingName = sleepAfter  ? "sleepafter"
                            : index < 0 ? "unknown"
                                        : kSettingNames[index];
  const DWORD* callsValue = write ? value : stored;
  if (state.waitsForCtrlC &&
      Meets(state.ctrlC, name.c_str(), schemeName, settingName, callsValue)) {
    WaitForCtrlC();
  }
  if (state.switches && Meets(state.switchAt, name.c_str(), schemeName, settingName, callsValue)) {
    if (const Scheme* to = Named(state, state.switchTo)) state.active = to->id;
  }
  DWORD status = ERROR_SUCCESS;
  for (int i = 0; i < state.failureCount; ++i) {
    if (Meets(state.failures[i], name.c_str(), schemeName, settingName, callsValue)) {
      status = state.failStatus[i];
    }
  }
  if (status == ERROR_SUCCESS && !valid) status = ERROR_INVALID_PARAMETER;
  if (status == ERROR_SUCCESS) {
    if (write) {
      *stored = *value;
    } else {
      *value = *stored;
    }
  }
  Log("%s root=%s scheme=%s setting=%s %s value=%lu status=%lu", function, Root(rootKey),
      schemeName, settingName, dc ? "DC" : "AC", write || status == ERROR_SUCCESS ? *value : 0ul,
      status);
  Save(state);
  return status;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(instance, path, MAX_PATH);
    mutex = CreateMutexW(nullptr, FALSE, L"buttonlid-simulated-powrprof");
    const Serialized serialized;
    Log("loaded %ls", path);
  }
  return TRUE;
}

DWORD WINAPI PowerGetActiveScheme(HKEY rootKey, GUID** activeScheme) {
  const Serialized serialized;
  Count("PowerGetActiveScheme");
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  // Handed out as the platform does: the caller frees it with LocalFree.
  GUID* copy = static_cast<GUID*>(LocalAlloc(LPTR, sizeof(GUID)));
  *copy = state.active;
  *activeScheme = copy;
  Log("PowerGetActiveScheme root=%s scheme=%s status=0", Root(rootKey),
      SchemeName(state, &state.active));
  return ERROR_SUCCESS;
}

DWORD WINAPI PowerSetActiveScheme(HKEY rootKey, const GUID* schemeId) {
  const Serialized serialized;
  Count("PowerSetActiveScheme");
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  DWORD status = state.reapplyStatus;
  if (status == ERROR_SUCCESS && Find(state, schemeId) == nullptr) status = ERROR_INVALID_PARAMETER;
  if (status == ERROR_SUCCESS) state.active = *schemeId;
  Log("PowerSetActiveScheme root=%s scheme=%s status=%lu", Root(rootKey),
      SchemeName(state, schemeId), status);
  Save(state);
  return status;
}

// A scheme's name, as UTF-16 text: its name in the state file, read as UTF-8.
DWORD WINAPI PowerReadFriendlyName(HKEY rootKey, const GUID* schemeId, const GUID* subgroup,
                                   const GUID* setting, UCHAR* buffer, DWORD* bufferSize) {
  const Serialized serialized;
  Count("PowerReadFriendlyName");
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  const Scheme* scheme = Find(state, schemeId);
  DWORD status = ERROR_SUCCESS;
  const char* bytes = scheme == nullptr                 ? ""
                      : scheme->friendlyName[0] != '\0' ? scheme->friendlyName
                                                        : scheme->name;
  wchar_t name[sizeof scheme->friendlyName];
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, name, sizeof scheme->friendlyName);
  const DWORD size = scheme == nullptr ? 0 : 2 * static_cast<DWORD>(units);
  if (scheme == nullptr || subgroup != nullptr || setting != nullptr || bufferSize == nullptr) {
    status = ERROR_INVALID_PARAMETER;
  } else if (buffer == nullptr || *bufferSize < size) {
    *bufferSize = size;
    status = ERROR_MORE_DATA;
  } else {
    for (DWORD i = 0; i < size / 2; ++i) {
      buffer[2 * i] = static_cast<UCHAR>(name[i] & 0xFF);
      buffer[2 * i + 1] = static_cast<UCHAR>(name[i] >> 8);
    }
    *bufferSize = size;
  }
  Log("PowerReadFriendlyName root=%s scheme=%s status=%lu", Root(rootKey),
      SchemeName(state, schemeId), status);
  return status;
}

// Lists the schemes, for ACCESS_SCHEME (16) only.
DWORD WINAPI PowerEnumerate(HKEY rootKey, const GUID* schemeId, const GUID* subgroup,
                            DWORD accessFlags, ULONG index, UCHAR* buffer, DWORD* bufferSize) {
  const Serialized serialized;
  Count("PowerEnumerate");
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  DWORD status = ERROR_SUCCESS;
  if (schemeId != nullptr || subgroup != nullptr || accessFlags != 16 || bufferSize == nullptr) {
    status = ERROR_INVALID_PARAMETER;
  } else if (index >= static_cast<ULONG>(state.schemeCount)) {
    status = ERROR_NO_MORE_ITEMS;
  } else if (buffer == nullptr || *bufferSize < sizeof(GUID)) {
    *bufferSize = sizeof(GUID);
    status = ERROR_MORE_DATA;
  } else {
    std::memcpy(buffer, &state.schemes[index].id, sizeof(GUID));
    *bufferSize = sizeof(GUID);
  }
  Log("PowerEnumerate root=%s index=%lu status=%lu", Root(rootKey), index, status);
  return status;
}

DWORD WINAPI PowerReadACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                                   const GUID* setting, DWORD* value) {
  return Access("PowerReadACValueIndex", false, false, rootKey, scheme, subgroup, setting, value);
}

DWORD WINAPI PowerReadDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                                   const GUID* setting, DWORD* value) {
  return Access("PowerReadDCValueIndex", true, false, rootKey, scheme, subgroup, setting, value);
}

DWORD WINAPI PowerWriteACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                                    const GUID* setting, DWORD value) {
  return Access("PowerWriteACValueIndex", false, true, rootKey, scheme, subgroup, setting, &value);
}

DWORD WINAPI PowerWriteDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                                    const GUID* setting, DWORD value) {
  return Access("PowerWriteDCValueIndex", true, true, rootKey, scheme, subgroup, setting, &value);
}

// The power capabilities (SystemPowerCapabilities, 4), with AoAc as the state file says, and the
// battery's state (SystemBatteryState, 5) as its battery line says; not logged, as calls of no
// scheme's.
LONG WINAPI CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG inputSize,
                                   PVOID output, ULONG outputSize) {
  const Serialized serialized;
  Count("CallNtPowerInformation");
  State state;
  if (!Begin(&state)) return ERROR_FILE_NOT_FOUND;
  constexpr LONG kInvalidParameter = static_cast<LONG>(0xC000000DL);  // STATUS_INVALID_PARAMETER
  if (input != nullptr || inputSize != 0 || output == nullptr) return kInvalidParameter;
  if (level == SystemBatteryState) {
    if (outputSize < sizeof(SYSTEM_BATTERY_STATE)) return kInvalidParameter;
    // A capacity that is no round number, so that a percent is the tool's to round down.
    constexpr DWORD kMaxCapacity = 47520;  // mWh
    SYSTEM_BATTERY_STATE battery = {};
    battery.AcOnLine = state.onBattery ? FALSE : TRUE;
    battery.BatteryPresent = state.batteryPresent ? TRUE : FALSE;
    battery.Charging = state.batteryPresent && !state.onBattery && state.batteryPercent < 100;
    battery.Discharging = state.onBattery;
    if (state.batteryPresent) {
      battery.MaxCapacity = kMaxCapacity;
      battery.RemainingCapacity = (state.batteryPercent * kMaxCapacity + 99) / 100;
    }
    std::memcpy(output, &battery, sizeof battery);
    return 0;
  }
  if (level != SystemPowerCapabilities || outputSize < sizeof(SYSTEM_POWER_CAPABILITIES)) {
    return kInvalidParameter;
  }
  SYSTEM_POWER_CAPABILITIES capabilities = {};
  capabilities.PowerButtonPresent = TRUE;
  capabilities.LidPresent = TRUE;
  capabilities.spare2[2] = state.modernStandby != 0 ? 1 : 0;  // AoAc
  std::memcpy(output, &capabilities, sizeof capabilities);
  return 0;
}

}  // extern "C"
