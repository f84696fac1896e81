// The least program that imports ole32, as buttonlid.exe does: what starting any such program
// costs, for scripts/measure.sh to time buttonlid's start against.
#include <objbase.h>

int wmain() {
  CoTaskMemFree(nullptr);
  return 0;
}
