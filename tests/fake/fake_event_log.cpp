// The event log: the events, in order.
#include "event_log.h"
#include "fake_platform.h"

void WriteEvent(EventType type, std::uint16_t id, const std::wstring& text) {
  // As the system's does, the log writes no event whose string is longer than it takes.
  if (text.size() > 31839) return;
  fake.events.push_back({type, id, text});
}
