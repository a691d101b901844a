#pragma once
// The launcher stub as vexapack edits it: a 32-bit PE file whose ".VEXA"
// section is its last section in file and memory order. Packing replaces that
// section's raw data and fixes the header fields that describe it.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vexapack {

struct StubImage {
    std::vector<uint8_t> prefix;      // the file up to the .VEXA raw data; headers patched in place
    uint32_t peOffset = 0;
    uint32_t sectionHeader = 0;       // file offset of the .VEXA section header
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    uint32_t rawOffset = 0;           // PointerToRawData of .VEXA
};

// Reads and checks a stub; throws PackError naming the file and the fault.
StubImage readStub(const std::filesystem::path& file);
// The stub part of a packed launcher for reading it back: signed or not.
StubImage readStubPart(const std::filesystem::path& file, bool signatureAllowed);
// The same over bytes in memory (the whole file).
StubImage parseStub(const std::vector<uint8_t>& file, const std::string& name);

// Sets SizeOfRawData, VirtualSize, SizeOfImage and SizeOfInitializedData for
// a payload of payloadSize bytes and zeroes the checksum field. Returns the
// raw size (file-aligned, never below what makes the section a payload).
uint32_t fitPayload(StubImage& stub, uint64_t payloadSize);

// The size of the packed file for a payload of payloadSize bytes.
uint64_t packedFileSize(const StubImage& stub, uint64_t payloadSize);

uint32_t checksumFieldOffset(const StubImage& stub);

// The PE image checksum, fed with the whole file in order (checksum field
// zero) in pieces of any length.
class PeChecksum {
public:
    void add(const uint8_t* data, size_t length);
    uint32_t finish(uint64_t fileSize);

private:
    uint64_t sum_ = 0;
    bool odd_ = false;        // the previous piece ended inside a 16-bit word
    uint8_t pendingLow_ = 0;
};

}  // namespace vexapack
