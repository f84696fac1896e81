// What a policy (Group Policy, a management agent) sets for the six actions. Windows follows a
// policy's value rather than the scheme's, so that an action a policy sets is not held by writing
// the scheme.
#pragma once

#include <string>

#include "actions.h"

// The actions that a policy sets, and to what.
SlotValues ReadPolicyValues();

// The name of a setting's key under the policies: its identifier without braces, in upper case.
inline std::wstring PolicyKeyName(const wchar_t* setting) {
  std::wstring name;
  for (const wchar_t* c = setting; *c != L'\0'; ++c) {
    if (*c == L'{' || *c == L'}') continue;
    name += *c >= L'a' && *c <= L'z' ? static_cast<wchar_t>(*c - L'a' + L'A') : *c;
  }
  return name;
}
