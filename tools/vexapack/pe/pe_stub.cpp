/*
 * Checks that an executable can carry a payload in its .VEXA section, then resizes that section in
 * the headers. The readers hand the header bytes to StubParser and keep everything before the
 * section's data as the prefix; the old payload is not kept. fitPayload edits that prefix for a
 * new payload size and clears the checksum field. PeChecksum then sums the finished file in pieces
 * of any length, and its result belongs at checksumFieldOffset.
 */
#include "pe/pe_stub.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "file_io.h"
#include "pack_error.h"
#include "format/byte_source.h"
#include "format/config_block.h"
#include "format/little_endian.h"
#include "format/payload_layout.h"
#include "format/pe_security.h"

namespace vexapack {

namespace {

// Offsets from the PE signature of a 32-bit image.
constexpr uint32_t kSectionCount = 6;
constexpr uint32_t kOptionalHeaderSize = 20;
constexpr uint32_t kMagic = 24;
constexpr uint32_t kSizeOfInitializedData = 32;
constexpr uint32_t kSectionAlignment = 56;
constexpr uint32_t kFileAlignment = 60;
constexpr uint32_t kSizeOfImage = 80;
constexpr uint32_t kCheckSum = 88;
// The number of directory entries, which varies; the section table starts 8 bytes an entry after
// kDirectories.
constexpr uint32_t kDirectoryCount = 116;
constexpr uint32_t kDirectories = 120;
// An index into the directories, not an offset: the entry lies at 120 + 8 * 4 = 152.
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint64_t kHeaderReadSize = 65536;   // far more than any section table

// Offsets inside a section header.
constexpr uint32_t kVirtualSize = 8;
constexpr uint32_t kVirtualAddress = 12;
constexpr uint32_t kRawSize = 16;
constexpr uint32_t kRawOffset = 20;
constexpr uint32_t kCharacteristics = 36;
constexpr uint32_t kInitializedData = 0x40;

// Offsets are checked against the header's size before they are read.
uint32_t get32(const std::vector<uint8_t>& bytes, uint64_t at) { return vexa::loadLittleEndian32(bytes.data() + at); }

// Like get32 it checks no bounds itself; the parser's checks have to come first.
uint16_t get16(const std::vector<uint8_t>& bytes, uint64_t at) { return vexa::loadLittleEndian16(bytes.data() + at); }

void put32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
    vexa::storeLittleEndian32(bytes.data() + at, value);
}

// Works in 64 bits, so sizes near 4 GiB do not wrap: 1000 at alignment 512 gives 1024. The
// alignment must not be 0, which parse makes sure of.
uint64_t alignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Holds references to the header bytes and the name, so both must outlive it. The callers use it
// as a temporary within one statement.
class StubParser {
public:
    // header: the start of the file, at least up to the end of its section
    // table; fileSize: the whole file's size.
    StubParser(const std::vector<uint8_t>& header, uint64_t fileSize, const std::string& name,
               bool signatureAllowed = false)
        : file_(header), fileSize_(fileSize), name_(name), signatureAllowed_(signatureAllowed) {}

    // The order of the checks matters: each one vouches for the offsets that the next ones read.
    // Any failure throws PackError.
    StubImage parse() {
        // 64 bytes reach just past the field at 60 that holds the PE header's offset.
        require(file_.size() >= 64 && file_[0] == 'M' && file_[1] == 'Z', "not an executable (no \"MZ\" header)");
        const uint64_t pe = get32(file_, 60);
        require(pe + kDirectories <= file_.size() && get32(file_, pe) == 0x00004550, "no PE header");
        require(get16(file_, pe + kMagic) == kPe32Magic, "not a 32-bit PE image");
        const uint32_t count = get16(file_, pe + kSectionCount);
        // Summed in 64 bits, so a huge directory count cannot wrap round to a small offset and
        // pass the check below.
        const uint64_t table = pe + kDirectories + 8ull * get32(file_, pe + kDirectoryCount);
        // The table's place is worked out twice and must agree: 16 directories give 120 + 128 =
        // 248, and an optional header of 224 bytes gives 24 + 224 = 248.
        require(table == pe + 24 + get16(file_, pe + kOptionalHeaderSize),
                "the section table does not follow the standard optional header");
        require(table + 40ull * count <= file_.size(), "the section table runs past the end of the file");

        const uint64_t vexa = findPayloadSection(table, count);
        // The headers that packing edits must lie before the replaced data.
        require(get32(file_, vexa + kRawOffset) >= table + 40ull * count, "its .VEXA section overlaps the headers");
        if (!signatureAllowed_) checkUnsigned(pe);
        checkLastSection(table, count, vexa);

        StubImage stub;
        stub.peOffset = static_cast<uint32_t>(pe);
        stub.sectionHeader = static_cast<uint32_t>(vexa);
        stub.fileAlignment = get32(file_, pe + kFileAlignment);
        stub.sectionAlignment = get32(file_, pe + kSectionAlignment);
        // Must stand before the remainder below, which would divide by zero for an alignment of 0.
        require(isPowerOfTwo(stub.fileAlignment) && isPowerOfTwo(stub.sectionAlignment),
                "its file or section alignment is not a power of two");
        stub.rawOffset = get32(file_, vexa + kRawOffset);
        require(stub.rawOffset % stub.fileAlignment == 0, "its .VEXA section is not file-aligned");
        return stub;
    }

private:
    void require(bool condition, const std::string& fault) const {
        if (!condition) throw PackError(name_ + ": not a usable stub: " + fault);
    }

