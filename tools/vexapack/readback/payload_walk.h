#pragma once
// Reading a packed launcher back the way the launcher does: the section
// locator, readConfigBlock, the language list, then every stream in payload
// order with its CRC-32 checked (descrambled when the password is known).
// Reads stay inside the source; damage is reported, never trusted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/build_plan.h"
#include "format/byte_source.h"
#include "format/config_block.h"
#include "format/pe_security.h"

namespace vexapack {

enum class StreamStatus { Ok, Damaged, Locked };

struct StreamReport {
    StreamId id;
    int64_t offset = 0;        // of the content
    int64_t size = 0;          // trailer included
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    StreamStatus status = StreamStatus::Ok;
    std::string storedName;    // a prerequisite's: the file name the launcher gives it
};

// The stream's content, without its CRC-32 trailer.
inline int64_t contentSize(const StreamReport& stream) {
    return stream.size >= vexa::kStreamTrailerSize ? stream.size - vexa::kStreamTrailerSize : 0;
}

// Receives the plain content of each checked stream (extraction).
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual void begin(const StreamReport& stream) = 0;
    virtual void write(const uint8_t* data, size_t length) = 0;
    virtual void end(const StreamReport& stream) = 0;
};

enum class PasswordCheck { NotLocked, NotGiven, Matches, Wrong };

struct PayloadReport {
    vexa::SectionSearch search = vexa::SectionSearch::NotFound;
    vexa::PayloadSection section;
    bool blockReadable = false;
    vexa::ConfigBlock block;
    int64_t fileSize = 0;
    vexa::CertificateTable certificateTable;   // appended by Authenticode signing, if any
    std::string languagePrompt, firstLanguage;
    std::vector<std::string> furtherLanguages;
    std::vector<StreamReport> streams;
    PasswordCheck password = PasswordCheck::NotLocked;
    std::vector<std::string> problems;   // damage found; empty when the payload is sound

    bool sound() const { return problems.empty(); }
};

PayloadReport walkPayload(vexa::ByteSource& source, const std::optional<std::string>& password,
                          StreamSink* sink = nullptr);

}  // namespace vexapack
