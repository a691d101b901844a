#pragma once
// Files of the kinds vexapack checks, small and made at test time: a real
// Windows Installer database written by libmsi with the Property rows a test
// names, a compound file of the transform (or patch) class, a Windows
// program. Each may be grown with random bytes to a size of the test's
// choosing; the readers stop at what the headers describe.

#include <libmsi.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vexapack_fixture.h"

namespace vexatest {

using Properties = std::vector<std::pair<std::string, std::string>>;

inline void growTo(std::vector<uint8_t>& bytes, size_t size, uint32_t seed) {
    if (bytes.size() >= size) return;
    const std::vector<uint8_t> tail = randomBytes(size - bytes.size(), seed);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
}

inline void runQuery(LibmsiDatabase* database, const std::string& sql) {
    GError* error = nullptr;
    LibmsiQuery* query = libmsi_query_new(database, sql.c_str(), &error);
    const bool done = query && libmsi_query_execute(query, nullptr, &error);
    if (query) g_object_unref(query);
    if (error) g_error_free(error);
    if (!done) throw std::runtime_error("libmsi: " + sql);
}

// A database holding one table, Property, with these rows; returns its bytes.
inline std::vector<uint8_t> writeMsi(const std::filesystem::path& path, const Properties& properties,
                                     size_t size = 0, uint32_t seed = 1) {
    std::filesystem::remove(path);
    GError* error = nullptr;
    LibmsiDatabase* database = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_CREATE, path.c_str(), &error);
    if (!database) throw std::runtime_error("libmsi cannot create " + path.string());
    runQuery(database, "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL "
                       "LOCALIZABLE PRIMARY KEY `Property`)");
    for (const auto& [name, value] : properties)
        runQuery(database, "INSERT INTO `Property` (`Property`, `Value`) VALUES ('" + name + "', '" + value + "')");
    const bool committed = libmsi_database_commit(database, &error);
    g_object_unref(database);
    if (error) g_error_free(error);
    if (!committed) throw std::runtime_error("libmsi cannot write " + path.string());
    std::vector<uint8_t> bytes = readFile(path);
    growTo(bytes, size, seed);
    writeFile(path, bytes);
    return bytes;
}

// A compound file whose root storage has the class
// {000C10xx-0000-0000-C000-000000000046}: 0x82 a transform, 0x84 a database,
// 0x86 a patch. One 512-byte header, then the directory's sector.
inline std::vector<uint8_t> compoundFile(uint8_t classByte, size_t size = 0, uint32_t seed = 2) {
    std::vector<uint8_t> b(1024, 0);
    const uint8_t magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), magic, 8);
    put16(b, 24, 0x3E);          // minor version
    put16(b, 26, 3);             // major version: 512-byte sectors
    put16(b, 28, 0xFFFE);        // little-endian
    put16(b, 30, 9);             // sector shift
    put16(b, 32, 6);             // mini sector shift
    put32(b, 44, 0);             // FAT sectors: none used by the test
    put32(b, 48, 0);             // the directory starts at sector 0
    put32(b, 56, 4096);          // mini stream cutoff
    put32(b, 60, 0xFFFFFFFE);    // no mini FAT
    put32(b, 68, 0xFFFFFFFE);    // no DIFAT
    for (size_t i = 76; i < 512; i += 4) put32(b, i, 0xFFFFFFFF);
    const size_t root = 512;
    const char16_t name[] = u"Root Entry";
    for (size_t i = 0; name[i]; ++i) put16(b, root + 2 * i, name[i]);
    put16(b, root + 64, sizeof name);
    b[root + 66] = 5;            // root storage
    put32(b, root + 68, 0xFFFFFFFF);
    put32(b, root + 72, 0xFFFFFFFF);
    put32(b, root + 76, 0xFFFFFFFF);
    const uint8_t clsid[16] = {classByte, 0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    std::memcpy(&b[root + 80], clsid, 16);
    put32(b, root + 116, 0xFFFFFFFE);
    growTo(b, size, seed);
    return b;
}

inline std::vector<uint8_t> writeTransform(const std::filesystem::path& path, size_t size = 0, uint32_t seed = 2) {
    std::vector<uint8_t> bytes = compoundFile(0x82, size, seed);
    writeFile(path, bytes);
    return bytes;
}

// "MZ", e_lfanew 0x40, "PE\0\0": what tells a Windows program.
inline std::vector<uint8_t> writeProgram(const std::filesystem::path& path, size_t size = 0, uint32_t seed = 3) {
    std::vector<uint8_t> b(0x44, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    growTo(b, size, seed);
    writeFile(path, b);
    return b;
}

}  // namespace vexatest
