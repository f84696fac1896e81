// status: what is held now and by whom, for people or, with --json, for scripts. Changes nothing.
#include <string_view>

#include "console.h"
#include "hold_report.h"
#include "report.h"
#include "status_report.h"
#include "verbs.h"

int Status(const Arguments& arguments) {
  const bool json = arguments.count == 1 && std::wstring_view(arguments.words[0]) == L"--json";
  if (arguments.count > 1 || (arguments.count == 1 && !json)) {
    PrintError(L"usage: buttonlid status [--json]\n");
    return -1;
  }
  const GatheredStatus gathered = GatherStatus();
  if (!gathered.read.ok()) return Fail(kReadTheActions, gathered.read.error(), L"");
  // Without the lock, what holds the actions is not known: "none" would not be true.
  if (!gathered.holdStatus.ok())
    return FailHold(gathered.holdStatus.error(), L"what holds them is not known");
  const std::wstring text = json ? StatusJson(gathered.report) : StatusForPeople(gathered.report);
  PrintOut(L"%ls", text.c_str());
  return 0;
}
