#include <gtest/gtest.h>

#include "fake_platform.h"
#include "process_life.h"
#include "rows.h"
#include "session_end.h"

namespace {

TEST(SessionEnd, OnlyTheEndOfTheConsoleOrTheSessionEndsTheHoldEarly) {
  // Keyed by the codes that the console handler is called with.
  const struct {
    std::uint32_t event;
    ConsoleAnswer answer;
  } cases[] = {
      {0, ConsoleAnswer::kCarryOn},  // Ctrl+C
      {1, ConsoleAnswer::kCarryOn},  // Ctrl+Break
      {2, ConsoleAnswer::kEndNow},   // the console closes
      {5, ConsoleAnswer::kEndNow},   // logoff
      {6, ConsoleAnswer::kEndNow},   // shutdown
      {3, ConsoleAnswer::kNotOurs}, {4, ConsoleAnswer::kNotOurs}, {7, ConsoleAnswer::kNotOurs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerConsoleEvent(c.event), c.answer) << c.event;
  }
}

TEST(SessionEnd, TheWindowEndsTheHoldOnlyWhenTheSessionReallyEnds) {
  constexpr std::uint32_t kLogoff = 0x80000000;
  // Keyed by the messages' codes: WM_QUERYENDSESSION, WM_ENDSESSION, WM_CLOSE.
  const struct {
    const char* what;
    std::uint32_t message;
    bool ending;
    std::uint32_t flags;
    WindowAnswer answer;
  } cases[] = {
      {"may the session end", 0x11, false, kLogoff, {true, 1, false}},
      {"the session ends", 0x16, true, kLogoff, {true, 0, true}},
      {"shutdown", 0x16, true, 0, {true, 0, true}},
      {"the end was cancelled", 0x16, false, kLogoff, {true, 0, false}},
      {"may an installer close it", 0x11, false, kCloseAppFlag, {true, 0, false}},
      {"an installer closes it", 0x16, true, kCloseAppFlag, {true, 0, false}},
      {"taskkill without /f", 0x10, false, 0, {true, 0, false}},
      {"anything else", 0x02, true, 0, {false, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowAnswer answer = AnswerWindowMessage(c.message, c.ending, c.flags);
    EXPECT_EQ(answer.handled, c.answer.handled);
    EXPECT_EQ(answer.result, c.answer.result);
    EXPECT_EQ(answer.endNow, c.answer.endNow);
  }
}

class Life : public FakeTest {};

TEST_F(Life, AnEndOfTheConsoleWhileTheCommandRunsPutsBackOnceAndStopsTheWrites) {
  ProcessLife life;
  ASSERT_EQ(fake.listening, &life) << "listening from the start, before the hold is joined";
  ActionValues before{};
  EXPECT_EQ(life.Join(L"x", before).failure, HoldFailure::kNone);
  EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{0, 0, 0, 0, 0, 0}));

  EndTheSession();
  EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.holdExists);
  EXPECT_EQ(fake.phaseDepth, 1) << "no write may begin once the process is ending";

  fake.calls.clear();
  --fake.phaseDepth;  // as if the end had not come, to see what the command's end does
  const HoldOutcome left = life.Leave();
  EXPECT_EQ(left.failure, HoldFailure::kNone);
  EXPECT_TRUE(left.lastOut) << "the outcome of the put-back that the end of the console made";
  EXPECT_TRUE(fake.calls.empty()) << "the values were put back once";
}

TEST_F(Life, ListensUntilItEnds) {
  {
    const ProcessLife life;
    EXPECT_EQ(fake.listening, &life);
  }
  EXPECT_EQ(fake.listening, nullptr);
}

}  // namespace
