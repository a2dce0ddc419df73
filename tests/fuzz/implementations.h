// Runs a fuzzer's checks once with each decoder implementation that this
// processor can run: the plain one is always among them.
#ifndef URLCAT_TESTS_FUZZ_IMPLEMENTATIONS_H_
#define URLCAT_TESTS_FUZZ_IMPLEMENTATIONS_H_

#include "platform/text/implementation.h"

template <typename Check>
void ForEachImplementation(const Check& check) {
  using System::Text::detail::Implementation;
  const Implementation& active = System::Text::detail::ActiveImplementation();
  for (const Implementation& implementation :
       System::Text::detail::Implementations()) {
    if (!implementation.supported()) continue;
    System::Text::detail::SetActiveImplementation(implementation);
    check();
  }
  System::Text::detail::SetActiveImplementation(active);
}

#endif  // URLCAT_TESTS_FUZZ_IMPLEMENTATIONS_H_
