/*
 * Reads a packed launcher front to back into one PayloadReport. The walk locates the section,
 * reads the configuration block and the language list from consecutive positions, and takes the
 * place where that list ends as the start of the streams, so the order of these steps is part of
 * the format. One descrambler state runs from the password check through the package and is
 * rewound for each transform. Damage is added to the report's problems as text, and the walk goes
 * on for as long as later parts can still be located.
 */
#include "readback/payload_walk.h"

#include <cstring>
#include <memory>

#include "format/crc32.h"
#include "format/little_endian.h"
#include "format/number_text.h"
#include "format/payload_index.h"
#include "format/payload_options.h"
#include "format/setting_keys.h"
#include "format/pe_security.h"
#include "format/prerequisite.h"
#include "format/scramble.h"
#include "format/stream_copy.h"

namespace vexapack {

namespace {

// Streams are checked (and descrambled) in blocks of this size; the launcher
// reads 1 MiB blocks, and any multiple of four descrambles alike
// (format/scramble.h).
constexpr int32_t kBlockSize = 65536;
static_assert(kBlockSize % 4 == 0, "a block with a tail would descramble differently from the launcher's reads");

// Good for one walk: walk() moves report_ out, and state_ and untrusted_ keep their last values.
// The source and the password are held by reference and must outlive the walker.
class PayloadWalker {
public:
    PayloadWalker(vexa::ByteSource& source, const std::optional<std::string>& password, StreamSink* sink)
        : source_(source), password_(password), sink_(sink), buffer_(kBlockSize) {
        // Every stream copy is handed crc_, so the tables must be filled before the first one.
        vexa::buildCrcTables(crc_);
    }

    // Each early return leaves the later fields at their defaults. A file without a payload
    // section adds no problem, so sound() is true for it; callers have to look at search as well.
    PayloadReport walk() {
        report_.fileSize = source_.size();
        uint8_t probe[vexa::kHeaderProbeSize] = {};
        // The same probe buffer goes to the locator first and then to the certificate reader, so
        // these two calls keep this order.
        report_.search = vexa::locatePayloadSection(source_, probe, report_.section);
        report_.certificateTable = vexa::readCertificateTable(source_, probe);
        if (report_.search != vexa::SectionSearch::Payload) return std::move(report_);
        // Comes before the block is read, so that a truncated file is reported as such even when
        // the block turns out unreadable.
        checkSectionBound();
        report_.blockReadable = vexa::readConfigBlock(source_, report_.block);
        if (!report_.blockReadable) {
            problem("the configuration block is unreadable or corrupt");
            return std::move(report_);
        }
        checkFileSize();
        readLanguages();
        // Has to run before walkStreams: it decides whether locked streams can be descrambled and
        // leaves state_ where the package's scrambling begins.
        checkPassword();
        walkStreams();
        checkLauncherTexts();
        return std::move(report_);
    }

private:
    const vexa::ConfigBlock& block() const { return report_.block; }

    void problem(const std::string& text) { report_.problems.push_back(text); }

    // Windows loads no image whose section data runs past the end of its
    // file, so such a launcher never starts.
    void checkSectionBound() {
        // Added in 64 bits: 0xFFFFF000 + 0x2000 gives 0x100001000, where a 32-bit sum would wrap
        // to 0x1000 and pass the test below. A section that ends exactly at the end of the file is
        // fine.
        const int64_t end = int64_t{report_.section.rawOffset} + report_.section.rawSize;
        if (end > report_.fileSize)
            problem("the .VEXA section runs past the end of the file: it ends at " + std::to_string(end) +
                    ", the file has " + std::to_string(report_.fileSize) + " bytes");
    }

    // As the launcher checks it: a certificate table appended by signing is
    // not counted.
    void checkFileSize() {
        int32_t expected = block().expectedFileSize;
        int64_t unsignedSize = vexa::sizeBeforeSigning(source_, report_.certificateTable);
        // An expected size of 0 means that none was recorded, and nothing is compared. A file of
        // 508000 bytes whose certificate table accounts for 8000 of them matches an expected
        // 500000.
        if (expected != 0 && expected != unsignedSize)
            problem("expectedFileSize " + std::to_string(expected) + " differs from the file size " +
                    std::to_string(unsignedSize) +
                    (unsignedSize != report_.fileSize ? " (without its certificate table)" : ""));
    }

