#pragma once
// The launcher's own executable, open for the whole run. The configuration
// reads the block and the list from it in order, through the ByteSource
// that the format's readers take; whoever reads a stream by its place in
// the payload reads it with readAt.

#include "format/byte_source.h"
#include "os/files.h"
#include "os/owned.h"

namespace vexa {

class SelfFile final : public ByteSource {
public:
    void open(Files& files, const char* path) {
        files_ = &files;
        file_.reset(files, files.openForReading(path));
    }
    bool isOpen() const { return static_cast<bool>(file_); }
    FileHandle handle() const { return file_.get(); }

    // Reads up to count bytes at offset; leaves the position behind them.
    // -1 when the offset cannot be reached or the read fails.
    int32_t readAt(int64_t offset, void* buffer, int32_t count) { return seekTo(offset) ? read(buffer, count) : -1; }

    int32_t read(void* buffer, int32_t count) override {
        return isOpen() ? files_->readFile(handle(), buffer, count) : -1;
    }
    bool seekTo(int64_t offset) override {
        return isOpen() && files_->seekFile(handle(), offset, SeekFrom::Start) == offset;
    }
    int64_t position() override { return isOpen() ? files_->seekFile(handle(), 0, SeekFrom::Current) : -1; }
    int64_t size() override {
        if (!isOpen()) return -1;
        int64_t here = position();
        int64_t end = files_->seekFile(handle(), 0, SeekFrom::End);
        files_->seekFile(handle(), here, SeekFrom::Start);
        return end;
    }
    void close() { file_.reset(); }

private:
    Files* files_ = nullptr;
    OwnedFile file_;
};

}  // namespace vexa
