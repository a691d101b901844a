// The certificate table reader over any header bytes: no read outside the
// probe, and the size compared is the whole size or the table's offset,
// never more than the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/pe_security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    std::vector<uint8_t> probe(data + 8, data + size);   // exact-size heap copy: ASan sees its end
    int64_t fileSize = 0;
    for (int i = 0; i < 8; ++i) fileSize = fileSize << 8 | data[i];
    fileSize &= 0xFFFFFFFFFFll;   // up to 1 TiB: past every 32-bit offset and size
    vexa::CertificateTable table = vexa::certificateTableOf(probe.data(), static_cast<int64_t>(probe.size()));
    int64_t compared = vexa::sizeBeforeSigning(fileSize, table);
    if (compared != fileSize && compared != table.offset) __builtin_trap();
    if (compared > fileSize || compared < 0) __builtin_trap();
    if (compared != fileSize && int64_t{table.offset} + table.size != fileSize) __builtin_trap();
    return 0;
}
