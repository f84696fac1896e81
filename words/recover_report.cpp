/*
 * Chooses the sentences that recover says beside a hold, and leaves printing them to the caller.
 * WorkingOnWords tells of one holder; BesideHoldersWords and AllLetGoWords are alternatives for
 * the closing line. The flags they take are believed as given and tell what recover has already
 * done, so they have to be settled before the words are asked for.
 */
#include "recover_report.h"

#include "console.h"
#include "report.h"

namespace {

// "the run of process 4242 (setup.exe /i x)": the run as the record names it.
std::wstring RunNamed(const Holder& holder) {
  const std::wstring command = FieldText(holder.command);
  std::wstring text = Format(L"the run of process %u", holder.process.processId);
  // A record without a command gives "the run of process 4242" with no empty parentheses. Where
  // the record's flag says that the command was cut, " ..." follows it, so that it is not taken
  // for the whole.
  if (!command.empty()) {
    text += L" (" + ShownSafely(command) +
            ((holder.flags & kHolderCommandCut) != 0 ? L" ..." : L"") + L")";
  }
  return text;
}

}  // namespace

std::wstring WorkingOnWords(const Holder& holder, RecoverMode mode) {
  if (mode == RecoverMode::kForce) {
    return L"forced: " + RunNamed(holder) +
           L" was ended, and its command works on without the hold";
  }
  return RunNamed(holder) +
         L" was ended, and its command still works: the hold lasts until it ends; buttonlid "
         L"recover --force puts back now what only it holds, and the command goes on";
}

std::wstring BesideHoldersWords(RecoverMode mode, bool runsHold, bool cameBack, bool forced) {
  if (mode == RecoverMode::kForce && runsHold) {
    // A run that still runs puts back itself: its user sees its hold, and it may be at work.
    if (cameBack) {
      return L"what only ended buttonlid runs held is back; a buttonlid run that still runs holds "
             L"the rest and puts it back when it ends; --force leaves it alone";
    }
    // A forced holder is a change even when no value came back, because the run that still runs
    // may hold the same actions. So "nothing was changed" is added only when no holder was forced.
    return std::wstring(
               L"a buttonlid run that still runs holds the actions and puts them back "
               L"when it ends; --force leaves it alone") +
           (forced ? L"" : L"; nothing was changed");
  }
  if (mode == RecoverMode::kForce) return L"the actions that an ended buttonlid run held are back";
  // Only a plain recover gets here, as both cases of --force have returned, so `forced` plays no
  // part from here on.
  if (runsHold) {
    return cameBack ? L"what only an ended buttonlid run held is back; a buttonlid run holds the "
                      L"rest and puts it back when it ends"
                    : L"a buttonlid run holds the actions and puts them back when it ends; "
                      L"nothing was changed";
  }
  // "The command above" points to a line from WorkingOnWords, so that line has to be printed
  // before this one.
  return cameBack ? L"what only an ended buttonlid run held is back; the rest stays held while "
                    L"the command above works"
                  : L"nothing was changed";
}

std::wstring AllLetGoWords(bool cameBack) {
  // The clause closes the sentence when something came back and opens it when nothing did, so
  // "nothing was changed" never stands beside values that are back.
  const std::wstring letGo =
      L"the buttonlid runs left have let go at their battery floor and hold nothing now";
  return cameBack ? L"what only an ended buttonlid run held is back; " + letGo
                  : letGo + L"; nothing was changed";
}
