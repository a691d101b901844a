#pragma once
// The launcher's own executable as a ByteSource: one handle for the whole
// run. The configuration reads the block and the list from it in order; a
// phase that copies a stream seeks to the stream's entry first.

#include "os/files.h"
#include "format/byte_source.h"

namespace vexa {

class SelfFile final : public ByteSource {
public:
    void attach(Files* files, FileHandle handle) { files_ = files; handle_ = handle; }
    bool isOpen() const { return handle_ != kNoFile; }
    FileHandle handle() const { return handle_; }

    int32_t read(void* buffer, int32_t count) override {
        return isOpen() ? files_->readFile(handle_, buffer, count) : -1;
    }
    bool seekTo(int64_t offset) override {
        return isOpen() && files_->seekFile(handle_, offset, SeekFrom::Start) == offset;
    }
    int64_t position() override { return isOpen() ? files_->seekFile(handle_, 0, SeekFrom::Current) : -1; }
    int64_t size() override {
        if (!isOpen()) return -1;
        int64_t here = position();
        int64_t end = files_->seekFile(handle_, 0, SeekFrom::End);
        files_->seekFile(handle_, here, SeekFrom::Start);
        return end;
    }
    void close() {
        if (isOpen()) files_->closeFile(handle_);
        handle_ = kNoFile;
    }

private:
    Files* files_ = nullptr;
    FileHandle handle_ = kNoFile;
};

}  // namespace vexa
