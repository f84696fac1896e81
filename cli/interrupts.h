// Keeps interruptions from cutting a write short.
#pragma once

// From here on, Ctrl+C and Ctrl+Break do not end this process (run's command gets them as well),
// and closing the console waits for the write phase in progress and lets no other begin.
void HoldOffInterrupts();

// A phase of writes to the power schemes or to the hold that must not be cut short.
class WritePhase {
 public:
  WritePhase();
  ~WritePhase();
  WritePhase(const WritePhase&) = delete;
  WritePhase& operator=(const WritePhase&) = delete;
};
