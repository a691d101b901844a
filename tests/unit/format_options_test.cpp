// The options record at the section's end, read as the launcher reads it:
// none, the first flags-only form, the full form, and damage that is
// ignored field by field or as a whole, never read beyond the section.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/payload_options.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, low byte first: 0x1234 becomes 0x34, 0x12. Bits above the lowest 16 are dropped.
void put16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8 & 0xFF); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }
// A field is an id byte, a 16-bit length and the value, so it takes 3 bytes more than its value.
// No NUL is added; a value that needs one must bring it.
void field(Bytes& b, uint8_t id, const std::string& value) {
    b.push_back(id);
    put16(b, static_cast<uint32_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
}
// fields, their length (as given, or their true length), flags, tag
Bytes record(const Bytes& fields, uint32_t flags, int lengthGiven = -1) {
    // Behind the fields stand 2 + 4 + 8 = 14 bytes. The tag comes last so that a reader can find
    // the record from the section's end and step back over the fields by their length.
    Bytes b = fields;
    put16(b, lengthGiven < 0 ? static_cast<uint32_t>(fields.size()) : static_cast<uint32_t>(lengthGiven));
    put32(b, flags);
    b.insert(b.end(), {'V', 'e', 'x', 'a', 'O', 'p', 't', '2'});
    return b;
}
const std::string kPinA(32, 'A'), kPinB(32, 'b');

// What a test compares after reading. pinned has one bit for each RuntimeKind, and pinNT stays
// empty when RuntimeNT has no pin.
struct Read {
    uint32_t flags;
    uint8_t pinned;
    std::string pinNT, folder;
};

// The record ends a section that starts 100 bytes into the file, behind
// 600 bytes of section content (and, with the file's tail, more bytes after it).
Read readBack(const Bytes& tail, size_t contentBefore = 600) {
    Bytes file(100 + contentBefore, 0x11);
    file.insert(file.end(), tail.begin(), tail.end());
    // Taken before the 50 trailing bytes are added, so the section ends at the record and the file
    // does not. A reader that looked for the tag at the file's end would miss it.
    const uint32_t sectionSize = static_cast<uint32_t>(file.size() - 100);
    file.insert(file.end(), 50, 0x22);
    vexa::MemoryByteSource source(file.data(), file.size());
    // An arbitrary position inside the file: reading the options must put the source back where it
    // was.
    source.seekTo(123);
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, 100, sectionSize, options);
    EXPECT_EQ(source.position(), 123);
    const int nt = static_cast<int>(vexa::RuntimeKind::RuntimeNT);
    return {options.flags, options.pinned,
            options.hasPin(vexa::RuntimeKind::RuntimeNT) ? std::string(options.pins[nt], options.pins[nt] + 32) : "",
            options.logFolder};
}

TEST(PayloadOptions, RecordsOfEveryShapeReadAsTheLauncherReadsThem) {
    Bytes full;
    // A pin's id is its RuntimeKind plus 1. RuntimeNT is kind 1, so its id is 2 and its bit
    // 0b0010; with kind 3 added, pinned becomes 0b1010.
    field(full, 1 + 1, kPinA);   // RuntimeNT
    field(full, 1 + 3, kPinB);   // RuntimeDotNetUpdate
    field(full, 5, "D:\\Logs");
    Bytes unknown = full;
    field(unknown, 77, "a field of a later vexapack");
    Bytes badLengths;
    field(badLengths, 2, std::string(31, 'x'));        // a pin of 31 bytes
    // The explicit length keeps the NUL inside the value; without it the string would end after
    // "a".
    field(badLengths, 5, std::string("a\0b", 3));     // a folder with a NUL
    field(badLengths, 5, std::string(260, 'f'));       // a folder too long
    field(badLengths, 2, kPinA);                      // still read after them
    Bytes runsPast;
    field(runsPast, 2, kPinA);
    runsPast.insert(runsPast.end(), {5, 0x40, 0x00, 'x'});   // says 64 bytes, has 1
    // The old form has its flags directly before the tag, with no length between them.
    Bytes oldRecord(8, 0);
    put32(oldRecord, vexa::kPassInstallerExitCode);
    oldRecord.insert(oldRecord.end(), {'V', 'e', 'x', 'a', 'O', 'p', 't', '1'});

    struct Row {
        const char* name;
        Bytes tail;
        // Decides which check a wrong length meets. The row beyond the bound gets enough content
        // for that length to fit the section, so only the bound can reject it. With 30 bytes of
        // content, a length of 100 for 80 bytes of fields starts 20 bytes early in the 0x11
        // filler. That reads as id 0x11 with length 0x1111 = 4369, which runs past the end, so the
        // flags count but no field does.
        size_t contentBefore;
        Read expected;
    } rows[] = {
        {"no record", Bytes(40, 0), 600, {0, 0, "", ""}},
        {"old flags-only record", oldRecord, 600, {vexa::kPassInstallerExitCode, 0, "", ""}},
        {"flags alone", record({}, vexa::kNoRunLog), 600, {vexa::kNoRunLog, 0, "", ""}},
        {"full record", record(full, 3), 600, {3, 0b1010, kPinA, "D:\\Logs"}},
        {"unknown id skipped", record(unknown, 1), 600, {1, 0b1010, kPinA, "D:\\Logs"}},
        {"fields of impossible lengths skipped", record(badLengths, 0), 600, {0, 0b0010, kPinA, ""}},
        {"a field running past the end ends the reading", record(runsPast, 0), 600, {0, 0b0010, kPinA, ""}},
        {"length beyond the bound: record ignored", record(full, 3, vexa::kMaxOptionFieldsLength + 1),
         vexa::kMaxOptionFieldsLength + 100, {0, 0, "", ""}},
        {"length beyond the section: record ignored", record(full, 3, 200), 0, {0, 0, "", ""}},
        {"record whose length takes in the whole section", record(full, 3, 70 + 30), 30, {3, 0, "", ""}},
        {"other tag", [] { Bytes b = record({}, 1); b.back() = '3'; return b; }(), 600, {0, 0, "", ""}},
    };
    for (const Row& row : rows) {
        const Read got = readBack(row.tail, row.contentBefore);
        EXPECT_EQ(got.flags, row.expected.flags) << row.name;
        EXPECT_EQ(got.pinned, row.expected.pinned) << row.name;
        EXPECT_EQ(got.pinNT, row.expected.pinNT) << row.name;
        EXPECT_EQ(got.folder, row.expected.folder) << row.name;
    }
}

