// A whole payload walked through the streams over memory, as vexapack
// inspect and extract read it: the input is the .VEXA section's content
// behind a fixed stub header. No crash, no read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "readback/payload_walk.h"

namespace {

constexpr size_t kHeaderSize = 512;
constexpr size_t kPe = 64;

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One section, .VEXA, whose raw data is the fuzz input.
std::vector<uint8_t> launcherAround(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(kHeaderSize + size, 0);
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 60, kPe);
    std::memcpy(&file[kPe], "PE\0\0", 4);
    file[kPe + 6] = 1;
    put32(file, kPe + 116, 16);
    const size_t header = kPe + 120 + 16 * 8;
    std::memcpy(&file[header], ".VEXA", 5);
    put32(file, header + 16, static_cast<uint32_t>(size < 1024 ? 1024 : size));
    put32(file, header + 20, kHeaderSize);
    if (size) std::memcpy(&file[kHeaderSize], data, size);
    return file;
}

class CountingSink final : public vexapack::StreamSink {
public:
    void begin(const vexapack::StreamReport&) override { open = true; }
    void write(const uint8_t*, size_t length) override {
        if (!open) __builtin_trap();
        written += length;
    }
    void end(const vexapack::StreamReport&) override { open = false; }
    bool open = false;
    size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<uint8_t> file = launcherAround(data, size);
    // Walked without and with a password, so locked payloads are read both ways.
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("x")}) {
        vexa::MemoryByteSource source(file.data(), file.size());
        CountingSink sink;
        vexapack::PayloadReport report = vexapack::walkPayload(source, password, &sink);
        if (sink.open || sink.written > file.size()) __builtin_trap();
        for (const vexapack::StreamReport& stream : report.streams)
            if (stream.status == vexapack::StreamStatus::Ok &&
                stream.offset + stream.size > static_cast<int64_t>(file.size()))
                __builtin_trap();
    }
    return 0;
}
