#include <windows.h>

#include "event_log.h"

namespace {

// The user that this process runs as, for the event's User column; nullptr where it cannot be had.
bool ThisUser(unsigned char (&buffer)[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE]) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  const BOOL got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  return got != FALSE;
}

}  // namespace

void WriteEvent(EventType type, std::uint16_t id, const std::wstring& text) {
  // Without a registered source the event is still written; Event Viewer then says that the
  // description's source is not registered, and shows the text.
  const HANDLE log = RegisterEventSourceW(nullptr, L"buttonlid");
  if (log == nullptr) return;
  alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  const PSID sid = ThisUser(user) ? reinterpret_cast<TOKEN_USER*>(user)->User.Sid : nullptr;
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(log, static_cast<WORD>(type), 0, id, sid, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}
