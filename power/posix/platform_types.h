// The platform's types and the two system functions that the settings store uses, declared for
// builds without Windows. Whatever is linked in supplies the functions: the unit tests link a
// scripted fake.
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

HRESULT CLSIDFromString(const wchar_t* text, GUID* guid);
void* LocalFree(void* memory);
