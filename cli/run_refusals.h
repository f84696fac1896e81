// What run refuses before it holds anything: a command that it cannot run as typed, a process
// that it cannot wait for, and what buttonlid's own policies do not allow. Each answers the
// refusal's words, or ok; run prints the refusal (PrintFailure) where it decides.
#pragma once

#include <cstdint>
#include <string>

#include "command_path.h"
#include "power_policy.h"
#include "process_wait.h"
#include "result.h"
#include "run_line.h"
#include "what.h"

// Why the command, found as `found` at `path`, cannot be run, with the line that would run it.
Result<void, std::wstring> RefuseCommand(CommandFound found, const RunLine& line,
                                         const std::wstring& path);

// The program that the command names, or why it cannot be run.
Result<std::wstring, std::wstring> FindProgram(const RunLine& line);

// The process that --pid names, open to wait for, or why it cannot be waited for.
Result<WaitedProcess, std::wstring> OpenWaitedProcess(std::uint32_t pid);

// Every run while a policy is set that cannot be read: what it asks is then not known.
Result<void, std::wstring> RefuseUnreadablePolicies(const RunPolicies& policies);

// The policy RequireReason: a run that does not say why is refused, and a --reason of blanks
// alone says nothing.
Result<void, std::wstring> RefuseWithoutReason(const RunOptions& options,
                                               const RunPolicies& policies);

// The policy AllowedWhat: a run that asks to hold more than it allows is refused, and every run
// while it cannot be read, since what it allows is then not known.
Result<void, std::wstring> RefuseWhatIsNotAllowed(What asked, const RunPolicies& policies);

// The policy MainsOnly: a run that asks to hold on battery alone would hold nothing that the
// policy lets it.
Result<void, std::wstring> RefuseBatteryUnderMainsOnly(On on, const RunPolicies& policies);

// The line as the policies leave it: MainsOnly holds every run on mains only; MinBatteryPercent
// raises a lower --battery-floor to it; MaxHoldMinutes gives
// a run with no --for its deadline and cuts a longer --for to it, keeping what --for asked for the
// words that tell the cut.
RunLine UnderPolicies(RunLine line, const RunPolicies& policies);
