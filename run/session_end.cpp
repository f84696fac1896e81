#include "session_end.h"

bool PutsBackOn(ConsoleEvent event) {
  return event != ConsoleEvent::kCtrlC && event != ConsoleEvent::kCtrlBreak;
}

WindowAnswer AnswerWindowMessage(WindowMessage message, bool ending, std::uint32_t flags) {
  const bool closeApp = (flags & kCloseAppFlag) != 0;
  switch (message) {
    case WindowMessage::kQueryEndSession:
      // A close-app request comes from an installer's Restart Manager, which wants the files this
      // process uses; the session goes on. Refused, the installer plans a restart instead.
      return {true, closeApp ? 0 : 1, false};
    case WindowMessage::kEndSession:
      // Only a session that really ends takes the hold with it; a cancelled end changes nothing.
      return {true, 0, ending && !closeApp};
    case WindowMessage::kClose:
      // taskkill without /f sends this: the window stays until run ends.
      return {true, 0, false};
    case WindowMessage::kOther:
      break;
  }
  return {false, 0, false};
}
