// Runs a command for `buttonlid run` with the buttons held, and puts the values back after it.
#pragma once

#include <cstdint>

struct ChildOutcome {
  bool started;
  std::uint32_t exitCode;       // the command's own, once it has ended
  std::uint32_t startError;     // the platform's reason when it could not start
  std::uint32_t putBackStatus;  // what `putBack` returned
};

// Starts `program` with `commandLine` in this console, waits for it to end however it ends, calling
// `meanwhile` about once a second, then calls `putBack` exactly once. Meanwhile Ctrl+C and
// Ctrl+Break reach the command and do not end this process; if the console is closed or the session
// ends, `putBack` runs before the system ends it. `commandLine` is the platform's to change while
// it starts the command.
ChildOutcome RunCommandLine(const wchar_t* program, wchar_t* commandLine,
                            std::uint32_t (*putBack)(), void (*meanwhile)());
