#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "early_end_guard.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "held_run.h"
#include "session_end.h"

namespace {

TEST(SessionEnd, OnlyTheEndOfTheConsoleOrTheSessionEndsTheHoldEarly) {
  // Keyed by the codes that the console handler is called with.
  using A = ConsoleAnswer;
  const struct {
    std::uint32_t event;
    ConsoleAnswer withCommand;
    ConsoleAnswer alone;       // no command gets Ctrl+C: it ends the wait
    ConsoleAnswer inSession0;  // as SYSTEM in session 0, with or without a command
  } cases[] = {
      {0, A::kCarryOn, A::kInterrupt, A::kCarryOn},  // Ctrl+C
      {1, A::kCarryOn, A::kInterrupt, A::kCarryOn},  // Ctrl+Break
      {2, A::kEndNow, A::kEndNow, A::kEndNow},       // the console closes
      {5, A::kEndNow, A::kEndNow, A::kIgnore},       // logoff: in session 0, another user's
      {6, A::kEndNow, A::kEndNow, A::kEndNow},       // shutdown
      {3, A::kNotOurs, A::kNotOurs, A::kNotOurs},   {4, A::kNotOurs, A::kNotOurs, A::kNotOurs},
      {7, A::kNotOurs, A::kNotOurs, A::kNotOurs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerConsoleEvent(c.event, CtrlC::kTheCommand, Session::kOfAUser), c.withCommand)
        << c.event;
    EXPECT_EQ(AnswerConsoleEvent(c.event, CtrlC::kThisProcess, Session::kOfAUser), c.alone)
        << c.event;
    EXPECT_EQ(AnswerConsoleEvent(c.event, CtrlC::kTheCommand, Session::kZero), c.inSession0)
        << c.event;
  }
}

TEST(SessionEnd, TheWindowEndsTheHoldOnlyWhenTheSessionReallyEnds) {
  constexpr std::uint32_t kLogoff = kLogoffFlag;
  // Keyed by the messages' codes: WM_QUERYENDSESSION, WM_ENDSESSION, WM_CLOSE. In session 0 (a
  // run as SYSTEM, which has loaded user32 and so gets no console event at a logoff or a
  // shutdown) a logoff is another user's, and only a shutdown ends the hold.
  const struct {
    const char* what;
    std::uint32_t message;
    bool ending;
    std::uint32_t flags;
    WindowAnswer ofAUser;
    WindowAnswer inSession0;
  } cases[] = {
      {"may the session end", 0x11, false, kLogoff, {true, 1, false}, {true, 1, false}},
      {"the session ends", 0x16, true, kLogoff, {true, 0, true}, {true, 0, false}},
      {"shutdown", 0x16, true, 0, {true, 0, true}, {true, 0, true}},
      // ENDSESSION_CRITICAL: forced, and no less a shutdown or a logoff for that.
      {"a forced shutdown", 0x16, true, 0x40000000, {true, 0, true}, {true, 0, true}},
      {"a forced logoff", 0x16, true, kLogoff | 0x40000000, {true, 0, true}, {true, 0, false}},
      {"may it shut down", 0x11, false, 0, {true, 1, false}, {true, 1, false}},
      {"the end was cancelled", 0x16, false, kLogoff, {true, 0, false}, {true, 0, false}},
      {"the shutdown was cancelled", 0x16, false, 0, {true, 0, false}, {true, 0, false}},
      {"may an installer close it", 0x11, false, kCloseAppFlag, {true, 0, false}, {true, 0, false}},
      {"an installer closes it", 0x16, true, kCloseAppFlag, {true, 0, false}, {true, 0, false}},
      {"taskkill without /f", 0x10, false, 0, {true, 0, false}, {true, 0, false}},
      {"anything else", 0x02, true, 0, {false, 0, false}, {false, 0, false}},
  };
  for (const auto& c : cases) {
    for (const Session session : {Session::kOfAUser, Session::kZero}) {
      SCOPED_TRACE(std::string(c.what) + (session == Session::kZero ? ", in session 0" : ""));
      const WindowAnswer& expected = session == Session::kZero ? c.inSession0 : c.ofAUser;
      const WindowAnswer answer = AnswerWindowMessage(c.message, c.ending, c.flags, session);
      EXPECT_EQ(answer.handled, expected.handled);
      EXPECT_EQ(answer.result, expected.result);
      EXPECT_EQ(answer.endNow, expected.endNow);
    }
  }
}

// What the run's end is told as: a close of its console, or the session's end.
TEST(SessionEnd, EachConsoleEventThatEndsTheProcessIsToldAsItself) {
  const struct {
    std::uint32_t event;
    EarlyEnd end;
  } cases[] = {
      {kCloseEvent, EarlyEnd::kConsoleClosed},
      {kLogoffEvent, EarlyEnd::kSessionEnded},
      {kShutdownEvent, EarlyEnd::kSessionEnded},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EarlyEndOf(c.event), c.end) << c.event;
  }
}

