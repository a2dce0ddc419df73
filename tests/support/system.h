// Which system the tests run on, for the few expectations that differ by
// design (how a path is written, whose IDN conversion runs).
#ifndef URLCAT_TESTS_SUPPORT_SYSTEM_H_
#define URLCAT_TESTS_SUPPORT_SYSTEM_H_

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#endif  // URLCAT_TESTS_SUPPORT_SYSTEM_H_