    // The launcher looks only at the first 1,536 bytes and takes the first
    // section of the name, so the stub must pass the launcher's own search.
    uint64_t findPayloadSection(uint64_t table, uint32_t count) const {
        vexa::MemoryByteSource source(file_.data(), file_.size());
        uint8_t probe[vexa::kHeaderProbeSize] = {};
        vexa::PayloadSection section;
        bool found = vexa::locatePayloadSection(source, probe, section) != vexa::SectionSearch::NotFound;
        if (!found) {
            // Runs only to choose the better message: a section named exactly .VEXA, with a zero
            // after the fifth letter, exists but lies too far back. Both ways end in a throw.
            for (uint32_t i = 0; i < count; ++i)
                require(std::string(reinterpret_cast<const char*>(&file_[table + 40ull * i]), 5) != ".VEXA" ||
                            file_[table + 40ull * i + 5] != 0,
                        "its .VEXA section header lies outside the first 1,536 bytes");
            require(false, "it has no .VEXA section");
        }
        return section.headerOffset;
    }

    // Packing changes the section's size, so nothing may follow it in the file or in memory.
    void checkLastSection(uint64_t table, uint32_t count, uint64_t vexa) const {
        const uint32_t rawOffset = get32(file_, vexa + kRawOffset);
        const uint32_t rawSize = get32(file_, vexa + kRawSize);
        const uint32_t address = get32(file_, vexa + kVirtualAddress);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t header = table + 40ull * i;
            if (header == vexa) continue;
            uint64_t rawEnd = uint64_t{get32(file_, header + kRawOffset)} + get32(file_, header + kRawSize);
            uint64_t memoryEnd = uint64_t{get32(file_, header + kVirtualAddress)} + get32(file_, header + kVirtualSize);
            // A section without raw data takes no room in the file, so its file offset is not
            // judged; its memory range still is.
            require(get32(file_, header + kRawSize) == 0 || rawEnd <= rawOffset,
                    "its .VEXA section is not the last section in the file");
            require(memoryEnd <= address, "its .VEXA section is not the last section in memory");
        }
        require(uint64_t{rawOffset} <= fileSize_, "its .VEXA section starts past the end of the file");
        // The section's raw data must reach the end of the file. For a file read with
        // signatureAllowed, that end is the size before signing.
        require(uint64_t{rawOffset} + rawSize >= fileSize_,
                "it holds data behind its .VEXA section, which packing would drop");
    }

    void checkUnsigned(uint64_t pe) const {
        // With four directories or fewer there is no security entry, and reading one would hit the
        // section table.
        if (get32(file_, pe + kDirectoryCount) <= kSecurityDirectory) return;
        // The added 4 skips the entry's address and reads its size; 0 means no certificate table.
        require(get32(file_, pe + kDirectories + 8 * kSecurityDirectory + 4) == 0,
                "it is signed; pack the unsigned stub and sign the packed file");
    }

    const std::vector<uint8_t>& file_;
    uint64_t fileSize_;
    const std::string& name_;
    bool signatureAllowed_;
};

}  // namespace

StubImage parseStub(const std::vector<uint8_t>& file, const std::string& name) {
    StubImage stub = StubParser(file, file.size(), name).parse();
    // checkLastSection has shown that rawOffset is within the file, so the range is valid.
    stub.prefix.assign(file.begin(), file.begin() + stub.rawOffset);
    return stub;
}

StubImage readStub(const std::filesystem::path& file) { return readStubPart(file, false); }

StubImage readStubPart(const std::filesystem::path& file, bool signatureAllowed) {
    std::ifstream stream(file, std::ios::binary);
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    // Both are tested before size is used, since file_size returns no usable number on error.
    if (!stream || error) throw PackError(file.string() + ": cannot read the stub");
    // A packed launcher serves as a stub too, so only its headers and the
    // part before its payload are read, never the payload itself.
    std::vector<uint8_t> header(static_cast<size_t>(std::min<uint64_t>(size, kHeaderReadSize)));
    stream.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (!stream) throw PackError(file.string() + ": cannot read the stub");
    uint64_t unsignedSize = size;
    if (signatureAllowed) {
        FileByteSource source(file);
        unsignedSize = static_cast<uint64_t>(
            vexa::sizeBeforeSigning(source, vexa::certificateTableOf(header.data(), header.size())));
    }
    // The header part holds at most 64 KiB, so a section table beyond that is refused as running
    // past the end.
    StubImage stub = StubParser(header, unsignedSize, file.string(), signatureAllowed).parse();
    stub.prefix.resize(stub.rawOffset);
    // Reads again from the start, because the prefix may be longer than the header part already
    // loaded.
    stream.seekg(0);
    stream.read(reinterpret_cast<char*>(stub.prefix.data()), static_cast<std::streamsize>(stub.prefix.size()));
    if (!stream) throw PackError(file.string() + ": cannot read the stub");
    return stub;
}

