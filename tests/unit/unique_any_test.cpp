#include "unique_any.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// What was closed, in order.
std::vector<int> closed;
void Close(int* thing) { closed.push_back(*thing); }
using Owner = UniqueAny<int*, Close>;

// A thing is closed once, by its last owner, when that one lets go of it; never what it handed
// over, and never none: a handle closed twice may by then be another's.
TEST(UniqueAny, ClosesEachThingOnceWhenItsLastOwnerLetsGo) {
  int a = 1;
  int b = 2;
  int c = 3;
  closed.clear();
  {
    Owner first(&a);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), &a);
    Owner third(&b);
    third = std::move(second);
    EXPECT_EQ(closed, std::vector<int>{2});
    Owner& same = third;
    third = std::move(same);
    EXPECT_EQ(third.get(), &a);
    *third.put() = &c;
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    EXPECT_EQ(third.release(), &c);
    Owner last(&b);
    last.reset(&c);
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 2, 3}));
}

}  // namespace
