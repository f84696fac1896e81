// Starting run's command and waiting for the whole of its work.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"
#include "unique_any.h"

// The command's own exit code, once it has ended; or the platform's reason why it could not start.
using ChildOutcome = Result<std::uint32_t, std::uint32_t>;

// Why the command works outside the named job by which other buttonlid processes see that it
// still works once the run was ended.
enum class OutsideJob {
  kNo,         // it works in the job
  kNameTaken,  // something else had made an object under the job's name first
  kRefused,    // the system would not put it in the job (this process's own job forbids it)
};

// What the wait does once the command has started, and about once a second, whatever the command
// does meanwhile.
class WhileWaiting {
 public:
  // Once, when the command has started: whether it works in the named job, and the platform's
  // status where it was refused.
  virtual void Started(OutsideJob outside, std::uint32_t status) = 0;
  virtual void EverySecond() = 0;

 protected:
  ~WhileWaiting() = default;
};

// The platform's: lets go of the thread that makes a job.
void CloseJobMaker(void* thread);

// The job named `name` that the command starts in, made on a thread of its own from the moment
// this is made, so that its making, which some systems take their time over, goes on beside the
// join. An empty job counts for nothing (see IsWorking), so it may stand before the hold does.
class CommandJob {
 public:
  explicit CommandJob(const std::wstring& name);
  ~CommandJob();
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  const std::wstring& name() const { return name_; }

  struct Made;  // the platform's, once made
  // Waits until it is made.
  Made& Wait();

 private:
  std::wstring name_;
  Made* made_ = nullptr;
  // The thread that makes it, until it has been waited for.
  UniqueAny<void*, CloseJobMaker> maker_;
};

// Starts `program` with `commandLine` in this console, with this process's standard handles, a
// handle to its job and no other handle of it, in `job`, and waits until it and every process it
// started have ended. `commandLine` is the platform's to change while it starts the command.
ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, CommandJob& job,
                      WhileWaiting& meanwhile);
