#include "session_end.h"

ConsoleAnswer AnswerConsoleEvent(std::uint32_t event, CtrlC ctrlC, Session session) {
  switch (event) {
    case kCtrlCEvent:
    case kCtrlBreakEvent:
      return ctrlC == CtrlC::kThisProcess ? ConsoleAnswer::kInterrupt : ConsoleAnswer::kCarryOn;
    case kLogoffEvent:
      return session == Session::kZero ? ConsoleAnswer::kIgnore : ConsoleAnswer::kEndNow;
    case kCloseEvent:
    case kShutdownEvent:
      return ConsoleAnswer::kEndNow;
    default:
      return ConsoleAnswer::kNotOurs;
  }
}

WindowAnswer AnswerWindowMessage(std::uint32_t message, bool ending, std::uint32_t flags) {
  const bool closeApp = (flags & kCloseAppFlag) != 0;
  switch (message) {
    case kQueryEndSessionMessage:
      // A close-app request comes from an installer's Restart Manager, which wants the files this
      // process uses; the session goes on. Refused, the installer plans a restart instead.
      return {true, closeApp ? 0 : 1, false};
    case kEndSessionMessage:
      // Only a session that really ends takes the hold with it; a cancelled end changes nothing.
      return {true, 0, ending && !closeApp};
    case kCloseMessage:
      // taskkill without /f sends this: the window stays until run ends.
      return {true, 0, false};
    default:
      return {false, 0, false};
  }
}
