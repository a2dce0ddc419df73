// Windows has no counterpart that a process can apply to itself after
// start-up for what Linux's Landlock and seccomp give: a job object limits
// resources, not files or calls, and a restricted token or an AppContainer
// must be set when a process is created. Confinement does nothing here.
#include "platform/confinement/confinement.h"

namespace System {

LandlockRights RightsForAbi(int) { return {}; }

const std::vector<RefusedCall>& RefusedCalls() {
  static const std::vector<RefusedCall> none;
  return none;
}

void EnableConfinement() {}

struct PlacesAhead::Search {
  PlacesToRead found;
};

PlacesAhead::PlacesAhead(std::vector<std::string>, bool)
    : search_(std::make_unique<Search>()) {}

PlacesAhead::~PlacesAhead() = default;

const PlacesToRead& PlacesAhead::Get() { return search_->found; }

Confinement Confine(PlacesAhead&) { return {}; }

Confinement Confine(const std::vector<std::string>&) { return {}; }

Confinement ConfineNow(const std::vector<std::string>&,
                       const std::vector<std::string>&) {
  return {};
}

std::vector<FilterInstruction> SeccompProgram(uint32_t, bool) { return {}; }

}  // namespace System
