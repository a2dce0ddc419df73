// The process's environment, as text in urlcat's UTF-8 whatever the system.
#ifndef URLCAT_PLATFORM_BASE_ENVIRONMENT_H_
#define URLCAT_PLATFORM_BASE_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace System {

/// The value of the environment variable `name`, or none when it is not
/// set. On Windows the environment is read as UTF-16 and its value given
/// as UTF-8, so that a path in any script arrives whole (the C library's
/// narrow copy holds only what the code page can say); its names ignore
/// case there.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_ENVIRONMENT_H_
