// One operation's turn at the record, in the manner of a lock file, and the rule of who holds:
// for the files of the hold alone.
#pragma once

#include <cstdint>
#include <vector>

#include "hold.h"

Failure<HoldError> Failed(HoldFailure failure, std::uint32_t status = 0);

bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b);

// The one rule of who holds: a run holds while it runs, or while the command that it started
// (or what that started) works on after the run itself was ended from outside.
bool IsHolding(const Holder& holder);

enum class ThisHolder { kKeep, kDrop };

bool NamesThisProcess(const HoldRecord& record);

enum class TaskDeletion { kAsRecorded, kWhateverStands };

// The record as it stands: none, a readable one, or one that cannot be read; `status` fails when it
// could not be loaded at all.
struct Loaded {
  HoldRecord record;
  bool exists = false;
  bool unreadable = false;
  // Of a later buttonlid's layout: unreadable, and never written over nor removed, as this build
  // cannot tell what it holds nor whether its runs still hold.
  bool newer = false;
  HoldStatus status;
  std::vector<unsigned char> bytes;  // as stored, for a record that cannot be read to be kept
};

// One turn at the record: the lock is taken, the record loaded and read, and whether it names
// this process found, all once; every write of the turn goes through it, and none writes over or
// removes a later buttonlid's record: its runs could not read what this version writes, nor find
// their own record again. Every verb's look is a turn: what only ended holders took
// and someone has set since is dropped from a record of this layout as it is loaded, and saved,
// or the record removed if it then holds nothing, before the operation reads it.
class RecordTurn {
 public:
  explicit RecordTurn(std::uint32_t waitMs = kLockWaitMs);

  // Why the lock or the record could not be had, or Ok().
  HoldStatus status() const { return loaded_.status; }
  bool exists() const { return loaded_.exists; }
  bool unreadable() const { return loaded_.unreadable; }
  // The record, as loaded, names this process as a holder.
  bool namesMe() const { return namesMe_; }
  // The record is a later buttonlid's: it is left as it is.
  bool newer() const { return loaded_.newer; }
  // The record as loaded, for the operation to change and save.
  HoldRecord& record() { return loaded_.record; }

  // Keeps in `record` the holders that still hold, and this process as asked; returns whether
  // any was dropped. Whether a holder of the loaded record holds is asked of the platform once in
  // a turn, as it is loaded, so that every answer of the turn is of one moment; one that the
  // operation brought in since is asked as it comes.
  bool DropHolders(HoldRecord& record, ThisHolder thisProcess) const;

  HoldStatus Save(const HoldRecord& record) const;

  // For a run over a record that cannot be read: its bytes are kept beside it, exactly, and the
  // record is removed, so that the turn goes on as over no record; nothing is written from it.
  // Where the bytes cannot be kept, or the record is a later buttonlid's, it stays as it is.
  HoldStatus SetUnreadableAside();

  // Removes the record, and the start-up task by its name with it, when the record says that one
  // may stand, or whatever it says, as recover does. A run marks its record so in the same write
  // that makes it, before it registers the task, so that no task can stand that the record does
  // not mention; a record that no task can stand for (an exe that others may change) goes without
  // a call of the Task Scheduler.
  HoldStatus Remove(const HoldRecord& record, TaskDeletion task) const;

 private:
  bool Holds(const Holder& holder) const;

  const HoldLock lock_;
  Loaded loaded_;
  bool namesMe_ = false;
  // Each holder of the record as loaded, other than this process, and whether it still holds.
  struct Judged {
    ProcessIdentity process;
    bool holds;
  };
  std::vector<Judged> judged_;
};
