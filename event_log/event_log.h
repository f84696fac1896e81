// The trail that buttonlid leaves in the Application log, under the source "buttonlid": who took
// the buttons away, when and for what, and when and how they came back. One event for each thing
// that a verb changed, as plain text in one insertion string; writing one never fails a verb nor
// changes what it prints or returns. On Windows the event log (event_log_win32.cpp); the unit
// tests link a fake that keeps the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The platform's event types.
enum class EventType : std::uint16_t { kError = 1, kWarning = 2, kInformation = 4 };

// The event ids, as the README's table lists them.
constexpr std::uint16_t kEventHeld = 100;          // a run took the buttons away
constexpr std::uint16_t kEventPutBack = 101;       // the actions came back
constexpr std::uint16_t kEventLeft = 102;          // a run left while others hold
constexpr std::uint16_t kEventSleepHeld = 103;     // the battery's sleep timeout held at never
constexpr std::uint16_t kEventRecordGone = 104;    // recover removed a record it could not read
constexpr std::uint16_t kEventBlocked = 105;       // block took the buttons away
constexpr std::uint16_t kEventRestored = 106;      // restore wrote a settings code's values
constexpr std::uint16_t kEventForced = 107;        // recover --force ended an ended run's hold
constexpr std::uint16_t kEventSetMeanwhile = 200;  // a held action set meanwhile keeps its value
constexpr std::uint16_t kEventPolicy = 201;        // a policy overrides an action
constexpr std::uint16_t kEventOutsideJob = 202;    // a run's command works outside its job
constexpr std::uint16_t kEventFailed = 300;        // a failure, with the system's words

// Each id's type, in one place: the hundreds tell of what was done, the two hundreds warn, the
// three hundreds fail.
struct EventKind {
  std::uint16_t id;
  EventType type;
};
constexpr EventKind kEventKinds[] = {
    {kEventHeld, EventType::kInformation},     {kEventPutBack, EventType::kInformation},
    {kEventLeft, EventType::kInformation},     {kEventSleepHeld, EventType::kInformation},
    {kEventRecordGone, EventType::kWarning},   {kEventBlocked, EventType::kInformation},
    {kEventRestored, EventType::kInformation}, {kEventSetMeanwhile, EventType::kWarning},
    {kEventPolicy, EventType::kWarning},       {kEventOutsideJob, EventType::kWarning},
    {kEventFailed, EventType::kError},         {kEventForced, EventType::kWarning},
};

// The type of event `id`; an id that the table lacks is an error, so that it is seen.
constexpr EventType EventTypeOf(std::uint16_t id) {
  for (const EventKind& kind : kEventKinds) {
    if (kind.id == id) return kind.type;
  }
  return EventType::kError;
}

// The most characters that the event log takes in one insertion string.
constexpr std::size_t kMostEventChars = 31839;

void WriteEvent(EventType type, std::uint16_t id, const std::wstring& text);
