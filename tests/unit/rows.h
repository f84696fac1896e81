// What every test and every row of a table leaves behind, checked at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "button_lid_settings.h"
#include "fake_platform.h"

// The hold's lock given back, every scheme identifier freed, no write phase left open.
inline void ExpectNothingLeft() {
  EXPECT_EQ(fake.lockDepth, 0) << "the lock of the hold was not given back";
  EXPECT_EQ(fake.schemesHandedOut, 0) << "a scheme identifier was not freed";
  EXPECT_EQ(fake.phaseDepth, 0) << "a write phase was left open";
}

// A test against the fake: the machine afresh, and the checks at its end.
class FakeTest : public testing::Test {
 protected:
  void SetUp() override {
    fake = FakePlatform{};
    ButtonLidSettings = {};
  }
  void TearDown() override { ExpectNothingLeft(); }
};

// One row of a table: the machine afresh, the row's name on every failure in it, and the checks
// at its end, so that a row that leaks is seen even when a later row would not.
class Row {
 public:
  explicit Row(const std::string& what) : trace_(__FILE__, __LINE__, what) {
    fake = FakePlatform{};
    ButtonLidSettings = {};
  }
  ~Row() { ExpectNothingLeft(); }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

 private:
  testing::ScopedTrace trace_;
};
