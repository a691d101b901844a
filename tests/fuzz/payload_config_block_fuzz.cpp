// readConfigBlock over any bytes, then every read that later phases make of
// the block: the font strings, the messages and the stored places. A readable
// block is then written again by the format's writer and read back: both walk
// one field description, so every value must survive the round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/config_block.h"
#include "format/config_block_writer.h"

namespace {

// The stored strings that the reader only locates, read again as C strings.
struct PlacedTexts {
    std::string messages[vexa::kMessagePartCount];
    std::string packageLocation;
    std::string urls[vexa::kRuntimeKindCount];
};

std::string textAt(vexa::ByteSource& source, const vexa::StringPlace& place) {
    char text[256];
    vexa::readStringAt(source, place, text, sizeof text);
    return text;
}

PlacedTexts placedTexts(vexa::ByteSource& source, const vexa::ConfigBlock& block) {
    PlacedTexts texts;
    for (int i = 0; i < vexa::kMessagePartCount; ++i) {
        const vexa::LengthIndex index = vexa::kMessagePartLengthIndex[i];
        texts.messages[i] = textAt(source, {vexa::messageOffset(block, index), block.length(index)});
    }
    texts.packageLocation = textAt(source, block.packageLocation);
    const vexa::RuntimeSource* runtimes[] = {&block.runtime9X, &block.runtimeNT, &block.runtimeDotNet,
                                             &block.runtimeDotNetUpdate};
    for (int i = 0; i < vexa::kRuntimeKindCount; ++i) texts.urls[i] = textAt(source, runtimes[i]->url);
    return texts;
}

void checkRoundTrip(vexa::ByteSource& source, const vexa::ConfigBlock& block) {
    const PlacedTexts texts = placedTexts(source, block);
    vexa::BlockValues values;
    values.streamSizeNT = block.streamSizeNT;
    values.expectedFileSize = block.expectedFileSize;
    values.requiredVersionMS = block.requiredVersionMS;
    values.requiredVersionLS = block.requiredVersionLS;
    values.streamSize9X = block.streamSize9X;
    values.streamSizePackage = block.streamSizePackage;
    values.DelayReboot = block.DelayReboot;
    values.packageFileName = block.packageFileName.c_str();
    values.ProductCode = block.ProductCode.c_str();
    values.ProductVersion = block.ProductVersion.c_str();
    values.TransformMSI = block.TransformMSI.c_str();
    values.CharSet = block.CharSet();
    values.CharSize = block.CharSize();
    values.CharFont = block.CharFont();
    values.ProductName = block.ProductName();
    values.initCaption = block.initCaption();
    const size_t passwordBytes = block.passwordLength() > 1 ? block.passwordLength() - 1u : 0;
    values.storedPassword = std::string_view(block.storedPassword, passwordBytes);
    for (int i = 0; i < vexa::kMessagePartCount; ++i) values.messages[i] = texts.messages[i];
    values.packageLocation = texts.packageLocation;
    const vexa::RuntimeSource* runtimes[] = {&block.runtime9X, &block.runtimeNT, &block.runtimeDotNet,
                                             &block.runtimeDotNetUpdate};
    for (int i = 0; i < vexa::kRuntimeKindCount; ++i) {
        values.runtimeUrl[i] = texts.urls[i];
        values.downloadSize[i] = runtimes[i]->downloadSize;
    }

    vexa::BlockFault fault;
    std::vector<uint8_t> written(vexa::writeConfigBlock(values, nullptr, 0, fault));
    // Stored bytes without their terminator read as a text one byte longer
    // than a writer stores (a font block without any, as one long face name):
    // the only refusals a readable block can meet.
    if (fault) {
        const bool unterminated = fault.kind == vexa::BlockFault::Kind::TooLong &&
                                  (fault.field == vexa::BlockField::FontBlock || fault.size == fault.limit + 1);
        if (!unterminated) __builtin_trap();
        return;
    }
    if (vexa::writeConfigBlock(values, written.data(), written.size(), fault) != written.size()) __builtin_trap();

    vexa::MemoryByteSource again(written.data(), written.size());
    vexa::ConfigBlock reread;
    if (!vexa::readConfigBlock(again, reread)) __builtin_trap();
    const bool same =
        reread.streamSizeNT == block.streamSizeNT && reread.expectedFileSize == block.expectedFileSize &&
        reread.requiredVersionMS == block.requiredVersionMS && reread.requiredVersionLS == block.requiredVersionLS &&
        reread.streamSize9X == block.streamSize9X && reread.streamSizePackage == block.streamSizePackage &&
        reread.DelayReboot == block.DelayReboot && reread.packageFileName.equals(block.packageFileName.c_str()) &&
        reread.ProductCode.equals(block.ProductCode.c_str()) &&
        reread.ProductVersion.equals(block.ProductVersion.c_str()) &&
        reread.TransformMSI.equals(block.TransformMSI.c_str()) && reread.CharSet() == block.CharSet() &&
        reread.CharSize() == block.CharSize() && std::strcmp(reread.CharFont(), block.CharFont()) == 0 &&
        std::strcmp(reread.ProductName(), block.ProductName()) == 0 &&
        std::strcmp(reread.initCaption(), block.initCaption()) == 0 &&
        std::memcmp(reread.storedPassword, block.storedPassword, passwordBytes) == 0 &&
        reread.runtimeDotNetUpdate.downloadSize == block.runtimeDotNetUpdate.downloadSize;
    if (!same) __builtin_trap();
    const PlacedTexts rereadTexts = placedTexts(again, reread);
    for (int i = 0; i < vexa::kMessagePartCount; ++i)
        if (rereadTexts.messages[i] != texts.messages[i]) __builtin_trap();
    for (int i = 0; i < vexa::kRuntimeKindCount; ++i)
        if (rereadTexts.urls[i] != texts.urls[i]) __builtin_trap();
    if (rereadTexts.packageLocation != texts.packageLocation) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    if (!vexa::readConfigBlock(source, block)) return 0;
    if (block.ProductCode.size() >= 128 || block.ProductVersion.size() >= 128) __builtin_trap();
    if (block.streamSizeNT < 0) __builtin_trap();
    const char* name = block.ProductName();
    const char* caption = block.initCaption();
    if (std::strlen(name) > 255 || std::strlen(caption) > 255) __builtin_trap();

    const int64_t here = source.position();
    char text[256];
    for (vexa::LengthIndex index : vexa::kMessagePartLengthIndex) {
        vexa::StringPlace place{vexa::messageOffset(block, index), block.length(index)};
        vexa::readStringAt(source, place, text, sizeof text);
        if (std::strlen(text) >= sizeof text) __builtin_trap();
    }
    char small[16];
    const vexa::StringPlace* places[] = {&block.packageLocation, &block.runtime9X.url, &block.runtimeNT.url,
                                         &block.runtimeDotNet.url, &block.runtimeDotNetUpdate.url};
    for (const vexa::StringPlace* place : places) {
        vexa::readStringAt(source, *place, small, sizeof small);
        if (std::strlen(small) >= sizeof small) __builtin_trap();
    }
    if (source.position() != here) __builtin_trap();
    vexa::readTransformLength(source);
    checkRoundTrip(source, block);
    return 0;
}
