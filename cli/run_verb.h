// "buttonlid run": the command held for its whole life.
#pragma once

// Reads run's options and its command from this process's command line as typed. Returns the
// command's exit code, or -1 when run itself failed.
int RunVerb();
