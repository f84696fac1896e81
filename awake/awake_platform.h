// The platform's ways of keeping the machine awake. On Windows a power request or the thread's
// execution state (awake_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstdint>
#include <utility>

// A power request that keeps the system, and the display if asked, from sleeping when idle, for
// as long as it lives; none where it could not be made.
class PowerRequest {
 public:
  PowerRequest() = default;
  // Takes over the platform's `request`.
  explicit PowerRequest(void* request) : request_(request) {}
  ~PowerRequest() { End(); }
  PowerRequest(PowerRequest&& other) noexcept : request_(std::exchange(other.request_, nullptr)) {}
  PowerRequest& operator=(PowerRequest&& other) noexcept {
    if (this != &other) {
      End();
      request_ = std::exchange(other.request_, nullptr);
    }
    return *this;
  }

  bool made() const { return request_ != nullptr; }

 private:
  // The platform's: ends the request, if there is one.
  void End();

  void* request_ = nullptr;
};

struct MadeRequest {
  PowerRequest request;  // none where it could not be made, and `status` says why
  std::uint32_t status;
};

MadeRequest MakePowerRequest(const wchar_t* reason, bool display);

// The same for the calling thread alone, through its execution state; false if it cannot (the
// platform gives no reason).
bool KeepThreadAwake(bool display);
void LetThreadSleep();
