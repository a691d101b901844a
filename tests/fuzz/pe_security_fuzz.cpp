// The certificate table reader and the signature's fit over any file: no
// read outside the bytes, the position always restored, and the size
// compared is the whole size or the table's offset, never more than the file.
//
// The input is an 8-byte big-endian size and the file's first bytes; the file
// is that long (at least as long as the bytes), zeros behind them, so tables
// near every 32-bit offset and size can end it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/payload_layout.h"
#include "format/pe_security.h"

namespace {

class SparseFile final : public vexa::ByteSource {
public:
    SparseFile(const std::vector<uint8_t>& bytes, int64_t size) : bytes_(bytes), size_(size) {}

    int32_t read(void* buffer, int32_t count) override {
        if (count <= 0 || position_ >= size_) return 0;
        const int64_t n = count < size_ - position_ ? count : size_ - position_;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = position_ + i;
            static_cast<uint8_t*>(buffer)[i] = at < static_cast<int64_t>(bytes_.size()) ? bytes_[static_cast<size_t>(at)] : 0;
        }
        position_ += n;
        return static_cast<int32_t>(n);
    }
    bool seekTo(int64_t offset) override {
        if (offset < 0) return false;
        position_ = offset;
        return true;
    }
    int64_t position() override { return position_; }
    int64_t size() override { return size_; }

private:
    const std::vector<uint8_t>& bytes_;
    int64_t size_;
    int64_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const std::vector<uint8_t> bytes(data + 8, data + size);   // exact-size heap copy: ASan sees its end
    int64_t fileSize = 0;
    for (int i = 0; i < 8; ++i) fileSize = fileSize << 8 | data[i];
    fileSize &= 0xFFFFFFFFFFll;   // up to 1 TiB: past every 32-bit offset and size
    if (fileSize < static_cast<int64_t>(bytes.size())) fileSize = static_cast<int64_t>(bytes.size());
    SparseFile file(bytes, fileSize);
    file.seekTo(fileSize / 2);
    uint8_t probe[vexa::kHeaderProbeSize];
    const vexa::CertificateTable table = vexa::readCertificateTable(file, probe);
    if (file.position() != fileSize / 2) __builtin_trap();
    const vexa::SignatureFit fit = vexa::signatureFit(file, table);
    const int64_t compared = vexa::sizeBeforeSigning(file, table);
    if (file.position() != fileSize / 2) __builtin_trap();
    if (compared != fileSize && compared != table.offset) __builtin_trap();
    if (compared > fileSize || compared < 0) __builtin_trap();
    if ((compared != fileSize) != (fit == vexa::SignatureFit::Appended)) __builtin_trap();
    if (fit == vexa::SignatureFit::Appended && int64_t{table.offset} + table.size != fileSize) __builtin_trap();
    if (fit == vexa::SignatureFit::NotSigned && table.present()) __builtin_trap();
    return 0;
}
