// The verbs. Each reads what it was given, does its work and reports, and returns the exit code.
#pragma once

#include <string>

// The words after the verb, as the platform's start-up split them: for block, run and recover as
// typed; for the others, those that the front end found they take (command_line.cpp).
struct Arguments {
  int count;
  const wchar_t* const* words;
};

// block, restore and show: the verbs of the settings code (code_verbs.cpp).
int Block(const Arguments& arguments);
int Restore(const Arguments& arguments);
int Show(const Arguments& arguments);

// recover (recover_verb.cpp) and status (status_verb.cpp).
int Recover(const Arguments& arguments);
int Status(const Arguments& arguments);

// run takes the command line as typed, whole: its command's part is handed on byte for byte
// (run_verb.cpp).
int Run(const wchar_t* commandLine);

// What `run /?` and `help run` print (run_verb.cpp).
std::wstring RunUsage();
