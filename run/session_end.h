// What ends run's hold before its command's work is done: the end of the session or of the
// console, and nothing else. Plain decisions, so that they are tested where no session ends.
#pragma once

#include <cstdint>

enum class ConsoleEvent { kCtrlC, kCtrlBreak, kClose, kLogoff, kShutdown };

// Ctrl+C and Ctrl+Break reach the command as well; it decides, and its end brings the values back.
// The others end this process once the handler returns, so the values go back first.
bool PutsBackOn(ConsoleEvent event);

enum class WindowMessage { kQueryEndSession, kEndSession, kClose, kOther };

// The session-end flags of the messages' lParam.
constexpr std::uint32_t kCloseAppFlag = 0x00000001;  // ENDSESSION_CLOSEAPP

struct WindowAnswer {
  bool handled;          // false: the default window procedure answers
  std::intptr_t result;  // what the window procedure returns
  bool putBack;
};

// `ending` is the message's wParam, `flags` its lParam.
WindowAnswer AnswerWindowMessage(WindowMessage message, bool ending, std::uint32_t flags);
