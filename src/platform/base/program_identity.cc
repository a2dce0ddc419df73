#include "platform/base/program_identity.h"

#include <utility>

namespace System {
namespace {

ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

}  // namespace

const ProgramIdentity& Program() { return Identity(); }

void SetProgram(ProgramIdentity identity) { Identity() = std::move(identity); }

}  // namespace System
