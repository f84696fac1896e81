// The hold that every `buttonlid run` on the machine shares, and what the other verbs may do with
// it. The words, here and everywhere else in the tool:
//
//   hold         the six actions kept at "do nothing" on behalf of runs; it is in force while its
//                record exists.
//   slot         one action on one power source (the lid on mains): one of the six. The hold
//                goes by slots: a slot is held while any holder that holds it holds, and comes
//                back when the last of them leaves, so that runs holding other slots (the mains
//                half, the battery half) overlap freely.
//   holder       a process that the record names (by process id and start time) as holding. It
//                holds while it runs, or while the job of the command that it started still has a
//                process in it: a run ended from outside holds on while its command works.
//   held scheme  a power scheme in which the hold zeroed settings; the record keeps, for each,
//                what comes back into it.
//   live         a hold with at least one holder that still runs.
//   orphaned     a hold whose holders all ended without leaving it (killed, or a power loss), and
//                whose commands ended too, and that still holds a setting at 0.
//   adopt        what a run does that joins an orphaned hold: it becomes its holder, and the hold
//                keeps what it recorded.
//   newer record a record that a later buttonlid made, of a layout above this build's: nothing
//                of this build writes over it or removes it, as its runs could not read what this
//                build writes; this build tells it and leaves it as it is.
//   turn         one operation's time at the record: the lock taken, the record loaded and read,
//                and whether it names this process found, once; every write of the operation
//                goes through it. Every verb's look at the hold is one.
//   set since    a setting that the hold zeroed and that reads other than 0: someone set it. A
//                live holder's keeps its value at the end ("set meanwhile"); an ended holder's is
//                held no more, and the next turn drops it from the record, which goes if it then
//                holds nothing.
//   put back     write, into each held scheme, the recorded value of each setting that still
//                reads 0; one set to something else meanwhile keeps its new value. The settings
//                are the six and, on a machine with Modern Standby, the battery's sleep timeout.
//   leave        a holder's end of its part: it drops its entry, and the last one out puts back;
//                how it ended is one LeaveOutcome, told in the same words wherever it happened.
//   let go       what a run does at its battery floor: its entry stays in the record, marked, and
//                holds nothing; what no other holder holds comes back as at a leave. Taking the
//                hold again clears the mark and zeros what it holds again, in the same entry, its
//                join time and deadline unchanged. A record whose holders have all let go holds
//                nothing of theirs: the hold stands for them, holding nothing, until they take it
//                again or end, and an ended one is dropped as any ended holder is.
//   salvage      what can be made out of a record that cannot be trusted (the holders' commands,
//                the recorded values), told before recover removes it; nothing is written from it.
//   force        what recover --force does to a holder whose run was ended from outside while its
//                command works on: the holder leaves the record and what only it held goes back,
//                as at a leave, while the command goes on; its end later finds nothing of it in
//                the record. A holder whose run still runs is never forced.
//
// The first run records what it is about to zero and then zeros it, later ones join, and the last
// one out puts back. A holder that ended without leaving is dropped by the next process that
// looks, and so is what only ended holders took and someone has set since; an orphaned hold is
// adopted by the next run or put back by recover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "hold_record.h"
#include "holder_job.h"
#include "result.h"
#include "startup_task.h"
#include "what.h"

// What a run holds for, as its entry in the record keeps it.
struct HolderDetails {
  std::wstring command;          // its command line; or what it waits for
  std::wstring reason{};         // why, as given; empty if not given
  bool display = false;          // it also keeps the display on
  std::uint32_t forSeconds = 0;  // how long it holds at the most from its join; 0: no deadline
  std::uint32_t waitedFor = 0;   // the process that it holds for, if it holds for one
  What what = What::All();       // what it holds
  On on = On::kBoth;             // on which power source it holds the actions of it
  // The charge at or below which it lets go, in percent; 0: none.
  std::uint32_t batteryFloor = 0;
};

// One process's part in the hold, from its join to its leave.
struct HoldMember {
  std::optional<SchemeId> followed;  // the active scheme when the hold last looked
  ActionValues held{};  // what comes back into it: not 0 where the hold zeroed the setting
  SlotSet told;         // the slots of it that were found set meanwhile
  Holder entry{};       // its entry in the record, as it was made when it joined
  // Every held scheme and what comes back into it, as the record said when this process last read
  // it: what it puts back itself, or writes again for the others, if the record goes while it
  // holds.
  std::vector<HeldScheme> schemes;
  // The other holders as the record named them when this process last read it: who is left to
  // put back if the record goes.
  std::vector<Holder> others;
  // What a follow into a scheme could not zero all of: taken again at the next follow into it.
  std::optional<SchemeId> retakeIn;
  HeldSlots retake;
};

