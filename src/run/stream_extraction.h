#pragma once
// Extracting a stream of the payload into a file, with the progress window
// served as the copy goes.

#include <cstdint>

#include "format/payload_index.h"
#include "format/sha256.h"
#include "format/stream_copy.h"
#include "os/files.h"
#include "os/processes.h"
#include "os/user_interface.h"
#include "run/payload_streams.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

// What a copy out of the payload uses: the streams, the destination's
// files, the clock that paces the window, and the boxes of a failed copy.
struct Extractor {
    PayloadStreams& streams;
    Files& files;
    Processes& processes;
    ProgressWindow& progress;
    Messages& messages;
};

// Copies the stream at entry (trailer included in its size) from the self
// file into destination, descrambled with streams.scrambleState when asked to;
// every byte written is also fed to written when one is given.
CopyResult extractStream(Extractor& extractor, FileHandle destination, const StreamEntry& entry, bool descramble,
                         Sha256* written = nullptr);
// extractStream into file (open for writing at path), then closes it. A failed
// copy deletes the file and shows CRCError or SpaceError; Cancel deletes it
// silently. Both end the run with failureExitCode.
Next extractIntoFile(Extractor& extractor, OwnedFile& file, const char* path, const StreamEntry& entry, bool descramble,
                     int failureExitCode, Sha256* written = nullptr);

}  // namespace vexa
