// What a policy (Group Policy, a management agent) sets for the six actions. Windows follows a
// policy's value rather than the scheme's, so that an action a policy sets is not held by writing
// the scheme.
#pragma once

#include "button_lid_settings.h"

struct PolicyValues {
  unsigned slots;       // the actions that a policy sets, one bit each, slot 0 in bit 0
  ActionValues values;  // what it sets them to
};

PolicyValues ReadPolicyValues();
