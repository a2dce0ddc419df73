// A fresh directory of the test's own under the system's temporary one.
#ifndef URLCAT_TESTS_SUPPORT_TEMP_DIR_H_
#define URLCAT_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <random>
#include <string>

/// Makes and returns a new, empty directory named after `prefix`, with
/// '/' between its parts on every system.
inline std::string MakeTempDir(const std::string& prefix) {
  std::random_device random;
  for (;;) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (prefix + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir)) return dir.generic_string();
  }
}

#endif  // URLCAT_TESTS_SUPPORT_TEMP_DIR_H_
