// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include "event_log.h"
#include "object_security.h"
#include "unique_any_win32.h"

void WriteEvent(EventType type, std::uint16_t id, const std::vector<std::wstring>& strings) {
  // Without a registered source, or without its message file (buttonlid-messages.dll), the
  // event is still written; Event Viewer then says that the description cannot be found, and
  // shows the strings.
  const UniqueEventSource log(RegisterEventSourceW(nullptr, L"buttonlid"));
  if (!log) return;
  // The user that this process runs as, for the event's User column; none if it cannot be had.
  UniqueLocal<PSID> sid;
  // What a failed conversion left behind is not the caller's to free.
  if (!ConvertStringSidToSidW(RunningUserSid().c_str(), sid.put())) sid.release();
  std::vector<const wchar_t*> inserted;
  for (const std::wstring& string : strings) inserted.push_back(string.c_str());
  ReportEventW(log.get(), static_cast<WORD>(type), 0, id, sid.get(),
               static_cast<WORD>(inserted.size()), 0, inserted.data(), nullptr);
}
