// A `buttonlid run`'s part in the hold, from its join to its one leave: the membership, the follow
// of the active scheme while the command runs, and the start-up task that stands for the record
// that it made. Only run has one; it lives inside the run's EarlyEndGuard, which calls its leave
// first when the console or the session ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "early_end_guard.h"
#include "hold.h"
#include "startup_task.h"

// Told of the leave that the end of the console or the session made, on the handler's thread,
// before the process ends: the main thread, blocked on the write phases, tells nothing more.
class EarlyLeave {
 public:
  virtual void Left(const LeaveResult& left, EarlyEnd why) = 0;

 protected:
  ~EarlyLeave() = default;
};

class HeldRun final : public EarlyEndHandler {
 public:
  explicit HeldRun(EarlyEndGuard& guard);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Joins the hold for what `details` say in a write phase, then watches for the end of the
  // session. When the hold needs a start-up task, registers it after the phase, since the Task
  // Scheduler may be slow to answer.
  JoinResult Join(const HolderDetails& details);

  // The held actions set meanwhile, each once; nothing once this run is not in the hold. Let go,
  // it keeps the record all the same, and holds nothing.
  SlotValues Follow();

  // Its command works outside its job: it holds while it runs only, as its entry then says.
  void HoldWhileItRunsOnly();

  // The one leave: the first call that gets past the lock and the record leaves, from whichever
  // thread comes first; a later call gives its result. One that could not have the lock or read
  // the record changes nothing, and the next call tries again. Nothing to leave gives Ok().
  LeaveResult Leave();

  // Lets go at the battery floor (LetGoOfHold): its entry stays in the record, holding nothing,
  // until TakeAgain or the leave. Waits for the lock as the follow step does; not begun, it stays
  // in and the next call tries again.
  LeaveResult LetGo();

  // Takes the hold again after LetGo, in the same entry (TakeHoldAgain), as a join does; for a
  // run that LetGoNow() says has let go.
  JoinResult TakeAgain();

  // `listener` hears of a leave made by an early end; nullptr for none.
  void TellEarlyLeaveTo(EarlyLeave* listener);

  // Its part in the hold: its entry in the record, and the schemes that it holds.
  const HoldMember& member() const { return member_; }

  // Whether this run holds: joined, and neither let go nor left.
  bool In() const { return state_ == State::kIn; }
  // Whether it has let go at its battery floor, and is in the record holding nothing.
  bool LetGoNow() const { return state_ == State::kLetGo; }
  // Whether the end of the console or the session made its leave.
  bool LeftEarly() const { return leftEarly_; }

  // The start-up task, if this run registered one.
  const std::optional<TaskResult>& task() const { return task_; }

 private:
  void HandleEarlyEnd(EarlyEnd why) override;
  LeaveResult LeaveOnce(std::uint32_t waitMs);

  // After a join or a take again: the end of the session watched for, and the start-up task.
  JoinResult Joined(JoinResult joined);

  enum class State { kOut, kIn, kLetGo, kLeft };

  EarlyEndGuard& guard_;
  HoldMember member_;
  State state_ = State::kOut;
  LeaveResult left_;
  std::optional<TaskResult> task_;
  EarlyLeave* earlyLeave_ = nullptr;
  bool leftEarly_ = false;
  bool watching_ = false;  // the end of the session is watched for
};
