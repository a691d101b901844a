#pragma once
// Extracting a stream of the payload into a file, with the progress window
// served as the copy goes.

#include <cstdint>

#include "format/payload_index.h"
#include "format/stream_copy.h"
#include "run/launch_state.h"

namespace vexa {

// Copies the stream at entry (trailer included in its size) from the self
// file into destination, descrambled with state.scrambleState when asked to.
CopyResult ExtractStream(LaunchState& state, FileHandle destination, StreamEntry entry, bool descramble);
// ExtractStream into file (open for writing at path), then closes it. A failed
// copy deletes the file and shows CRCError or SpaceError; Cancel deletes it
// silently. Both end the run with failureExitCode.
Next ExtractIntoFile(LaunchState& state, FileHandle file, const char* path, StreamEntry entry, bool descramble,
                     int failureExitCode);
void BuildCrcTable(LaunchState& state);
void FreeCrcTable(LaunchState& state);

}  // namespace vexa