enum class HoldFailure {
  kLock,            // the machine-wide lock could not be had
  kLockNotOurs,     // the lock's name is taken by something that is not buttonlid's lock
  kRecordRead,      // the record could not be read
  kRecordWrite,     // the record could not be written or removed
  kUnreadable,      // the record is of another layout or damaged: nothing in it can be trusted
  kNewerRecord,     // a later buttonlid made the record, which this one must not rewrite
  kRead,            // the active scheme's values could not be read
  kTooLarge,        // a value that a settings code cannot carry
  kTooManyHolders,  // more holders than the record keeps
  kTooManySchemes,  // more held schemes than the record keeps
  kZero,            // a 0 could not be written
  kPutBack,         // the values could not all be put back; the record stays for a later run
};

struct HoldError {
  HoldFailure failure;
  std::uint32_t status;  // the platform's status of the step that failed; 0 if it has none
};

// A recorded value that the platform refused to take back (ERROR_INVALID_PARAMETER): told once,
// and dropped from the record, so that no later put-back tries it again for ever.
struct RefusedValue {
  SchemeId scheme;
  int slot;  // kSleepAfterSlot for the battery's sleep timeout
  std::uint32_t value;
  std::uint32_t status;
};

constexpr int kSleepAfterSlot = -1;

// Ok, or what went wrong.
using HoldStatus = Result<void, HoldError>;
inline HoldStatus Ok() { return {}; }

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

  // Ok() once it is owned.
  HoldStatus status() const;

 private:
  const HoldStatus status_;
};

struct JoinResult {
  HoldStatus status;  // Ok(): this process holds the active scheme
  // What the hold puts back into the active scheme at its end.
  ActionValues before{};
  // This run made the record, or adopted an orphaned one: the start-up task is its to register,
  // as judged here, once, for the record's word on it and for the registration.
  std::optional<TaskResult> task;
  // After kZero: what putting back what was already written did.
  std::uint32_t putBackStatus = 0;  // 0: it is back
  bool alone = false;               // no other run held, so nothing stays held for this one
  // After kZero: what no other run held went back, and another holds the rest of what it took;
  // `shared`, the slots of it that another run holds too.
  bool partly = false;
  HeldSlots shared;
  bool adopted = false;  // it adopted an orphaned hold
  std::vector<RefusedValue> refused;
  // A record that could not be read, as found: its bytes were kept as the damaged record and it
  // was removed before this run joined. Told, never written from.
  std::optional<HoldRecord> setAside;
};

// Makes this process a holder for what `details` say, holding the active scheme. Nothing is
// changed unless it joins, or fails with kZero.
JoinResult JoinHold(HoldMember& member, const HolderDetails& details);

// Holds the active scheme too if another has been made active since the last call; otherwise
// returns the settings of it that the hold zeroed and that have been set to something else since,
// each once. For the wait while the command runs, once a second: it also notes who else holds,
// and brings what this process holds into a record made anew after the one it joined went. For a
// member let go at its floor, it keeps the record alone: ended holders go, and what only they
// held comes back; it takes no scheme.
SlotValues FollowActiveScheme(HoldMember& member);

struct LeaveResult {
  // Ok(): this process holds no more. kNewerRecord: the record it joined went, and a later
  // buttonlid made its own; nothing was written or put back.
  HoldStatus status;
  bool lastOut = false;  // no holder was left: the values went back
  // The record had gone (deleted by hand, by a script, by a policy): no other holder is known, and
  // this process put back what it remembers holding.
  bool recordGone = false;
  std::vector<RefusedValue> refused;
  // What came back into each held scheme that could be read, where this process put back; the
  // battery's sleep timeout too, where it was held.
  std::vector<HeldScheme> cameBack;
};

// Ends this process's part, waiting `waitMs` at most for the lock; the last holder puts back. To
// be called once for each join.
LeaveResult LeaveHold(const HoldMember& member, std::uint32_t waitMs = kLockWaitMs);

// Lets go at the battery floor, waiting `waitMs` at most for the lock: this process's entry stays,
// marked let go, and what no other holder holds comes back under the put-back rules, as at a
// leave; a record that had gone is written again only for other holders. Not begun (kNotBegun),
// nothing changed, and the entry does not say let go.
LeaveResult LetGoOfHold(HoldMember& member, std::uint32_t waitMs = kFollowLockWaitMs);

// Takes the hold again after LetGoOfHold, as a join does, in the same entry: its mark goes, and
// what it holds is zeroed again in the active scheme; its join time and deadline stay. Where it
// fails, the member is as it was, let go.
JoinResult TakeHoldAgain(HoldMember& member);

// Whether a holder holds now: it has not let go at its battery floor.
inline bool HoldsNow(const Holder& holder) { return (holder.flags & kHolderLetGo) == 0; }

