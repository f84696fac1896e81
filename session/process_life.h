// The life of a buttonlid process that writes: what may end it early, and what must be done before
// it ends. One per process, made before its first write and kept to the end of the verb.
#pragma once

#include "button_lid_settings.h"
#include "hold.h"

class ProcessLife {
 public:
  // From here on, Ctrl+C and Ctrl+Break do not end this process (run's command gets them as well),
  // and a close of the console, a logoff or a shutdown waits for the write phase in progress, lets
  // no other begin, and first leaves the hold if this process holds it.
  ProcessLife();
  ~ProcessLife();
  ProcessLife(const ProcessLife&) = delete;
  ProcessLife& operator=(const ProcessLife&) = delete;

  // Listens for the end of the session too, which a process that loads user32 hears of only
  // through a window of its own.
  void WatchSessionEnd();

  // Writes to the power schemes or to the hold that must not be cut short.
  class WritePhase {
   public:
    WritePhase();
    ~WritePhase();
    WritePhase(const WritePhase&) = delete;
    WritePhase& operator=(const WritePhase&) = delete;
  };

  // The hold, joined, followed and left in write phases.
  HoldOutcome Join(const std::wstring& command, ActionValues& before);
  SetMeanwhile Follow();
  // The one put-back: leaves the hold the first time, from whichever thread comes first; a later
  // call gives the first one's outcome.
  HoldOutcome Leave();

  // The console or the session ends now: called by the platform's handlers, with the write
  // phases locked for good, so that no write begins while the process ends.
  void EndNowLocked();

 private:
  HoldOutcome LeaveInPhase(std::uint32_t waitMs);

  HoldMember member_;
  bool left_ = false;
  HoldOutcome leaveOutcome_{};
};
