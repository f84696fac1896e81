// The trail that buttonlid leaves in the Application log, under the source "buttonlid": who took
// the buttons away, when and for what, and when and how they came back. One event for each thing
// that a verb changed, as insertion strings: its first line, which says what happened, then one
// string for each of its id's fields, so that a reader of the log can filter by field; writing one
// never fails a verb nor changes what it prints or returns. On Windows the event log
// (event_log_win32.cpp); the unit tests link a fake that keeps the events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
constexpr std::uint16_t kEventFloor = 108;         // let go at a battery floor, or taken again
constexpr std::uint16_t kEventSetMeanwhile = 200;  // a held action set meanwhile keeps its value
constexpr std::uint16_t kEventPolicy = 201;        // a policy overrides an action
constexpr std::uint16_t kEventOutsideJob = 202;    // a run's command works outside its job
constexpr std::uint16_t kEventRefused = 250;       // a run refused: nothing ran
constexpr std::uint16_t kEventFailed = 300;        // a failure, with the system's words

// The most fields that an event has after its first line.
constexpr std::size_t kMostEventFields = 10;

// Each id's type and fields, in one row. The hundreds tell of what was done (104 as a warning:
// what was removed was never read), the two hundreds warn (from 250, a run refused, which ran
// nothing), the three hundreds fail. An event's first string (%1) is its first line; its fields
// follow in the row's order (%2 on), each one string, empty where the event has none of it. The
// message table (res/buttonlid-messages.mc) shows each field as "name: %n" on a line of its own,
// in this order; a unit test holds the two alike.
struct EventKind {
  std::uint16_t id;
  EventType type;
  std::array<const wchar_t*, kMostEventFields> fields;  // the rest null
};
constexpr EventKind kEventKinds[] = {
    {kEventHeld,
     EventType::kInformation,
     {L"run", L"command", L"waits for", L"process", L"reason", L"holds", L"scheme", L"before",
      L"battery floor"}},
    {kEventPutBack,
     EventType::kInformation,
     {L"put back by", L"scheme", L"back", L"ended", L"exit code", L"reason", L"battery floor"}},
    {kEventLeft, EventType::kInformation, {L"run", L"ended", L"exit code", L"reason"}},
    {kEventSleepHeld, EventType::kInformation, {L"run", L"scheme", L"was"}},
    {kEventRecordGone, EventType::kWarning, {L"removed by", L"made out"}},
    {kEventBlocked, EventType::kInformation, {L"by", L"before", L"restore with"}},
    {kEventRestored, EventType::kInformation, {L"by", L"wrote"}},
    {kEventForced,
     EventType::kWarning,
     {L"forced by", L"run", L"command", L"waits for", L"process", L"reason", L"holds"}},
    {kEventFloor,
     EventType::kInformation,
     {L"run", L"power", L"battery floor", L"holds", L"scheme", L"back", L"before", L"still held"}},
    {kEventSetMeanwhile, EventType::kWarning, {L"run"}},
    {kEventPolicy, EventType::kWarning, {}},
    {kEventOutsideJob, EventType::kWarning, {L"run", L"why", L"if it is ended"}},
    {kEventRefused, EventType::kWarning, {L"by", L"refusal"}},
    {kEventFailed, EventType::kError, {L"by", L"ended", L"exit code", L"reason", L"failure"}},
};

// The row of event `id`, or null.
constexpr const EventKind* EventKindOf(std::uint16_t id) {
  for (const EventKind& kind : kEventKinds) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

// The type of event `id`; an id that the table lacks is an error, so that it is seen.
constexpr EventType EventTypeOf(std::uint16_t id) {
  const EventKind* kind = EventKindOf(id);
  return kind != nullptr ? kind->type : EventType::kError;
}

// How many strings event `id` has: its first line and its fields.
constexpr std::size_t EventStringCount(std::uint16_t id) {
  const EventKind* kind = EventKindOf(id);
  std::size_t count = 1;
  while (kind != nullptr && count <= kMostEventFields && kind->fields[count - 1] != nullptr) {
    ++count;
  }
  return count;
}

// The most characters that one event takes, all its strings together: the event log takes
// 31,839 in one string, and the whole event is kept to that.
constexpr std::size_t kMostEventChars = 31839;

// Writes event `id`, of type `type`, with `strings` in its id's order.
void WriteEvent(EventType type, std::uint16_t id, const std::vector<std::wstring>& strings);
