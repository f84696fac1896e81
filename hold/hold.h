// The hold that every `buttonlid run` on the machine shares. The buttons are held while at least
// one holder lives: the first run records what it is about to zero and then zeros it, later ones
// join, and the last one out puts back, into each scheme that the hold zeroed, the values that
// still read 0. A holder that ended without leaving is dropped by the next process that looks, and
// a hold with no live holder left is adopted by the next run or put back by recover.
#pragma once

#include <cstdint>
#include <string>

#include "button_lid_settings.h"
#include "hold_record.h"
#include "startup_task.h"

// One process's part in the hold.
struct HoldMember {
  bool left = true;         // it has left, or never got in
  bool followed = false;    // `lastFollowed` names a scheme
  SchemeId lastFollowed{};  // the active scheme when the hold last looked
  ActionValues held{};      // what comes back into it: not 0 where the hold zeroed the setting
  unsigned told = 0;        // the slots of it that were found set meanwhile, one bit each
  std::wstring command;     // what it holds the buttons for, as its entry in the record says
};

enum class HoldFailure {
  kNone,
  kLock,         // the machine-wide lock could not be had
  kLockNotOurs,  // the lock's name is taken by something that is not buttonlid's lock
  kRecordRead,   // the record could not be read
  kRecordWrite,  // the record could not be written or removed
  kUnreadable,   // the record is of another layout or damaged: nothing in it can be trusted
  kRead,         // the active scheme's values could not be read
  kTooLarge,     // a value above 15, which a settings code cannot carry
  kTooMany,      // more holders or schemes than the record keeps
  kZero,         // a 0 could not be written; what the hold wrote has been put back, if it was alone
  kPutBack,      // the values could not all be put back; the record stays for a later run
};

struct HoldOutcome {
  HoldFailure failure;
  std::uint32_t status;         // the platform's status of the step that failed
  std::uint32_t putBackStatus;  // after kZero: 0 if what was written has been put back
  bool lastOut;                 // after leaving, or kZero: no holder was left, the values went back
  bool created;     // after joining: this process made the record, or adopted one with no task
  TaskResult task;  // after one that `created`: the start-up task, once registered
};

// How long a put-back may wait for the lock: as long as a run may, and less when Windows ends the
// process about five seconds after the console closes or the session ends.
constexpr std::uint32_t kLockWaitMs = 10000;
constexpr std::uint32_t kEndingLockWaitMs = 3000;
// The follow step tries again a second later rather than hold the command's wait up.
constexpr std::uint32_t kFollowLockWaitMs = 1000;

// Owns the machine-wide lock for as long as it lives: for a verb that must read and write with no
// run joining or leaving meanwhile. A thread may take it again while it owns it.
class HoldLock {
 public:
  explicit HoldLock(std::uint32_t waitMs = kLockWaitMs);
  ~HoldLock();
  HoldLock(const HoldLock&) = delete;
  HoldLock& operator=(const HoldLock&) = delete;

  // kNone once it is owned.
  HoldOutcome outcome() const;

 private:
  bool notOurs_ = false;
  std::uint32_t status_;
};

// Makes this process a holder for `command`, holding the active scheme. `before` receives the
// values that the hold puts back into the active scheme at its end; after kRead, those read so
// far. Nothing is changed unless the outcome is kNone or kZero.
HoldOutcome JoinHold(HoldMember& member, const std::wstring& command, ActionValues& before);

// After a join that `created`: registers the start-up task that puts the actions back after a
// power loss, and notes it in the record; whoever removes the record deletes it. Out of the write
// phase, since the Task Scheduler may be slow to answer.
TaskResult RegisterTaskForHold();

// Settings that the hold zeroed and that someone set to something else meanwhile.
struct SetMeanwhile {
  unsigned slots;       // one bit each, slot 0 in bit 0; 0 when none
  ActionValues values;  // what they read now
};

// Holds the active scheme too if another has been made active since the last call; otherwise
// tells the settings of it that the hold zeroed and that have been set to something else since,
// each once. For the wait while the command runs; does nothing once this process has left.
SetMeanwhile FollowActiveScheme(HoldMember& member);

// Ends this process's part, waiting `waitMs` at most for the lock; the last holder puts back. Any
// later call does nothing.
HoldOutcome LeaveHold(HoldMember& member, std::uint32_t waitMs = kLockWaitMs);

enum class HoldFound {
  kNone,        // no hold is in force
  kLive,        // a live run holds the buttons
  kOrphaned,    // a hold whose runs ended without putting back
  kUnreadable,  // a record that cannot be read
};

// For the commands that do not hold: drops holders that have ended, and removes a record with no
// live holder that no longer holds anything. `seen`, if given, receives the record as it is then.
HoldFound LookAtHold(HoldRecord* seen = nullptr);

// What is in force, changing nothing: `seen` receives the record with its live holders only, and
// `failure` whether the lock could be had to read it.
HoldFound PeekAtHold(HoldRecord* seen, HoldOutcome* failure);

// What comes back into a held scheme when the hold ends: its recorded value where a setting still
// reads 0, and what it reads now elsewhere; the recorded values if it cannot be read.
ActionValues WhatComesBack(const HeldScheme& held);

// Puts back what runs that ended without putting back left, as the next run would, and removes
// the record; a hold with a live holder is left as it is. `byRecover`: for the recover verb, which
// also removes a record that cannot be read, writing nothing from it, and deletes the start-up
// task whenever no live hold stands. `found` tells which there was.
HoldOutcome RecoverHold(HoldFound* found, bool byRecover);
