#include "inherited_handles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uintptr_t kInvalid = ~std::uintptr_t{0};

// The list that the command is started with takes only real, inheritable handles, each once: the
// system refuses a list with a pseudo-handle, or with one that may not be inherited, and the
// command would not start.
TEST(HandlesToList, KeepsEachInheritableStandardHandleOnce) {
  const struct {
    const char* what;
    std::vector<StandardHandle> standard;
    std::vector<std::uintptr_t> listed;
  } cases[] = {
      {"three of their own", {{0x10, true}, {0x14, true}, {0x18, true}}, {0x10, 0x14, 0x18}},
      {"output and errors to one file", {{0x10, true}, {0x14, true}, {0x14, true}}, {0x10, 0x14}},
      {"one handle for all three", {{0x20, true}, {0x20, true}, {0x20, true}}, {0x20}},
      {"none", {{0, false}, {0, false}, {0, false}}, {}},
      {"invalid", {{kInvalid, false}, {0x14, true}, {kInvalid, false}}, {0x14}},
      {"invalid, told as inheritable", {{kInvalid, true}, {0, true}, {0x18, true}}, {0x18}},
      {"console pseudo-handles", {{0x3, true}, {0x7, true}, {0xB, true}}, {}},
      {"one that may not be inherited", {{0x10, false}, {0x14, true}, {0x18, true}}, {0x14, 0x18}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(HandlesToList(row.standard, 0, CommandStart::kInItsJob), row.listed) << row.what;
  }
}

// The handle that keeps the job's name alive goes to a command that runs from its first
// instruction; one started suspended may stay so for good if the run is ended before it lets it
// go, and must then hold no part of the hold.
TEST(HandlesToList, GivesTheJobsKeeperOnlyToACommandThatIsNotSuspended) {
  const std::vector<StandardHandle> standard = {{0x10, true}, {0x14, true}, {0x14, true}};
  const struct {
    const char* what;
    std::uintptr_t keeper;
    CommandStart start;
    std::vector<std::uintptr_t> listed;
  } cases[] = {
      {"started in its job", 0x40, CommandStart::kInItsJob, {0x10, 0x14, 0x40}},
      {"started suspended", 0x40, CommandStart::kSuspended, {0x10, 0x14}},
      {"no named job, in it", 0, CommandStart::kInItsJob, {0x10, 0x14}},
      {"no named job, suspended", 0, CommandStart::kSuspended, {0x10, 0x14}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(HandlesToList(standard, row.keeper, row.start), row.listed) << row.what;
  }
}

}  // namespace
