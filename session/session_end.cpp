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

EarlyEnd EarlyEndOf(std::uint32_t event) {
  return event == kCloseEvent ? EarlyEnd::kConsoleClosed : EarlyEnd::kSessionEnded;
}

WindowAnswer AnswerWindowMessage(std::uint32_t message, bool ending, std::uint32_t flags,
                                 Session session) {
  const bool closeApp = (flags & kCloseAppFlag) != 0;
  const bool othersLogoff = session == Session::kZero && (flags & kLogoffFlag) != 0;
  switch (message) {
    case kQueryEndSessionMessage:
      // A close-app request comes from an installer's Restart Manager, which wants the files this
      // process uses; the session goes on. Refused, the installer plans a restart instead.
      return {true, closeApp ? 0 : 1, false};
    case kEndSessionMessage:
      // Only a session that really ends takes the hold with it; a cancelled end changes nothing.
      return {true, 0, ending && !closeApp && !othersLogoff};
    case kCloseMessage:
      // taskkill without /f sends this: the window stays until run ends.
      return {true, 0, false};
    default:
      return {false, 0, false};
  }
}
