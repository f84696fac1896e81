// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include "event_log.h"
#include "object_security.h"

void WriteEvent(EventType type, std::uint16_t id, const std::wstring& text) {
  // Without a registered source the event is still written; Event Viewer then says that the
  // description's source is not registered, and shows the text.
  const HANDLE log = RegisterEventSourceW(nullptr, L"buttonlid");
  if (log == nullptr) return;
  // The user that this process runs as, for the event's User column; none if it cannot be had.
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(RunningUserSid().c_str(), &sid)) sid = nullptr;
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(log, static_cast<WORD>(type), 0, id, sid, 1, 0, strings, nullptr);
  LocalFree(sid);
  DeregisterEventSource(log);
}