// A payload is raised to the minimum size, then to the file alignment. With rawOffset 4096,
// alignment 512 and 1,500 bytes above the minimum's reach, the result is 4096 + 1536 = 5632.
uint64_t packedFileSize(const StubImage& stub, uint64_t payloadSize) {
    return stub.rawOffset + alignUp(std::max<uint64_t>(payloadSize, vexa::kMinimumPayloadSize), stub.fileAlignment);
}

uint32_t checksumFieldOffset(const StubImage& stub) { return stub.peOffset + kCheckSum; }

// Makes the headers in stub.prefix describe a payload of this size and returns the section's
// padded raw size. The size limit is checked first, so a refused payload leaves the stub
// unchanged.
uint32_t fitPayload(StubImage& stub, uint64_t payloadSize) {
    const uint64_t fileSize = packedFileSize(stub, payloadSize);
    if (fileSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw PackError("the packed file would take " + std::to_string(fileSize) +
                        " bytes; the launcher reads offsets as 32-bit signed numbers, so at most 2147483647 fit");
    std::vector<uint8_t>& bytes = stub.prefix;
    const uint32_t header = stub.sectionHeader;
    const uint32_t pe = stub.peOffset;
    const uint32_t rawSize = static_cast<uint32_t>(fileSize - stub.rawOffset);
    // Read before it is overwritten below, as the total of initialized data needs the old size
    // taken out.
    const uint32_t oldRawSize = get32(bytes, header + kRawSize);

    if (get32(bytes, header + kCharacteristics) & kInitializedData) {
        uint32_t initialized = get32(bytes, pe + kSizeOfInitializedData);
        // Swaps the old size for the new: 50,000 with 20,000 replaced by 120,000 gives 150,000.
        // The min stops the subtraction at 0 when the header's total is smaller than the section.
        put32(bytes, pe + kSizeOfInitializedData, initialized - std::min(initialized, oldRawSize) + rawSize);
    }
    put32(bytes, header + kRawSize, rawSize);
    put32(bytes, header + kVirtualSize, rawSize);
    const uint64_t imageEnd = uint64_t{get32(bytes, header + kVirtualAddress)} + rawSize;
    // .VEXA is last in memory, so its end is the end of the image, rounded up to the section
    // alignment.
    put32(bytes, pe + kSizeOfImage, static_cast<uint32_t>(alignUp(imageEnd, stub.sectionAlignment)));
    // The checksum is summed with its own field at zero, so a value left from the stub would spoil
    // it.
    put32(bytes, pe + kCheckSum, 0);
    return rawSize;
}

// Takes the file in order, in pieces of any length. The sum is over 16-bit words, so an odd last
// byte waits in pendingLow_ for the next call.
void PeChecksum::add(const uint8_t* data, size_t length) {
    size_t i = 0;
    // Joins a word split between two calls: 0x12 at the end of one and 0x34 at the start of the
    // next give 0x3412.
    if (odd_ && length > 0) {
        sum_ += static_cast<uint32_t>(pendingLow_) | static_cast<uint32_t>(data[0]) << 8;
        odd_ = false;
        i = 1;
    }
    // A 32-bit little-endian word is two 16-bit ones, the upper weighted by
    // 2^16, which folding turns into 1: summing whole words gives the same
    // folded sum at a fraction of the steps. Folding every 2^21 words keeps
    // the 64-bit sum far from overflow.
    // Two such words are read as one 64-bit load.
    while (i + 8 <= length) {
        const size_t pairs = std::min<size_t>((length - i) / 8, size_t{1} << 20);
        uint64_t part = 0;
        for (size_t k = 0; k < pairs; ++k, i += 8)
            part += uint64_t{vexa::loadLittleEndian32(data + i)} + vexa::loadLittleEndian32(data + i + 4);
        sum_ += part;
        // Folding adds the upper part to the low 16 bits, for example 0x12345 to 0x2345 + 1 =
        // 0x2346. The remainder by 0xFFFF stays the same, so it does not matter when or how often
        // it is done.
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
    // At most three whole words are left after the 8-byte steps.
    for (; i + 1 < length; i += 2) sum_ += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8;
    if (i < length) {
        pendingLow_ = data[i];
        odd_ = true;
    }
    // Folding now and then keeps the 64-bit sum far from overflow.
    if (sum_ > 0xFFFFFFFFull) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
}

// Closes the sum; a byte still waiting counts as a word with a zero upper half.
uint32_t PeChecksum::finish(uint64_t fileSize) {
    if (odd_) sum_ += pendingLow_;
    odd_ = false;
    while (sum_ >> 16) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    // The length is added after the folding and is not folded itself: 0x2346 with a file of 0x1400
    // bytes gives 0x3746.
    return static_cast<uint32_t>(sum_ + fileSize);
}

}  // namespace vexapack
