/*
 * Tables of console events and window messages fix which of them put back early, each row judged
 * by one call on plain values.
 */
#include "session_end.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionEnd, OnlyTheEndOfTheConsoleOrTheSessionPutsBackEarly) {
  const struct {
    ConsoleEvent event;
    bool putBack;
  } cases[] = {
      {ConsoleEvent::kCtrlC, false},   {ConsoleEvent::kCtrlBreak, false},
      {ConsoleEvent::kClose, true},    {ConsoleEvent::kLogoff, true},
      {ConsoleEvent::kShutdown, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PutsBackOn(c.event), c.putBack) << static_cast<int>(c.event);
  }
}

// What holds the put-back off is kCloseAppFlag, not a missing kLogoff: a shutdown comes with flags
// 0 and still puts back, while an installer's close does not, even with `ending` true. Neither
// query puts back, since the end may still be cancelled; its result is the answer to Windows, 1 to
// let the session end and 0 to refuse.
TEST(SessionEnd, TheWindowPutsBackOnlyWhenTheSessionReallyEnds) {
  constexpr std::uint32_t kLogoff = 0x80000000;
  const struct {
    const char* what;
    WindowMessage message;
    bool ending;
    std::uint32_t flags;
    WindowAnswer answer;
  } cases[] = {
      {"may the session end", WindowMessage::kQueryEndSession, false, kLogoff, {true, 1, false}},
      {"the session ends", WindowMessage::kEndSession, true, kLogoff, {true, 0, true}},
      {"shutdown", WindowMessage::kEndSession, true, 0, {true, 0, true}},
      {"the end was cancelled", WindowMessage::kEndSession, false, kLogoff, {true, 0, false}},
      {"may an installer close it",
       WindowMessage::kQueryEndSession,
       false,
       kCloseAppFlag,
       {true, 0, false}},
      {"an installer closes it", WindowMessage::kEndSession, true, kCloseAppFlag, {true, 0, false}},
      {"taskkill without /f", WindowMessage::kClose, false, 0, {true, 0, false}},
      {"anything else", WindowMessage::kOther, true, 0, {false, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowAnswer answer = AnswerWindowMessage(c.message, c.ending, c.flags);
    EXPECT_EQ(answer.handled, c.answer.handled);
    EXPECT_EQ(answer.result, c.answer.result);
    EXPECT_EQ(answer.putBack, c.answer.putBack);
  }
}

}  // namespace
