// The words for what a run holds: the list that --what and the policy AllowedWhat take, and how
// the lines name the actions of it.
#pragma once

#include <string>

#include "result.h"
#include "what.h"

// Why a text is not a list of what a run holds.
enum class WhatListError {
  kNotAWord,  // a part between commas is none of kWhatWords
  kTwice,     // a word comes more than once
};

// One or more of kWhatWords joined by commas, each once, in the case written there, such as
// lid,idle.
Result<What, WhatListError> ParseWhatList(const std::wstring& text);

// "lid, idle": the words of what `what` holds, in kWhatWords' order.
std::wstring WhatList(What what);

// How a line names the three actions together: "the buttons and the lid" on standard error, "the
// power button, the lid and the sleep button" in an event. Fewer than three are named alike in
// both, in the order of the six: "the power button and the sleep button".
enum class Naming { kShort, kFull };

// The actions of `what` by name; empty when it holds none of them.
std::wstring ActionsNamed(What what, Naming naming);

// "the lid does nothing and the machine is kept awake until the command ends", `until` being as
// run's first line says it. Holding all three actions, it says what run has always said; holding
// idle alone, "the machine is kept awake until the command ends".
std::wstring HeldWords(What what, const std::wstring& until, Naming naming);

// "the lid is back", "the buttons and the lid are back"; where none of the actions came back,
// "the machine may sleep when idle again".
std::wstring BackWords(What came, Naming naming);

// Whether `what` holds one action alone, which the lines call "it" rather than "they".
bool OneAction(What what);
