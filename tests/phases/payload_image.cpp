/*
 * Builds test images in memory, from the inside out. BuildSectionData turns a spec into
 * configuration bytes followed by the streams, ImageAround pads them and puts PE headers in front,
 * and BuildImage then fills in what is known only once the image is whole. Multi-byte integers are
 * written low byte first. String lengths are derived from the spec, but streamSize9X and
 * streamSizeNT are written as given, so a caller who supplies runtime bytes must set both to
 * match.
 */
#include "payload_image.h"

#include <algorithm>

namespace vexa::test {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The four bytes from `at` on must exist already: operator[] neither grows the vector nor checks
// the index.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Counts the closing NUL, so an empty string gives 1. Texts must stay within 254 characters: 255
// would make 256, which wraps to 0.
uint8_t Length(const std::string& text) { return static_cast<uint8_t>(text.size() + 1); }

}  // namespace

uint32_t ReferenceCrc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        crc ^= byte;
        // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is applied only when the bit
        // shifted out was 1, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> WithTrailer(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> stream = content;
    Put32(stream, ReferenceCrc32(content));
    return stream;
}

std::vector<uint8_t> BuildSectionData(const PayloadSpec& spec, size_t* packageOffsetInSection) {
    std::vector<uint8_t> out;
    // A package location takes the place of the embedded package. Without the stream its size
    // field is 0; with it the field counts the 4 trailer bytes too.
    bool hasPackage = spec.packageLocation.empty() && !spec.omitPackageStream;
    int32_t packageSize = hasPackage ? static_cast<int32_t>(spec.package.size() + 4) : 0;
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(spec.streamSizeNT));
    Put32(out, static_cast<uint32_t>(spec.expectedFileSize));
    Put32(out, spec.requiredVersionMS);
    Put32(out, spec.requiredVersionLS);
    Put32(out, static_cast<uint32_t>(spec.streamSize9X));
    Put32(out, static_cast<uint32_t>(packageSize));
    Put32(out, 0);
    Put32(out, 0);
    out.push_back(spec.delayReboot);
    const std::string* names[4] = {&spec.packageFileName, &spec.productCode, &spec.productVersion, &spec.transformMsi};
    for (auto* name : names) out.push_back(Length(*name));
    for (auto* name : names) PutString(out, *name);

    // Appending '\0' as a char keeps the NULs inside the string. The default texts give 14 + 13 +
    // 41 = 68, the value that goes into table[2].
    std::string fontBlock = spec.charFont + '\0' + spec.productName + '\0' + spec.initCaption + '\0';
    uint8_t table[20] = {};
    table[0] = spec.charSet;
    table[1] = spec.charSize;
    table[2] = static_cast<uint8_t>(fontBlock.size());
    table[3] = static_cast<uint8_t>(spec.storedPassword.empty() ? 1 : spec.storedPassword.size() + 1);
    // Slots do not follow the order of the texts: the eighth message has slot 19 but is written
    // straight after the seventh, and the fourth URL has slot 17 but precedes both language texts.
    const int messageIndex[8] = {4, 5, 6, 7, 8, 9, 10, 19};
    for (int i = 0; i < 8; ++i) table[messageIndex[i]] = Length(spec.messages[i]);
    table[11] = Length(spec.packageLocation);
    table[12] = Length(spec.runtimeUrls[0]);
    table[13] = Length(spec.runtimeUrls[1]);
    table[14] = Length(spec.runtimeUrls[2]);
    table[17] = Length(spec.runtimeUrls[3]);
    table[15] = Length(spec.languagePrompt);
    table[16] = Length(spec.firstLanguage);
    // A count of entries, not a length; each entry carries its own 16-bit length below.
    table[18] = static_cast<uint8_t>(spec.furtherLanguages.size());
    out.insert(out.end(), table, table + 20);
    out.insert(out.end(), fontBlock.begin(), fontBlock.end());
    out.insert(out.end(), spec.storedPassword.begin(), spec.storedPassword.end());
    out.push_back(0);
    for (const auto& message : spec.messages) PutString(out, message);
    PutString(out, spec.packageLocation);
    for (int i = 0; i < 4; ++i) {
        PutString(out, spec.runtimeUrls[i]);
        Put32(out, static_cast<uint32_t>(spec.downloadSizes[i]));
    }
    PutString(out, spec.languagePrompt);
    PutString(out, spec.firstLanguage);
    for (const auto& entry : spec.furtherLanguages) {
        uint16_t length = static_cast<uint16_t>(entry.size() + 1);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        PutString(out, entry);
    }
    out.insert(out.end(), spec.runtime9X.begin(), spec.runtime9X.end());
    out.insert(out.end(), spec.runtimeNT.begin(), spec.runtimeNT.end());
    if (packageOffsetInSection) *packageOffsetInSection = out.size();
    if (hasPackage) {
        auto stream = WithTrailer(spec.package);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    for (const auto& transform : spec.transforms) {
        Put32(out, static_cast<uint32_t>(transform.size() + 4));
        auto stream = WithTrailer(transform);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    return out;
}

namespace {

constexpr size_t kPeOffset = 0x80;
// The 120 bytes are the signature (4), the file header (20) and the fixed part of a 32-bit
// optional header (96); 16 directories of 8 bytes follow, so the table starts at 376.
constexpr size_t kSectionTable = kPeOffset + 120 + 8 * 16;
constexpr size_t kFirstRawByte = 0x400;

PayloadImage ImageAround(std::vector<uint8_t> section, uint32_t minimumRawSize) {
    // Only ever grows, since cutting a longer section would lose stream bytes.
    if (section.size() < minimumRawSize) section.resize(minimumRawSize, 0);
    PayloadImage image;
    image.bytes.assign(kFirstRawByte, 0);
    auto& b = image.bytes;
    b[0] = 'M';
    b[1] = 'Z';
    Set32(b, 60, kPeOffset);
    b[kPeOffset] = 'P';
    b[kPeOffset + 1] = 'E';
    b[kPeOffset + 6] = 2;                          // two sections: ".text" and ".VEXA"
    Set32(b, kPeOffset + 116, 16);                 // NumberOfRvaAndSizes
    const char text[] = ".text";
    std::copy(text, text + 5, b.begin() + kSectionTable);
    image.sectionHeaderOffset = kSectionTable + 40;
    const char vexa[] = ".VEXA";
    std::copy(vexa, vexa + 5, b.begin() + image.sectionHeaderOffset);
    Set32(b, image.sectionHeaderOffset + 16, static_cast<uint32_t>(section.size()));
    Set32(b, image.sectionHeaderOffset + 20, kFirstRawByte);
    image.sectionStart = kFirstRawByte;
    b.insert(b.end(), section.begin(), section.end());
    return image;
}

}  // namespace

PayloadImage BuildImage(const PayloadSpec& spec, uint32_t minimumRawSize) {
    size_t packageOffset = 0;
    PayloadImage image = ImageAround(BuildSectionData(spec, &packageOffset), minimumRawSize);
    image.packageStreamOffset = image.sectionStart + packageOffset;
    // Has to wait for the padding, which counts in the file size. A section padded to 1024 behind
    // 1024 header bytes gives 2048, stored in the third 32-bit field.
    if (spec.expectedFileSize == -1) Set32(image.bytes, image.sectionStart + 8, static_cast<uint32_t>(image.bytes.size()));
    return image;
}

PayloadImage BuildStubImage(uint32_t rawSize) { return ImageAround(std::vector<uint8_t>(rawSize, 0), rawSize); }

}  // namespace vexa::test
