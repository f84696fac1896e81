// What may end a buttonlid process early: the events of its console and the end of the session.
// Plain decisions keyed by the platform's own codes, so that they are tested where no session ends.
#pragma once

#include <cstdint>

#include "early_end_guard.h"

// The events that a console handler is called with.
constexpr std::uint32_t kCtrlCEvent = 0;
constexpr std::uint32_t kCtrlBreakEvent = 1;
constexpr std::uint32_t kCloseEvent = 2;
constexpr std::uint32_t kLogoffEvent = 5;
constexpr std::uint32_t kShutdownEvent = 6;

enum class ConsoleAnswer {
  kCarryOn,    // handled: this process goes on
  kInterrupt,  // handled: this process goes on, and what it waits for ends now
  kEndNow,     // the process ends once the handler returns: the writes end and the hold goes first
  kNotOurs,    // left to the next handler
  kIgnore,     // handled: the end of another user's session, which this process outlives
};

// Who answers Ctrl+C and Ctrl+Break.
enum class CtrlC {
  kTheCommand,   // run's command gets them as well; it decides, and its end brings the values back
  kThisProcess,  // nothing else gets them: they end what this process waits for
};

// The session that this process runs in. A process in session 0 (a scheduled task or a management
// agent running as SYSTEM) hears of every user's logoff while it has not loaded user32, and none of
// them is its own.
enum class Session { kOfAUser, kZero };

ConsoleAnswer AnswerConsoleEvent(std::uint32_t event, CtrlC ctrlC, Session session);

// The messages to a top-level window that tell of the session's end.
constexpr std::uint32_t kCloseMessage = 0x0010;            // WM_CLOSE
constexpr std::uint32_t kQueryEndSessionMessage = 0x0011;  // WM_QUERYENDSESSION
constexpr std::uint32_t kEndSessionMessage = 0x0016;       // WM_ENDSESSION
// The session-end flags of their lParam.
constexpr std::uint32_t kCloseAppFlag = 0x00000001;  // ENDSESSION_CLOSEAPP
constexpr std::uint32_t kLogoffFlag = 0x80000000;    // ENDSESSION_LOGOFF

struct WindowAnswer {
  bool handled;          // false: the default window procedure answers
  std::intptr_t result;  // what the window procedure returns
  bool endNow;           // the session ends: the hold goes first
};

// `ending` is the message's wParam, `flags` its lParam. In session 0, as with the console's
// events, a logoff is another user's: only a shutdown ends a SYSTEM run's hold.
WindowAnswer AnswerWindowMessage(std::uint32_t message, bool ending, std::uint32_t flags,
                                 Session session);

// What a console event that ends the process now (kEndNow) ends it for.
EarlyEnd EarlyEndOf(std::uint32_t event);
