// Runs the front end on arbitrary arguments against the fake platform, with arbitrary values in the
// scheme and a failure at an arbitrary read or write. Whatever the input, no value that a settings
// code cannot carry (above 15) may ever be written into the scheme, and a run leaves neither the
// hold's lock taken nor, unless a write failed, its record.
//
// Input: byte 0 picks the failing read or write (0 for none), bytes 1 to 6 are the scheme's six
// values (255 stands for 0xFFFFFFFF), the rest are the arguments, separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "command_line.h"
#include "fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return -1;
  fake = FakePlatform{};
  fake.files = {L"C:\\Windows\\system32\\x.exe"};  // "run x" finds a program
  ButtonLidSettings = {};
  if (data[0] % 26 != 0) fake.failAccess[data[0] % 26] = 5;
  SchemeValues& scheme = fake.schemes["balanced"];
  for (std::size_t i = 0; i < 6; ++i) scheme[i] = data[1 + i] == 255 ? 0xFFFFFFFFu : data[1 + i];

  std::vector<std::wstring> arguments(1, L"buttonlid");
  for (std::size_t i = 7; i < size && arguments.size() < 8; ++i) {
    if (i == 7 || data[i] == '\n') arguments.emplace_back();
    if (data[i] != '\n') arguments.back() += static_cast<wchar_t>(data[i]);
  }
  std::vector<const wchar_t*> vector;
  for (const std::wstring& argument : arguments) vector.push_back(argument.c_str());
  vector.push_back(nullptr);

  RunCommand(static_cast<int>(arguments.size()), vector.data());

  for (const std::string& call : fake.calls) {
    if (call.rfind("Write", 0) == 0 && std::stoul(call.substr(call.rfind(' ') + 1)) > 15) {
      std::abort();
    }
  }
  if (fake.schemesHandedOut != 0) std::abort();
  if (fake.lockDepth != 0 || (fake.holdExists && fake.failAccess.empty())) std::abort();
  return 0;
}
