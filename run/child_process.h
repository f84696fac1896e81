// Starting run's command and waiting for the whole of its work.
#pragma once

#include <cstdint>

struct ChildOutcome {
  bool started;
  std::uint32_t exitCode;    // the command's own, once it has ended
  std::uint32_t startError;  // the platform's reason when it could not start
};

// What the wait does about once a second, whatever the command does meanwhile.
class WhileWaiting {
 public:
  virtual void EverySecond() = 0;

 protected:
  ~WhileWaiting() = default;
};

// Starts `program` with `commandLine` in this console, with this process's standard handles, in
// a job named `jobName`, and waits until it and every process it started have ended.
// `commandLine` is the platform's to change while it starts the command.
ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, const wchar_t* jobName,
                      WhileWaiting& meanwhile);
