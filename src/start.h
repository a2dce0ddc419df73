// Process start-up: what the entry point (main.cc) hands over to.
#ifndef URLCAT_START_H_
#define URLCAT_START_H_

#include <functional>
#include <string>
#include <vector>

/// Sets up the process, runs the program with the arguments that
/// `read_args` gives (UTF-8, without the program's name) and returns the
/// exit status: the program's, or 1 for a failure that nobody handled.
int Start(const std::function<std::vector<std::string>()>& read_args);

#endif  // URLCAT_START_H_
