// What run was asked to do, read from this process's command line as typed: its options and the
// command, whose part of the line is handed on byte for byte.
#pragma once

#include <cstdint>
#include <string>

// The longest reason that a holder's entry keeps.
constexpr std::size_t kMaxReasonChars = 127;
// The longest hold that --for takes: a year.
constexpr std::uint32_t kMaxForSeconds = 365u * 24 * 60 * 60;

struct RunOptions {
  bool quiet = false;
  bool display = false;
  std::wstring reason;           // --reason; empty if not given
  std::uint32_t forSeconds = 0;  // --for; 0 if not given
  bool forByPolicy = false;      // forSeconds is the cap of MaxHoldMinutes, not --for's
  std::uint32_t pid = 0;         // --pid; 0 if not given
};

struct RunLine {
  enum class Kind {
    kRequest,  // run `command` with `options`; or, with no command, hold for --for or --pid
    kHelp,     // print run's help
    kUsage,    // nothing to hold for: print run's usage, as an error
    kRefused,  // `refusal` says why
  };
  Kind kind = Kind::kUsage;
  RunOptions options;
  std::wstring command;  // the rest of the line after run's options, as typed
  std::wstring program;  // the command's first word, with its quotes taken away
  std::wstring refusal;
};

// `commandLine` is the whole line: the program's name, the word run, run's options, the command.
RunLine ParseRunLine(const wchar_t* commandLine);

// Seconds from a duration such as 90, 90s, 30m, 2h, 1h30m or 2d: days, hours, minutes and
// seconds in that order, each at most once, the unit in either case; a number alone is seconds.
// 0 for anything else, for zero, and for more than kMaxForSeconds.
std::uint32_t ParseDuration(const std::wstring& text);
