#include "command_line.h"

int wmain(int argumentCount, wchar_t** arguments) { return RunCommand(argumentCount, arguments); }
