#pragma once
// `vexapack inspect --json`: one JSON object on standard output for CI
// scripts. The field names are stable and documented in the README; the
// settings appear under their INI key names.

#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "format/sha256.h"
#include "pe/identity_readback.h"
#include "readback/payload_walk.h"

namespace vexapack {

// Computes the SHA-256 of every stream's plain content while the walk checks
// it; by the offset of the stream's content.
class DigestSink final : public StreamSink {
public:
    void begin(const StreamReport& stream) override;
    void write(const uint8_t* data, size_t length) override;
    void end(const StreamReport& stream) override;
    const std::map<int64_t, std::string>& digests() const { return digests_; }

private:
    std::map<int64_t, std::string> digests_;
    std::optional<vexa::Sha256> running_;
};

// identity: the packed file's resources; read only for a payload.
void printJson(std::ostream& out, const std::string& file, vexa::ByteSource& source, const PayloadReport& report,
               const std::map<int64_t, std::string>& digests, const IdentityReadBack& identity);

// A JSON string literal of text; bytes that are not UTF-8 stand as
// \u0080..\u00FF, one per byte.
std::string jsonString(const std::string& text);

}  // namespace vexapack
