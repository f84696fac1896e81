// The event log: the events, in order.
#include "event_log.h"
#include "fake_platform.h"

void WriteEvent(EventType type, std::uint16_t id, const std::wstring& text) {
  fake.events.push_back({type, id, text});
}
