// The platform's types, from the system headers.
#pragma once

#include <windows.h>
