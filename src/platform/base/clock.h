// Time as the platform's code sees it: what time it is, and how to let
// some pass. Code that waits and tries again takes a Clock from its
// caller, so that its tests can run the whole schedule without sleeping.
#ifndef URLCAT_PLATFORM_BASE_CLOCK_H_
#define URLCAT_PLATFORM_BASE_CLOCK_H_

#include <chrono>

namespace System {

/// A monotonic clock that can also wait.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  /// The time now; it never goes back.
  virtual TimePoint Now() = 0;

  /// Returns once `duration` has passed.
  virtual void Wait(std::chrono::milliseconds duration) = 0;

 protected:
  ~Clock() = default;
};

/// The system's steady clock, and a thread's sleep.
Clock& SystemClock();

}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_CLOCK_H_
