// How urlcat names itself: to servers, and to the user who typed it wrong.
#ifndef URLCAT_TOOL_IDENTITY_H_
#define URLCAT_TOOL_IDENTITY_H_

#include <string>

namespace urlcat {

/// The User-Agent urlcat's requests send: "urlcat/VERSION".
std::string UserAgent();

/// How urlcat is used, in one line: the hint its report adds when an
/// option was typed where the address goes.
std::string Usage();

/// Which urlcat this is and what carries its requests, in one line:
/// "urlcat 0.1.0, with libcurl 7.88.1, OpenSSL 3.0.17, ... and ada 2.7.8."
/// Each library's version is the one it reports as it runs.
std::string Identity();

}  // namespace urlcat

#endif  // URLCAT_TOOL_IDENTITY_H_