TEST(PayloadOptions, SectionsTooShortForARecordHaveNone) {
    // All are below the 14 bytes that length, flags and tag need. 12 and 13 have room for flags
    // and tag but not for the length too.
    for (uint32_t size : {0u, 11u, 12u, 13u}) {
        Bytes section(size, 0);
        // Puts a valid tag at the end, so that only the size can rule the record out.
        if (size >= 12) std::memcpy(section.data() + size - 8, "VexaOpt2", 8);
        vexa::MemoryByteSource source(section.data(), section.size());
        vexa::PayloadOptions options;
        // A stale value: the reader must clear the options even when it finds no record.
        options.flags = 99;
        vexa::readPayloadOptions(source, 0, size, options);
        EXPECT_EQ(options.flags, 0u) << size;
    }
}

TEST(PayloadOptions, WriterAndReaderAgree) {
    vexa::PayloadOptions options;
    options.flags = vexa::kPassInstallerExitCode | vexa::kNoRunLog;
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        // Each kind gets its own fill byte, so a pin stored under the wrong kind shows; RuntimeNT,
        // kind 1, is filled with 0x31.
        std::memset(options.pins[static_cast<int>(kind)], 0x30 + static_cast<int>(kind), vexa::kSha256Size);
        options.pinned = static_cast<uint8_t>(options.pinned | 1 << static_cast<int>(kind));
    }
    // Writes no NUL and relies on the rest of a new PayloadOptions being zero to end the string.
    std::memset(options.logFolder, 'L', vexa::kMaxLogFolderLength);   // the longest folder
    // The writer is given no buffer size, so the buffer must have room for the largest record.
    uint8_t bytes[vexa::kMaxPayloadOptionsSize];
    const uint32_t size = vexa::writePayloadOptions(options, bytes);
    const Read got = readBack(Bytes(bytes, bytes + size));
    EXPECT_EQ(got.flags, options.flags);
    EXPECT_EQ(got.pinned, 0b1111);
    EXPECT_EQ(got.pinNT, std::string(32, 0x31));
    EXPECT_EQ(got.folder, std::string(vexa::kMaxLogFolderLength, 'L'));
}

// Keeps a missing text apart from one stored empty: null becomes "(none)", an empty text stays "".
std::string textOf(const vexa::PayloadOptions& options, vexa::LauncherText which, int32_t language) {
    const char* text = vexa::launcherText(options, which, language);
    return text ? text : "(none)";
}

// Here the whole file is the section. Its bytes are gone when this returns, so the options must
// hold their own copy of the texts that the tests look up afterwards.
vexa::PayloadOptions readOptions(const Bytes& tail) {
    Bytes file(300, 0x11);
    file.insert(file.end(), tail.begin(), tail.end());
    vexa::MemoryByteSource source(file.data(), file.size());
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, 0, static_cast<uint32_t>(file.size()), options);
    return options;
}

