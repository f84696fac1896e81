// The event log: the events, in order, with their strings.
#include "event_log.h"
#include "fake_platform.h"

void WriteEvent(EventType type, std::uint16_t id, const std::vector<std::wstring>& strings) {
  // As the system's does, the log writes no event with a string longer than it takes.
  for (const std::wstring& string : strings) {
    if (string.size() > 31839) return;
  }
  fake.events.push_back({type, id, strings});
}
