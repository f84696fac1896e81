// The life of a buttonlid process that writes: what may end it early, and the write phases that
// such an end must not cut short. Every verb that writes holds one guard from before its first
// write to its end.
#pragma once

// What ends a process early.
enum class EarlyEnd {
  kConsoleClosed,  // its console was closed
  kSessionEnded,   // a logoff or a shutdown
};

// What must be done first when the process ends early: run leaves its hold.
class EarlyEndHandler {
 public:
  // Called on the thread of the platform's handler, with the write phases locked for good.
  virtual void HandleEarlyEnd(EarlyEnd why) = 0;

 protected:
  ~EarlyEndHandler() = default;
};

class EarlyEndGuard {
 public:
  // From here on, Ctrl+C and Ctrl+Break do not end this process (run's command gets them as well),
  // and a close of the console waits for the write phase in progress, lets no other begin, and
  // first calls the handler, if one is set; so do a logoff and a shutdown, once WatchSessionEnd has
  // been called (run does: the other verbs end within a moment).
  EarlyEndGuard();
  ~EarlyEndGuard();
  EarlyEndGuard(const EarlyEndGuard&) = delete;
  EarlyEndGuard& operator=(const EarlyEndGuard&) = delete;

  // Listens for the end of the session too, which a process that loads user32 hears of only
  // through a window of its own. Until then, and until something loads user32, the console
  // handler hears of a logoff and a shutdown.
  void WatchSessionEnd();

  // From here on Ctrl+C and Ctrl+Break, which no command of this process gets, end what it waits
  // for: Interrupted() says so from then on.
  void InterruptOnCtrlC();
  bool Interrupted() const;

  // `handler` is called first when the process ends early; nullptr for none. Set in a write phase.
  void SetEarlyEndHandler(EarlyEndHandler* handler);

  // Writes to the power schemes or to the hold that must not be cut short.
  class UncutWrites {
   public:
    explicit UncutWrites(const EarlyEndGuard& guard);
    ~UncutWrites();
    UncutWrites(const UncutWrites&) = delete;
    UncutWrites& operator=(const UncutWrites&) = delete;
  };

  // The console or the session ends now: called by the platform's handlers, with the write
  // phases locked for good, so that no write begins while the process ends.
  void EndEarly(EarlyEnd why);

 private:
  EarlyEndHandler* handler_ = nullptr;
};
