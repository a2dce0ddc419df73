#ifndef URLCAT_TOOL_EXIT_STATUS_H_
#define URLCAT_TOOL_EXIT_STATUS_H_

namespace urlcat {

/// The statuses main returns. Where only the low eight bits reach the
/// parent, -1 and -2 arrive as 255 and 254.
inline constexpr int kWritten = 0;         ///< the body was written
inline constexpr int kWrongUsage = -1;     ///< not exactly one argument
inline constexpr int kRequestFailed = -2;  ///< the request failed

}  // namespace urlcat

#endif  // URLCAT_TOOL_EXIT_STATUS_H_
