// readConfigBlock over any bytes, then every read that later phases make of
// the record: the font strings and the texts. A readable block is then
// written again by the format's writer and read back: both walk one field
// description over one record, so every value must survive the round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/config_block.h"
#include "format/config_block_writer.h"

namespace {

bool sameTexts(const vexa::ConfigBlock& a, const vexa::ConfigBlock& b) {
    for (int i = 0; i < vexa::kMessagePartCount; ++i)
        if (!a.messages[i].equals(b.messages[i].c_str())) return false;
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds)
        if (!a.runtime(kind).url.equals(b.runtime(kind).url.c_str()) ||
            a.runtime(kind).downloadSize != b.runtime(kind).downloadSize)
            return false;
    return a.packageLocation.equals(b.packageLocation.c_str());
}

void checkRoundTrip(const vexa::ConfigBlock& block) {
    const vexa::BlockLanguages languages;
    vexa::BlockFault fault;
    std::vector<uint8_t> written(vexa::writeConfigBlock(block, languages, nullptr, 0, fault));
    // Stored bytes without their terminator read as a text one byte longer
    // than a writer stores (a font block without any, as one long face name):
    // the only refusals a readable block can meet.
    if (fault) {
        const bool unterminated = fault.kind == vexa::BlockFault::Kind::TooLong &&
                                  (fault.field == vexa::BlockField::FontBlock || fault.size == fault.limit + 1);
        if (!unterminated) __builtin_trap();
        return;
    }
    if (vexa::writeConfigBlock(block, languages, written.data(), written.size(), fault) != written.size())
        __builtin_trap();

    vexa::MemoryByteSource again(written.data(), written.size());
    vexa::ConfigBlock reread;
    if (!vexa::readConfigBlock(again, reread)) __builtin_trap();
    const size_t passwordBytes = block.passwordLength() > 1 ? block.passwordLength() - 1u : 0;
    const bool same =
        reread.streamSizeNT == block.streamSizeNT &&
        reread.expectedFileSize == block.expectedFileSize &&
        reread.requiredVersionMS == block.requiredVersionMS && reread.requiredVersionLS == block.requiredVersionLS &&
        reread.streamSize9X == block.streamSize9X && reread.streamSizePackage == block.streamSizePackage &&
        reread.delayReboot == block.delayReboot && reread.packageFileName.equals(block.packageFileName.c_str()) &&
        reread.productCode.equals(block.productCode.c_str()) &&
        reread.productVersion.equals(block.productVersion.c_str()) &&
        reread.transformMSI.equals(block.transformMSI.c_str()) && reread.CharSet() == block.CharSet() &&
        reread.CharSize() == block.CharSize() && std::strcmp(reread.CharFont(), block.CharFont()) == 0 &&
        std::strcmp(reread.ProductName(), block.ProductName()) == 0 &&
        std::strcmp(reread.initCaption(), block.initCaption()) == 0 &&
        reread.passwordLength() == (passwordBytes + 1) &&
        std::memcmp(reread.storedPassword, block.storedPassword, passwordBytes) == 0 && sameTexts(reread, block);
    if (!same) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    if (!vexa::readConfigBlock(source, block)) return 0;
    if (block.productCode.size() >= 128 || block.productVersion.size() >= 128) __builtin_trap();
    if (block.streamSizeNT < 0) __builtin_trap();
    const char* name = block.ProductName();
    const char* caption = block.initCaption();
    if (std::strlen(name) > 255 || std::strlen(caption) > 255) __builtin_trap();
    // Every text is terminated inside its buffer.
    for (const vexa::BlockText& text : block.messages)
        if (strnlen(text.c_str(), text.capacity()) >= text.capacity()) __builtin_trap();
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds)
        if (strnlen(block.runtime(kind).url.c_str(), 256) >= 256) __builtin_trap();
    vexa::readTransformLength(source);
    checkRoundTrip(block);
    return 0;
}