TEST(PayloadOptions, LauncherTextsComeInTheirLanguageElseTheOneForEvery) {
    using vexa::LauncherText;
    // Language 0 stands for every language: a lookup takes the text of its own language first,
    // then that of language 0, else null. The lengths passed do not count a NUL.
    vexa::PayloadOptions written;
    std::memset(written.logFolder, 'L', 10);
    ASSERT_TRUE(vexa::addLauncherText(written, LauncherText::ProgressText, 0, "Extracting", 10));
    ASSERT_TRUE(vexa::addLauncherText(written, LauncherText::ProgressText, 2, "Entpacken", 9));
    ASSERT_TRUE(vexa::addLauncherText(written, LauncherText::PasswordCaption, 2, "Kennwort", 8));
    ASSERT_TRUE(vexa::addLauncherText(written, LauncherText::LanguageOk, 0, "", 0));
    uint8_t bytes[vexa::kMaxPayloadOptionsSize];
    const vexa::PayloadOptions options = readOptions(Bytes(bytes, bytes + vexa::writePayloadOptions(written, bytes)));
    EXPECT_EQ(std::string(options.logFolder), std::string(10, 'L'));
    struct Row {
        LauncherText which;
        // Wider than the one byte a record stores. 258 is 0x102, so a lookup that cut it to its
        // low byte would take it for language 2 and return "Entpacken".
        int32_t language;
        std::string expected;
    } rows[] = {
        {LauncherText::ProgressText, 2, "Entpacken"},
        {LauncherText::ProgressText, 0, "Extracting"},
        {LauncherText::ProgressText, 1, "Extracting"},
        {LauncherText::ProgressText, 258, "Extracting"},   // no language of that number
        {LauncherText::PasswordCaption, 2, "Kennwort"},
        {LauncherText::PasswordCaption, 1, "(none)"},
        {LauncherText::LanguageOk, 3, ""},                 // given empty: stored, and shown empty
        {LauncherText::DownloadText, 0, "(none)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(textOf(options, row.which, row.language), row.expected)
            << static_cast<int>(row.which) << " " << row.language;
}

TEST(PayloadOptions, DamagedLauncherTextsAreSkippedAndTheRestRead) {
    Bytes fields;
    // A text's value is its LauncherText number, its language and the text with a closing NUL. The
    // lengths are given because the 0 for the language would otherwise end the string. This one
    // lacks the closing NUL and is skipped.
    field(fields, 6, std::string("\x01\x00no NUL", 8));
    field(fields, 6, std::string("\x7F\x00unknown text\0", 15));   // no LauncherText 127
    field(fields, 6, std::string("\x01", 1));                       // no language, no text
    field(fields, 77, "a later field");
    field(fields, 6, std::string("\x01\x00kept\0", 7));
    field(fields, 5, "D:\\Logs");
    const vexa::PayloadOptions options = readOptions(record(fields, 0));
    EXPECT_EQ(textOf(options, vexa::LauncherText::ProgressText, 0), "kept");
    EXPECT_EQ(std::string(options.logFolder), "D:\\Logs");
    // Only the kept text counts: 3 bytes of field header, 2 for number and language, 5 for "kept"
    // with its NUL, 10 in all.
    EXPECT_EQ(options.textsLength, 3u + 2 + 5);
}

TEST(PayloadOptions, LauncherTextsStopAtTheirShareOfTheRecord) {
    vexa::PayloadOptions options;
    const std::string text(vexa::kMaxLauncherTextLength, 't');
    EXPECT_FALSE(vexa::addLauncherText(options, vexa::LauncherText::InitCaption, 0, text.data(), text.size() + 1));
    size_t added = 0;
    while (vexa::addLauncherText(options, vexa::LauncherText::InitCaption, 1, text.data(), text.size())) ++added;
    // Adding the same text and language again does not replace the earlier one, so each addition
    // uses up a header, the text and its NUL until the next no longer fits.
    EXPECT_EQ(added, vexa::kMaxLauncherTextsLength / (vexa::kLauncherTextHeaderSize + text.size() + 1));
    // The fullest record still fits the bound, with every other field too.
    std::memset(options.logFolder, 'L', vexa::kMaxLogFolderLength);
    // Setting the bits is enough to have all four pins written; their content does not matter for
    // the size.
    options.pinned = 0b1111;
    uint8_t bytes[vexa::kMaxPayloadOptionsSize];
    const uint32_t size = vexa::writePayloadOptions(options, bytes);
    EXPECT_LE(size, vexa::kMaxPayloadOptionsSize);
    EXPECT_EQ(readOptions(Bytes(bytes, bytes + size)).textsLength, options.textsLength);
}

}  // namespace
