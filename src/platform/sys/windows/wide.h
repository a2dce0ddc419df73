// Text between urlcat's UTF-8 and the UTF-16 of Windows' wide calls.
#ifndef URLCAT_PLATFORM_SYS_WINDOWS_WIDE_H_
#define URLCAT_PLATFORM_SYS_WINDOWS_WIDE_H_

#include <string>
#include <string_view>

namespace System {

/// `utf8` as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);

/// `wide` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace System

#endif  // URLCAT_PLATFORM_SYS_WINDOWS_WIDE_H_
