#include "platform/class_state.h"

#include <vector>

namespace hush {

namespace {
// Filled during static initialisation, before main: a function-local list, so that it exists
// whichever registration runs first.
std::vector<ClassStateReset>& resets() {
  static std::vector<ClassStateReset> list;
  return list;
}
}  // namespace

ClassStateRegistration::ClassStateRegistration(ClassStateReset reset) { resets().push_back(reset); }

void resetClassState() {
  for (ClassStateReset reset : resets()) reset();
}

}  // namespace hush
