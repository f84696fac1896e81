// status --json: what status tells, for scripts.
#pragma once

#include <string>

#include "status_report.h"

// The report as one JSON object, on one line.
std::wstring StatusJson(const StatusReport& report);