// Every way that a leave can end, each told in words of its own.
enum class LeaveOutcome {
  kNotBegun,          // the lock or the record could not be had: nothing changed; to be tried again
  kOthersHold,        // another run still holds, and puts back when it ends
  kBackOthersHold,    // what no other run holds went back; another holds the rest, and puts it back
  kBack,              // the last one out: the values went back and the record went
  kBackRecordStays,   // the values went back, but the record could not be removed
  kGonePutBack,       // the record had gone: this process put back what it remembers holding
  kGoneWrittenAgain,  // the record had gone: it was written again for the runs that still hold
  kGoneNotWrittenAgain,  // the record had gone, and could not be written again for them
  kGonePutBackFailed,    // the record had gone, and what this process remembers did not all go back
  kUnreadable,           // the record can no longer be read: nothing was written from it
  kNewerRecord,          // a later buttonlid made the record, which this one may not change
  kFailed,               // the put-back or the write of the record failed: the record stays
};

// How the leave that gave `left` ended: the one place where a LeaveResult is read for it.
LeaveOutcome OutcomeOf(const LeaveResult& left);

// Notes in this process's entry that its command works outside its job, so that it holds while
// it runs and no longer: a run ended from outside cannot be told apart from its command. Ok()
// also when there is no record to note it in.
HoldStatus HoldWhileItRunsOnly(HoldMember& member);

enum class HoldFound {
  kNone,        // no hold is in force
  kLive,        // a live run holds the buttons
  kOrphaned,    // the runs that held ended without putting back
  kUnreadable,  // a record that cannot be read
  kNewer,       // a later buttonlid's record: left as it is
};

struct LookResult {
  HoldStatus status;  // the lock or the record could not be had: what is in force is not known
  HoldFound found = HoldFound::kNone;
  HoldRecord record{};  // the record: of a live hold with its live holders only
};

// What is in force, changing no setting. As every turn does, it drops from the record what only
// ended holders took and someone has set since, and it removes a record with no live holder that
// no longer holds anything: no record stands that it tells as none. `status` fails where that
// record could not be removed.
LookResult LookAtHold();

// The same, and holders that have ended are dropped from the record of a live hold too.
LookResult TidyHold();

// The name of the job that this run's command is to work in.
std::wstring ThisRunsJobName();

// Whether a holder's run still runs, and whether its command's job still works: while either
// does, it holds.
struct HolderLife {
  bool running;
  bool working;
};
HolderLife LifeOf(const Holder& holder);

// What comes back into a held scheme when the hold ends: its recorded value where a setting still
// reads 0, and what it reads now elsewhere; the recorded values if it cannot be read.
ActionValues WhatComesBack(const HeldScheme& held);
// The same for the battery's sleep timeout, where the hold holds it; 0 where it does not.
std::uint32_t SleepAfterComesBack(const HeldScheme& held);

struct RecoverResult {
  HoldStatus status;
  HoldFound found = HoldFound::kNone;  // what there was
  HoldRecord record{};                 // after kUnreadable, the record as it was found
  std::uint64_t lastJoined = 0;        // the latest join of the holders that it named
  std::vector<RefusedValue> refused;
  std::vector<HeldScheme> cameBack;  // as LeaveResult's
  bool damagedRemoved = false;       // the bytes of a damaged record that a run kept were removed
  // Of a live hold: the holders whose run was ended from outside and whose command works on. They
  // hold on after a plain recover; RecoverMode::kForce forced them, and `forced` says that the
  // record was written without them.
  std::vector<Holder> workingOn;
  bool forced = false;
  bool runsHold = false;  // a holder's run still runs and holds: it is never forced
  // Of a live hold: every holder left has let go at its battery floor, and holds nothing.
  bool allLetGo = false;
};

// For block: puts back what an orphaned hold holds, as the next run would, and removes its
// record; a live hold, a record that cannot be read, and a later buttonlid's, are left as they
// are.
RecoverResult PutBackOrphanedHold();

// The bytes of a damaged record that a run kept are a person's to read: recover by hand removes
// them, the start-up task keeps them.
enum class DamagedBytes { kRemove, kKeep };

// Whether recover forces the holders whose run was ended from outside while their command works on.
enum class RecoverMode { kPlain, kForce };

// For recover: the same, and it also removes a record that cannot be read, writing nothing from
// it, and deletes the start-up task whenever no live hold stands; a later buttonlid's record, and
// its task, are left as they are. With kForce, it also forces every holder whose run no longer
// runs.
RecoverResult RecoverHold(DamagedBytes damaged = DamagedBytes::kRemove,
                          RecoverMode mode = RecoverMode::kPlain);