class Guard : public FakeTest {};

TEST_F(Guard, AnEndOfTheConsoleWhileTheCommandRunsPutsBackOnceAndStopsTheWrites) {
  EarlyEndGuard guard;
  ASSERT_EQ(fake.guard.listening, &guard) << "listening from the start, before the hold is joined";
  HeldRun held(guard);
  EXPECT_TRUE(held.Join({L"x"}).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));

  EndTheSession();
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
  EXPECT_EQ(fake.hold.lastLockWaitMs, kEndingLockWaitMs)
      << "Windows ends the process about 5 s after a close";
  EXPECT_EQ(fake.guard.phaseDepth, 1) << "no write may begin once the process is ending";

  fake.power.calls.clear();
  --fake.guard.phaseDepth;  // as if the end had not come, to see what the command's end does
  const LeaveResult left = held.Leave();
  EXPECT_TRUE(left.status.ok());
  EXPECT_TRUE(left.lastOut) << "the result of the put-back that the end of the console made";
  EXPECT_TRUE(held.Follow().slots.Empty()) << "nothing is followed once the run has left";
  EXPECT_TRUE(fake.power.calls.empty()) << "the values were put back once";
}

// A guard with no run in it, as block, restore and recover hold: an end waits for the write in
// progress and then lets none begin; nothing else is done.
TEST_F(Guard, AnEndOfTheConsoleWithoutARunOnlyStopsTheWrites) {
  const EarlyEndGuard guard;
  EndTheSession();
  EXPECT_TRUE(fake.power.calls.empty());
  EXPECT_EQ(fake.guard.phaseDepth, 1);
  --fake.guard.phaseDepth;
}

TEST_F(Guard, ARunThatNeverGotInHasNothingToLeave) {
  EarlyEndGuard guard;
  HeldRun held(guard);
  fake.hold.lockStatus = 258;
  EXPECT_FALSE(held.Join({L"x"}).status.ok());
  fake.hold.lockStatus = 0;
  EndTheSession();
  --fake.guard.phaseDepth;
  EXPECT_TRUE(held.Leave().status.ok());
  EXPECT_FALSE(held.Leave().lastOut);
  EXPECT_EQ(fake.hold.lastLockWaitMs, kLockWaitMs) << "the lock is not asked for again";
  EXPECT_EQ(Writes(), 0);
}

// A run's part that ends before the guard leaves nothing for a later end to call.
TEST_F(Guard, AnEndAfterTheRunsPartHasEndedCallsNothing) {
  EarlyEndGuard guard;
  auto held = std::make_unique<HeldRun>(guard);
  EXPECT_TRUE(held->Join({L"x"}).status.ok());
  EXPECT_TRUE(held->Leave().status.ok());
  held.reset();
  fake.power.calls.clear();
  EndTheSession();
  EXPECT_TRUE(fake.power.calls.empty());
  --fake.guard.phaseDepth;
}

TEST_F(Guard, ListensUntilItEnds) {
  {
    const EarlyEndGuard guard;
    EXPECT_EQ(fake.guard.listening, &guard);
  }
  EXPECT_EQ(fake.guard.listening, nullptr);
}

}  // namespace
