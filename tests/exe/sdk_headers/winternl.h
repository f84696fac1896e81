// Stands in for winternl.h in the check of the exe's sources against the Windows SDK's layouts
// (tests/exe/check_sdk_layouts.py): what the SDK's winternl.h declares of it, written from
// Microsoft's documentation of NtQuerySystemInformation and UNICODE_STRING, where MinGW-w64's
// winternl.h names fields that the SDK keeps reserved. Only what those pages document is here: a
// source that needs more of the header fails the check until it is added from the documentation,
// never from either header.
#pragma once

#include <windows.h>

typedef LONG NTSTATUS;
typedef LONG KPRIORITY;

typedef struct _UNICODE_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;

typedef enum _SYSTEM_INFORMATION_CLASS {
  SystemBasicInformation = 0,
  SystemPerformanceInformation = 2,
  SystemTimeOfDayInformation = 3,
  SystemProcessInformation = 5,
  SystemProcessorPerformanceInformation = 8,
} SYSTEM_INFORMATION_CLASS;

// The create time, the user and kernel times and the rest that MinGW-w64 names are in Reserved1.
typedef struct _SYSTEM_PROCESS_INFORMATION {
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  BYTE Reserved1[48];
  UNICODE_STRING ImageName;
  KPRIORITY BasePriority;
  HANDLE UniqueProcessId;
  PVOID Reserved2;
  ULONG HandleCount;
  ULONG SessionId;
  PVOID Reserved3;
  SIZE_T PeakVirtualSize;
  SIZE_T VirtualSize;
  ULONG Reserved4;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  PVOID Reserved5;
  SIZE_T QuotaPagedPoolUsage;
  PVOID Reserved6;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
  SIZE_T PrivatePageCount;
  LARGE_INTEGER Reserved7[6];
} SYSTEM_PROCESS_INFORMATION, *PSYSTEM_PROCESS_INFORMATION;

#ifdef __cplusplus
extern "C" {
#endif

NTSTATUS NTAPI NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS SystemInformationClass,
                                        PVOID SystemInformation, ULONG SystemInformationLength,
                                        PULONG ReturnLength);

#ifdef __cplusplus
}
#endif

// The size that the documented layout makes on 64-bit Windows, and on 32-bit.
#ifdef __cplusplus
static_assert(sizeof(SYSTEM_PROCESS_INFORMATION) == (sizeof(void*) == 8 ? 0x100 : 0xB8),
              "SYSTEM_PROCESS_INFORMATION keeps its documented size");
#endif
