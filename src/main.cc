// The entry point on Linux: the arguments as the kernel hands them over.
#include "start.h"

int main(int argc, char** argv) {
  return Start([&] {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  });
}
