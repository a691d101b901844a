// Stand-ins until the previous-version check and the resume registration land
// (resume.cpp, previous_version.cpp replace them: delete this file then).
#include "launcher/phases.h"

namespace vexa {

void RemoveResumeValue(LaunchState&) {}
Next RemovePreviousVersion(LaunchState&) { return Next::Continue; }
void RestartAndResume(LaunchState&) {}

}  // namespace vexa
