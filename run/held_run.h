// A `buttonlid run`'s part in the hold, from its join to its one leave: the membership, the follow
// of the active scheme while the command runs, and the start-up task that stands for the record
// that it made. Only run has one; it lives inside the run's WriteGuard, which calls its leave
// first when the console or the session ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hold.h"
#include "startup_task.h"
#include "write_guard.h"

class HeldRun final : public EndHook {
 public:
  explicit HeldRun(WriteGuard& guard);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Joins the hold for what `details` say in a write phase. When the hold needs a start-up task,
  // registers it after the phase, since the Task Scheduler may be slow to answer.
  JoinResult Join(const HolderDetails& details);

  // The held actions set meanwhile, each once; nothing once this run is not in the hold.
  SlotValues Follow();

  // The one leave: the first call leaves, from whichever thread comes first; a later call gives
  // the first one's result. Nothing to leave gives Ok().
  LeaveResult Leave();

  // Its part in the hold: its entry in the record, and the schemes that it holds.
  const HoldMember& member() const { return member_; }

  // The start-up task, if this run registered one.
  const std::optional<TaskResult>& task() const { return task_; }

 private:
  void EndNow() override;
  LeaveResult LeaveOnce(std::uint32_t waitMs);

  enum class State { kOut, kIn, kLeft };

  WriteGuard& guard_;
  HoldMember member_;
  State state_ = State::kOut;
  LeaveResult left_;
  std::optional<TaskResult> task_;
};
