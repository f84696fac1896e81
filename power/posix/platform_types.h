// The platform's types that the settings store uses, declared for builds without Windows.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

struct HKEY__;
using HKEY = HKEY__*;
