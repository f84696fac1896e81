// What status tells, as the status verb gathers it in one piece under the hold's lock, and its
// words for people; its JSON for scripts is json/status_json.h. Both read nothing but the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions.h"
#include "button_lid_settings.h"
#include "hold.h"
#include "power_policy.h"
#include "power_supply.h"
#include "what.h"

struct SchemeReport {
  SchemeId id{};
  std::wstring name;  // empty if the platform gives none
};

struct HolderReport {
  std::uint32_t processId;
  std::uint64_t since;  // a file time
  std::uint64_t until;  // a file time; 0 when it holds until its work ends
  // Local time's offset from UTC at since and at until, in minutes; none where it is not known.
  std::optional<std::int32_t> sinceOffset;
  std::optional<std::int32_t> untilOffset;
  std::wstring command;
  bool commandCut;    // the record kept only the start of it
  std::wstring user;  // DOMAIN\name
  std::uint32_t session;
  std::wstring reason;  // empty when none was given
  bool display;
  std::uint32_t waitedFor;  // the process that it holds for; 0 when it holds for a command
  HolderLife life;          // its run still runs; its command still works
  bool outsideJob;          // its command works outside its job: it holds while its run runs
  What what;                // what it holds
  On on = On::kBoth;        // on which power source it holds the actions of it
  // The charge at or below which it lets go; 0: none. Let go at it, it holds nothing now.
  std::uint32_t batteryFloor = 0;
  bool letGo = false;
};

struct HeldSchemeReport {
  SchemeReport scheme;
  ActionValues comesBack;    // of the actions that it took
  HeldSlots taken;           // what it holds until the last holder of each leaves
  std::uint32_t sleepAfter;  // the battery's sleep timeout that comes back; 0 where not held
  bool sleepAfterAtNever;    // it reads never now, as the hold set it; not when set meanwhile
};

struct StatusReport {
  SchemeReport active;
  ActionValues actions{};
  HoldFound found = HoldFound::kNone;
  std::vector<HolderReport> holders;   // live or orphaned holds only
  std::vector<HeldSchemeReport> held;  // live or orphaned holds only
  bool startupTask = false;            // the start-up task stands, with a hold or without
  // The size of the bytes of a damaged record that a run kept, until recover removes them; none
  // where none are kept, or where they could not be read.
  std::optional<std::size_t> damagedBytes;
  bool modernStandby = false;  // a hold holds the battery's sleep timeout too
  // The power source and the charge; where they could not be read, the platform's status.
  Result<PowerSupply, std::uint32_t> power = PowerSupply{};
  SlotValues policies;
  // The battery's sleep timeout that a policy sets, on a machine with Modern Standby.
  std::optional<std::uint32_t> sleepAfterPolicy;
  RunPolicies runPolicies;  // buttonlid's own
};

// What status tells people: first whether anything is held and by how many runs, then the active
// scheme, the power source and the charge, the runs that hold, what comes back into each held
// scheme, the start-up task and the policies, each in 100 characters a line at most.
std::wstring StatusForPeople(const StatusReport& report);
