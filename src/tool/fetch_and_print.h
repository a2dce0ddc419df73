#ifndef URLCAT_TOOL_FETCH_AND_PRINT_H_
#define URLCAT_TOOL_FETCH_AND_PRINT_H_

#include <string>

namespace urlcat {

/// Fetches the resource at `address` and writes its body, decoded as UTF-8
/// text, to standard output in one write, with nothing added. Returns 0
/// when the body was written; -2 when the request failed, after writing the
/// failure's message and a line end to standard error (standard output is
/// then untouched). Any other failure (an address the request factory
/// rejects, an output failure, running out of memory) is thrown.
int FetchAndPrint(const std::string& address);

}  // namespace urlcat

#endif  // URLCAT_TOOL_FETCH_AND_PRINT_H_
