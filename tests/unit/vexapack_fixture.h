/*
 * Builds small binary files in memory and gives tests a folder of their own to put them in. The
 * little-endian helpers patch fields into a byte vector that already has its full size, and the
 * stub builder lays out its headers with them. Filler bytes come from a seeded generator, so a
 * test sees the same content on every run. The functions share no state; paths handed out by a
 * Scratch are good only while that object lives, because its destructor deletes the folder.
 */
#pragma once
// Small fixtures for the payload and vexapack tests: a minimal 32-bit PE stub
// shaped like the launcher's (4 KiB alignments, a small .VEXA section last),
// and a scratch folder with an INI writer.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vexatest {

// Low byte first whatever the host's byte order: 0x14C is stored as 4C 01. The vector must already
// reach past at + 1, since nothing here grows it.
inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is made unsigned before the shift because a uint8_t promotes to int, and 0x80
    // << 24 does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct StubShape {
    uint32_t vexaRawSize = 512;
    const char* vexaName = ".VEXA";
    bool vexaLast = true;          // else .VEXA comes first and .text after it
    uint32_t lfanew = 64;
    uint32_t securitySize = 0;     // nonzero: the stub claims a signature
};

constexpr uint32_t kStubPe = 64;
// The signature and COFF header take 24 bytes and the PE32 optional header 224, so the table
// starts at 64 + 24 + 224 = 312. This holds for the default lfanew only; makeStub works out its
// own offset from the shape.
constexpr size_t kStubSectionTable = kStubPe + 24 + 224;

// Two sections, .text and .VEXA; file and section alignment 4 KiB.
inline std::vector<uint8_t> makeStub(const StubShape& shape = {}) {
    const uint32_t pe = shape.lfanew;
    std::vector<uint8_t> b(8192 + shape.vexaRawSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 60, pe);
    // The 80 bytes are two section headers of 40. An lfanew of 3768 just fits, as 3768 + 328 =
    // 4096; one more returns the bare DOS part.
    if (pe + 24 + 224 + 80 > 4096) return b;   // a header outside the file's first page: only the DOS part
    std::memcpy(&b[pe], "PE\0\0", 4);
    put16(b, pe + 4, 0x14C);
    put16(b, pe + 6, 2);
    put16(b, pe + 20, 224);
    put16(b, pe + 22, 0x0102);
    const size_t opt = pe + 24;
    put16(b, opt, 0x10B);
    put32(b, opt + 8, shape.vexaRawSize);   // SizeOfInitializedData
    put32(b, opt + 16, 0x1000);
    put32(b, opt + 28, 0x400000);
    put32(b, opt + 32, 4096);
    put32(b, opt + 36, 4096);
    put32(b, opt + 56, 0x3000);             // SizeOfImage
    put32(b, opt + 60, 4096);               // SizeOfHeaders
    put32(b, opt + 64, 0x1234);             // CheckSum, recomputed by packing
    put16(b, opt + 68, 2);
    put32(b, opt + 92, 16);
    // Data directories start at 96 and take 8 bytes each; entry 4 is the certificate table and its
    // size is the second half, so this writes at opt + 132. The table's address stays zero.
    put32(b, opt + 96 + 8 * 4 + 4, shape.securitySize);
    const size_t table = opt + 224;
    auto section = [&](size_t at, const char* name, uint32_t vsize, uint32_t va, uint32_t rsize, uint32_t rptr,
                       uint32_t flags) {
        std::memcpy(&b[at], name, std::min<size_t>(8, std::strlen(name)));
        put32(b, at + 8, vsize);
        put32(b, at + 12, va);
        put32(b, at + 16, rsize);
        put32(b, at + 20, rptr);
        put32(b, at + 36, flags);
    };
    if (shape.vexaLast) {
        section(table, ".text", 16, 0x1000, 4096, 4096, 0x60000020);
        section(table + 40, shape.vexaName, shape.vexaRawSize, 0x2000, shape.vexaRawSize, 8192, 0x40000040);
    } else {
        section(table, shape.vexaName, shape.vexaRawSize, 0x1000, shape.vexaRawSize, 4096, 0x40000040);
        section(table + 40, ".text", 16, 0x2000, 4096, 8192, 0x60000020);
        // In this order .text is last and claims 4096 raw bytes from offset 8192, so the file must
        // reach 12288 whatever vexaRawSize was.
        b.resize(8192 + 4096);
    }
    b[4096] = 0xC3;
    return b;
}

inline std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

// A file that cannot be opened gives an empty vector, not an exception.
inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A private folder under the system temporary folder, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("vexapack-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    std::filesystem::path writeIni(const std::vector<std::pair<std::string, std::string>>& keys,
                                   const std::string& name = "setup.ini") const {
        // Binary mode keeps the CR LF pairs as written on every platform. An existing file of that
        // name is replaced, so a test can call this again with changed keys; values go out
        // unquoted and unescaped.
        std::ofstream out(path_ / name, std::ios::binary);
        out << "; written by a test\r\n[VexaInstaller]\r\n";
        for (const auto& [key, value] : keys) out << key << "=" << value << "\r\n";
        return path_ / name;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            result.push_back(entry.path().filename().string());
        return result;
    }

private:
    std::filesystem::path path_;
};

}  // namespace vexatest