    // Consumes the whole field but keeps only the text before its first NUL: a 6-byte field
    // "abc\0xy" gives "abc" and the source still moves on by 6. strnlen stops at the field's end
    // when there is no NUL.
    bool readText(uint32_t length, std::string& text) {
        text.assign(length, '\0');
        if (!source_.readExact(text.data(), static_cast<int32_t>(length))) return false;
        text.resize(strnlen(text.c_str(), length));
        return true;
    }

    // Continues at the source's current position. The first two texts have their lengths in the
    // block, while each further one is preceded by its own. A failed read ends the list, and the
    // entries read until then stay in the report.
    void readLanguages() {
        bool ok = readText(block().length(vexa::kLanguagePromptLength), report_.languagePrompt) &&
                  readText(block().length(vexa::kFirstLanguageLength), report_.firstLanguage);
        for (int i = 0; ok && i < block().furtherLanguageCount(); ++i) {
            uint8_t length[2];
            std::string entry;
            // The length is two bytes, low byte first: 05 01 is 5 + 256 = 261. && makes sure that
            // it is read before it is used.
            ok = source_.readExact(length, 2) && readText(static_cast<uint32_t>(length[0] | length[1] << 8), entry);
            if (ok) report_.furtherLanguages.push_back(entry);
        }
        if (!ok) problem("the language list runs past the end of the file");
    }

    // The stored length is one more than the number of characters: 9 means a password of 8, while
    // 0 and 1 mean that there is none and the result stays NotLocked. The typed password is
    // scrambled and compared in that form; the stored one is never turned back into plain text.
    void checkPassword() {
        int n = block().passwordLength() - 1;
        if (n <= 0) return;
        if (!password_) {
            report_.password = PasswordCheck::NotGiven;
            return;
        }
        // A copy, because scramblePassword works in place.
        std::string typed = *password_;
        state_ = vexa::kScrambleSeed;
        // Comparing the lengths first also keeps the scrambling and memcmp, which both work on n
        // bytes, inside the typed text.
        bool matches = static_cast<int>(typed.size()) == n;
        if (matches) {
            vexa::scramblePassword(state_, typed.data(), n);
            matches = std::memcmp(typed.data(), block().storedPassword, static_cast<size_t>(n)) == 0;
        }
        report_.password = matches ? PasswordCheck::Matches : PasswordCheck::Wrong;
        if (!matches) problem("the password does not match");
    }

    // The launcher skips a damaged text, and one for a language that the
    // list does not have is never shown: both are damage, as a bad stream is.
    void checkLauncherTexts() {
        const uint32_t refused =
            vexa::refusedLauncherTexts(source_, report_.section.rawOffset, report_.section.rawSize);
        if (refused > 0)
            problem(std::to_string(refused) + (refused == 1 ? " launcher text of the options record is"
                                                            : " launcher texts of the options record are") +
                    " damaged; the launcher skips " + (refused == 1 ? "it" : "them"));
        vexa::PayloadOptions options;
        vexa::readPayloadOptions(source_, report_.section.rawOffset, report_.section.rawSize, options);
        // Each field gives its data length in bytes 1 and 2, so a length of 32 puts the next field
        // kOptionFieldHeaderSize + 32 bytes further on.
        for (uint32_t at = 0; at < options.textsLength;
             at += vexa::kOptionFieldHeaderSize + vexa::loadLittleEndian16(options.texts + at + 1)) {
            const uint8_t* field = options.texts + at;
            // Byte 4 is the language number. With two further languages 0, 1 and 2 pass and 3 is
            // reported.
            if (field[0] != vexa::kLauncherTextField || field[4] <= report_.furtherLanguages.size()) continue;
            problem(std::string(vexa::nameOf(vexa::settingOf(static_cast<vexa::LauncherText>(field[3])))) +
                    std::to_string(field[4]) + ": a launcher text for language " + std::to_string(field[4]) +
                    ", which the language list does not have; the launcher never shows it");
        }
    }

