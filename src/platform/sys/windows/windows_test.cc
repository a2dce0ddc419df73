// What only the Windows build has: the system's failures in Linux's words,
// and files read by every form of their path.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/base/system_error.h"
#include "platform/io/stream_reader.h"
#include "platform/request/web_request.h"
#include "temp_dir.h"

namespace System {
namespace {

TEST(WindowsTest, SystemFailuresReadAsOnLinux) {
  const struct {
    long code;
    const char* words;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "No such file or directory"},
      {ERROR_PATH_NOT_FOUND, "No such file or directory"},
      {ERROR_BAD_NETPATH, "No such file or directory"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_BROKEN_PIPE, "Broken pipe"},
      {ERROR_NO_DATA, "Broken pipe"},
      {ERROR_DISK_FULL, "No space left on device"},
      {ERROR_INVALID_HANDLE, "Bad file descriptor"},
      {WSAECONNREFUSED, "Connection refused"},
      {WSAETIMEDOUT, "Connection timed out"},
      {WSAECONNRESET, "Connection reset by peer"},
      {ERROR_GEN_FAILURE, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorText(ErrnoOf(c.code)), c.words);
  }
  EXPECT_EQ(ErrnoOf(0), 0);
}

std::string Fetch(const std::string& address) {
  auto request = Net::WebRequest::Create(address);
  auto response = request->GetResponse();
  IO::StreamReader reader(response->GetResponseStream(), Text::Encoding::UTF8);
  return std::string(reader.ReadToEnd().View());
}

std::string FailureOf(const std::string& address) {
  try {
    Fetch(address);
  } catch (const Net::WebException& failure) {
    return failure.Message();
  }
  return "no failure";
}

TEST(WindowsTest, FilesAreReadByEveryFormOfTheirPath) {
  const std::string dir = MakeTempDir("urlcat-test");  // "C:/users/..."
  std::ofstream(std::filesystem::u8path(dir + "/\xC3\xA9t\xC3\xA9.txt"))
      << "found";
  std::string backslashed = dir;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::string forms[] = {
      backslashed + "\\\xC3\xA9t\xC3\xA9.txt",
      dir + "/\xC3\xA9t\xC3\xA9.txt",
      "file:///" + dir + "/%C3%A9t%C3%A9.txt",
      ".\\\xC3\xA9t\xC3\xA9.txt",
  };
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(Fetch(form), "found");
  }
  EXPECT_EQ(
      FailureOf(dir + "/missing.txt"),
      "Could not open '" + dir + "/missing.txt': No such file or directory");
  EXPECT_EQ(FailureOf(backslashed),
            "Could not read '" + backslashed + "': Is a directory");
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace System
