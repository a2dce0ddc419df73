// How the running program names itself to the platform.
#ifndef URLCAT_PLATFORM_BASE_PROGRAM_IDENTITY_H_
#define URLCAT_PLATFORM_BASE_PROGRAM_IDENTITY_H_

#include <string>

namespace System {

/// What the platform says of the program wherever it must name it: in a
/// message ("NAME accepts"), in the User-Agent a request sends by default, in
/// the name of its memory files. Process start-up hands it over from the
/// program before anything else; until then the platform's words are neutral.
struct ProgramIdentity {
  /// The program's name, as a user types it.
  std::string name = "this program";
  /// Its version, for the User-Agent; none when empty.
  std::string version;
};

/// The identity handed over, or the neutral one.
const ProgramIdentity& Program();

/// Hands the program's identity to the platform.
void SetProgram(ProgramIdentity identity);

}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_PROGRAM_IDENTITY_H_