    // Behind the transforms, the packed prerequisites in the order of their
    // numbers; the options record says which are packed and how long.
    void walkPrerequisites() {
        vexa::PayloadOptions& options = *options_;
        vexa::readPayloadOptions(source_, report_.section.rawOffset, report_.section.rawSize, options);
        // Where the next packed prerequisite starts. If the transforms end at 900000 and number 1
        // takes 50000 bytes, the next packed one starts at 950000, even when number 2 lies between
        // them without a stream.
        int64_t next = index_.streamsEnd();
        for (int n = 1; n <= vexa::kMaxPrerequisites; ++n) {
            auto value = [&](vexa::PrerequisiteKey key) {
                return vexa::prerequisiteText(options, static_cast<uint8_t>(key), n);
            };
            // A missing name ends the list, whereas a missing stream size only means that this
            // prerequisite is not packed.
            if (!value(vexa::PrerequisiteKey::Name)) break;
            const char* size = value(vexa::PrerequisiteKey::StreamSize);
            if (!size) continue;
            const size_t before = report_.streams.size();
            const int32_t length = vexa::parseDecimal(size);
            walkStream(StreamId::prerequisite(n), length, {next, length}, false);
            next += length;
            // walkStream adds no entry for a size of 0; without this test the name would land on
            // the stream before it.
            if (report_.streams.size() > before) {
                const char* name = value(vexa::PrerequisiteKey::File);
                report_.streams.back().storedName = name ? name : "";
            }
        }
    }

    bool canDescramble() const { return report_.password == PasswordCheck::Matches; }

    // The 9x field also holds the .NET update, the NT field the framework.
    int32_t runtimeStreamSize(vexa::RuntimeKind kind) const {
        const bool nineXField = kind == vexa::RuntimeKind::Runtime9X || kind == vexa::RuntimeKind::RuntimeDotNetUpdate;
        return nineXField ? block().streamSize9X : block().streamSizeNT;
    }

    // In the launcher's order, at the places its index gives. The sizes
    // come from the block and the transforms' length words as they stand,
    // so that a damaged one is named with its value.
    void walkStreams() {
        // The source must still stand right behind the language list, since its position is taken
        // as the start of the streams.
        index_.build(source_, block(), source_.position());
        const bool dotNet = block().dotNetMode;
        using vexa::RuntimeKind;
        for (RuntimeKind kind : dotNet ? kDotNetRuntimes : kInstallerRuntimes)
            walkStream(StreamId::ofRuntime(kind), runtimeStreamSize(kind), index_.runtime(kind), false);
        const bool locked = block().passwordLength() > 1;
        if (!block().hasPackageLocation())
            walkStream(StreamId::package(), block().streamSizePackage, index_.package(), locked);
        // Every transform is descrambled from this same state, so none depends on the one before
        // it. Without a packed package it is the state that the password left.
        const int32_t afterPackage = state_;
        for (int n = 1; n <= block().furtherLanguageCount(); ++n) {
            const vexa::StreamEntry entry = index_.transform(n);
            // The index gives the offset of the content, and the length word stands in the 4 bytes
            // before it: for content at 120004 it is read at 120000.
            const int64_t lengthWord = entry.offset - kChunkLengthSize;
            if (untrusted_ || lengthWord + kChunkLengthSize > report_.fileSize || !source_.seekTo(lengthWord)) {
                problem("transform " + std::to_string(n) + ": its length runs past the end of the file");
                // Leaves out the prerequisites too, because their place follows from the end of
                // the transforms.
                return;
            }
            const uint32_t size = vexa::readTransformLength(source_);
            state_ = afterPackage;
            walkStream(StreamId::transform(n), size, entry, locked);
        }
        walkPrerequisites();
    }

