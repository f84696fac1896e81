// What the verbs say of the hold: the words for what it could not do, and the notices of a hold
// that a verb finds.
#pragma once

#include <string>
#include <vector>

#include "hold.h"

// "could not have the lock that runs share: another buttonlid held it ... (status 258)".
std::wstring HoldErrorText(const HoldError& error);

// HoldErrorText "; CONSEQUENCE", with what to do when another buttonlid held the lock too long: a
// failure's words, which standard error and the event log both get.
std::wstring HoldFailureText(const HoldError& error, const std::wstring& consequence);

// "buttonlid: " HoldFailureText. Returns -1.
int PrintHoldFailure(const HoldError& error, const std::wstring& consequence);

// Says, for show and restore, that what holds the actions is not known.
void NoticeHoldNotLooked(const HoldError& error, const wchar_t* soWhat);

// The notice of a record that cannot be read, for show.
void NoticeUnreadableRecord();
// A later buttonlid's record, in the words that every verb tells it in.
constexpr const wchar_t* kNewerRecordWords =
    L"a newer buttonlid made the record of the hold; this one leaves it as it is";

// What could be made out of a record that cannot be read, one line each, so that what it held can
// be put back by hand.
std::vector<std::wstring> WhatItHeld(const Salvaged& made);

// One line for each recorded value that Windows refused to take back.
void NoticeRefusedValues(const std::vector<RefusedValue>& refused);

// Why no start-up task stands for a hold that this run made: "not under Program Files", who else
// can change the exe or a folder above it, or the Task Scheduler's status; empty for one that
// stands.
std::wstring WhyNoStartupTask(const TaskResult& task);
