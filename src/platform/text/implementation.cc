/*
 * Holds the kernel sets in order of preference and a process-wide pointer to the one in use. The
 * first call that finds the pointer null picks the first supported entry; the plain one accepts
 * any processor, so the search cannot come up empty.
 */
#include "platform/text/implementation.h"

#include "platform/text/ssse3.h"

namespace System::Text::detail {
namespace {

constexpr Implementation kImplementations[] = {
#if defined(__x86_64__)
    {"ssse3",
     [] {
       __builtin_cpu_init();
       return __builtin_cpu_supports("ssse3") != 0;
     },
     ssse3::CheckUtf8, ssse3::DecodeLoneBytes, ssse3::RepairUtf8,
     ssse3::EncodeUtf16},
#endif
    {"plain", [] { return true; }, nullptr, nullptr, nullptr, nullptr},
};

const Implementation* active = nullptr;

}  // namespace

std::span<const Implementation> Implementations() { return kImplementations; }

const Implementation& ActiveImplementation() {
  if (active == nullptr) {
    for (const Implementation& implementation : kImplementations) {
      if (implementation.supported()) {
        active = &implementation;
        break;
      }
    }
  }
  return *active;
}

// Keeps only the address, so the argument must outlive its use.
void SetActiveImplementation(const Implementation& implementation) {
  active = &implementation;
}

}  // namespace System::Text::detail
