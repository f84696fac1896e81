// Security descriptors written as SDDL, read into the plain data that the rules judge: the
// owner and the DACL's entries, with the aliases and rights that the tests' descriptors use.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object_security.h"

inline std::wstring Sid(const std::wstring& text) {
  const std::map<std::wstring, std::wstring> aliases = {
      {L"SY", L"S-1-5-18"},   {L"BA", L"S-1-5-32-544"},     {L"BU", L"S-1-5-32-545"},
      {L"AU", L"S-1-5-11"},   {L"WD", L"S-1-1-0"},          {L"CO", L"S-1-3-0"},
      {L"AC", L"S-1-15-2-1"}, {L"TI", kTrustedInstallerSid}};
  const auto found = aliases.find(text);
  return found == aliases.end() ? text : found->second;
}

inline std::uint32_t Rights(const std::wstring& text) {
  if (text.rfind(L"0x", 0) == 0) return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
  const std::map<std::wstring, std::uint32_t> codes = {
      {L"FA", 0x1F01FF},   {L"FR", 0x120089},   {L"FW", 0x120116},   {L"FX", 0x1200A0},
      {L"GA", 0x10000000}, {L"GX", 0x20000000}, {L"GW", 0x40000000}, {L"GR", 0x80000000},
      {L"SD", 0x10000},    {L"WD", 0x40000},    {L"WO", 0x80000},    {L"RC", 0x20000}};
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) mask |= codes.at(text.substr(i, 2));
  return mask;
}

// The owner and DACL of a descriptor as SDDL writes it ("O:BAD:PAI(A;OICI;FA;;;SY)..."); the
// group and the SACL are not read.
inline ObjectSecurity Parse(const std::wstring& sddl) {
  ObjectSecurity security;
  const std::size_t owner = sddl.find(L"O:") + 2;
  security.owner = Sid(sddl.substr(owner, sddl.find_first_of(L"GD:", owner) - owner));
  const std::size_t dacl = sddl.find(L"D:");
  security.hasDacl = sddl.find(L"NO_ACCESS_CONTROL", dacl) == std::wstring::npos;
  for (std::size_t open = sddl.find(L'(', dacl); open != std::wstring::npos;
       open = sddl.find(L'(', open + 1)) {
    std::wstring fields[6];
    std::size_t at = open + 1;
    for (std::wstring& field : fields) {
      const std::size_t end = sddl.find_first_of(L";)", at);
      field = sddl.substr(at, end - at);
      at = end + 1;
    }
    security.entries.push_back({fields[0] == L"A", fields[1].find(L"IO") != std::wstring::npos,
                                Rights(fields[2]), Sid(fields[5])});
  }
  return security;
}
