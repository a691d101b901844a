// A planted-program canary (copied as msiexec.exe beside the launcher): it
// leaves a ".ran" marker and exits.
#include "canary/canary_marker.h"

int main() {
    LeaveCanaryMarker(nullptr, ".ran");
    return 0;
}
