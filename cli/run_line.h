// What run was asked to do, read from this process's command line as typed: its options and the
// command, whose part of the line is handed on byte for byte.
#pragma once

#include <string>

struct RunOptions {
  bool quiet = false;
  bool display = false;
};

struct RunLine {
  enum class Kind {
    kRequest,  // run `command` with `options`
    kHelp,     // print run's help
    kUsage,    // no command: print run's usage, as an error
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