    // Adds one report for a stream, or none when its size is 0. The size includes the CRC trailer
    // and is 64 bits wide, so that an absurd value can be named as it was read.
    void walkStream(const StreamId& id, int64_t size, const vexa::StreamEntry& entry, bool scrambled) {
        if (size == 0) return;
        StreamReport stream;
        stream.id = id;
        // Behind a damaged size nothing can be trusted: the walk stands at the file's end.
        stream.offset = untrusted_ ? report_.fileSize : entry.offset;
        stream.size = size;
        const std::string name = streamKindName(id);
        // In a file of 1000 bytes a stream at 900 may have a size of 100 but not 101. Once
        // untrusted_ is set the offset is the file size, so every later stream that is not empty
        // ends up here as well.
        if (size < vexa::kStreamTrailerSize || size > 0x7FFFFFFF || stream.offset + size > report_.fileSize ||
            !source_.seekTo(stream.offset)) {
            stream.status = StreamStatus::Damaged;
            report_.streams.push_back(stream);
            problem(name + ": its size " + std::to_string(size) + " does not fit the file");
            untrusted_ = true;
            return;
        }
        // The content cannot be checked without the password, so only the stored CRC is picked up
        // from behind it. The sink is not called, and being locked is no problem in itself.
        if (scrambled && !canDescramble()) {
            stream.status = StreamStatus::Locked;
            if (source_.skip(size - vexa::kStreamTrailerSize)) readTrailer(stream);
            report_.streams.push_back(stream);
            return;
        }
        // The sink gets the content before the CRC is known; only the report passed to end()
        // carries the final status.
        if (sink_) sink_->begin(stream);
        copyContent(stream, scrambled);
        if (stream.status == StreamStatus::Damaged) problem(name + ": its CRC-32 does not match");
        if (sink_) sink_->end(stream);
        report_.streams.push_back(stream);
    }

    // Passes the plain content on to the caller's sink, if any.
    class ForwardingSink final : public vexa::ByteSink {
    public:
        explicit ForwardingSink(StreamSink* sink) : sink_(sink) {}
        bool write(const uint8_t* data, int32_t count) override {
            if (sink_) sink_->write(data, static_cast<size_t>(count));
            return true;
        }

    private:
        StreamSink* sink_;
    };

    // Through the launcher's own copy routine, so that the descrambler, the
    // CRC and the trailer check are the ones the launcher runs.
    void copyContent(StreamReport& stream, bool scrambled) {
        ForwardingSink forward(sink_);
        // The cast holds because walkStream refuses sizes above 0x7FFFFFFF. A scrambled stream
        // advances state_ itself, so the next one can carry on from it; a plain stream gets no
        // state and leaves it untouched.
        vexa::StreamCopy copy{source_, static_cast<int32_t>(stream.size), scrambled ? &state_ : nullptr, forward,
                              nullptr, buffer_.data(), kBlockSize, crc_};
        vexa::CopyReport copied = vexa::copyStream(copy);
        stream.computedCrc = copied.computedCrc;
        stream.storedCrc = copied.storedCrc;
        stream.status = copied.result == vexa::CopyResult::Copied ? StreamStatus::Ok : StreamStatus::Damaged;
    }

    bool readTrailer(StreamReport& stream) {
        uint8_t trailer[4];
        if (!source_.readExact(trailer, 4)) return false;
        stream.storedCrc = vexa::loadLittleEndian32(trailer);
        return true;
    }

    static constexpr int64_t kChunkLengthSize = 4;
    static constexpr vexa::RuntimeKind kInstallerRuntimes[] = {vexa::RuntimeKind::Runtime9X,
                                                               vexa::RuntimeKind::RuntimeNT};
    static constexpr vexa::RuntimeKind kDotNetRuntimes[] = {vexa::RuntimeKind::RuntimeDotNet,
                                                            vexa::RuntimeKind::RuntimeDotNetUpdate};

    vexa::ByteSource& source_;
    vexa::PayloadIndex index_;
    // Set by the first stream whose size does not fit and never cleared, since the places of all
    // later streams build on that size.
    bool untrusted_ = false;
    const std::optional<std::string>& password_;
    StreamSink* sink_;
    std::vector<uint8_t> buffer_;
    vexa::CrcState crc_ = {};
    int32_t state_ = 0;
    PayloadReport report_;
    std::unique_ptr<vexa::PayloadOptions> options_ = std::make_unique<vexa::PayloadOptions>();
};

}  // namespace

// Without a sink the streams are only checked. Without a password the locked ones are listed as
// Locked.
PayloadReport walkPayload(vexa::ByteSource& source, const std::optional<std::string>& password, StreamSink* sink) {
    return PayloadWalker(source, password, sink).walk();
}

}  // namespace vexapack
