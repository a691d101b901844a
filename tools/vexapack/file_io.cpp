#include "file_io.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "pack_error.h"
#include "utf8_path.h"

namespace vexapack {

namespace {

std::string reason() { return std::strerror(errno); }

// On Windows the narrow fopen reads its name in the ANSI code page; the wide
// one takes every name.
std::FILE* openForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// O_EXCL: the temporary name is never an existing file (or a link planted
// under that name).
std::FILE* createNew(const std::filesystem::path& path) {
#ifdef _WIN32
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
#endif
}

int currentProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

}  // namespace

bool seekFile(std::FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

int64_t tellFile(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

FileByteSource::FileByteSource(const std::filesystem::path& file) {
    file_ = openForReading(file);
    if (!file_) throw PackError(utf8Of(file) + ": " + reason());
}

FileByteSource::~FileByteSource() {
    if (file_) std::fclose(file_);
}

int32_t FileByteSource::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
    return got == 0 && std::ferror(file_) ? -1 : static_cast<int32_t>(got);
}

bool FileByteSource::seekTo(int64_t offset) { return offset >= 0 && seekFile(file_, offset, SEEK_SET); }

int64_t FileByteSource::position() { return tellFile(file_); }

int64_t FileByteSource::size() {
    int64_t here = position();
    if (!seekFile(file_, 0, SEEK_END)) return -1;
    int64_t end = position();
    seekFile(file_, here, SEEK_SET);
    return end;
}

PendingOutput::PendingOutput(const std::filesystem::path& target) : target_(target) {
    static std::atomic<int> counter{0};
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        temporary_ = target_;
        temporary_ += ".vexapack-" + std::to_string(currentProcessId()) + "-" + std::to_string(counter++);
        file_ = createNew(temporary_);
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) throw PackError(utf8Of(target_) + ": cannot create a file beside it: " + reason());
}

PendingOutput::~PendingOutput() {
    if (file_) std::fclose(file_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void PendingOutput::write(const void* data, size_t length) {
    if (length > 0 && std::fwrite(data, 1, length, file_) != length)
        throw PackError(utf8Of(target_) + ": cannot write: " + reason());
}

void PendingOutput::writeAt(int64_t offset, const void* data, size_t length) {
    int64_t end = tellFile(file_);
    if (!seekFile(file_, offset, SEEK_SET)) throw PackError(utf8Of(target_) + ": cannot seek: " + reason());
    write(data, length);
    seekFile(file_, end, SEEK_SET);
}

void PendingOutput::commit() {
    bool failed = std::fflush(file_) != 0 || std::ferror(file_);
    failed = std::fclose(file_) != 0 || failed;
    file_ = nullptr;
    if (failed) throw PackError(utf8Of(target_) + ": cannot write: " + reason());
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) throw PackError(utf8Of(target_) + ": cannot replace it: " + error.message());
    committed_ = true;
}

InputFile::InputFile(const std::filesystem::path& file) : path_(file) {
    file_ = openForReading(file);
    if (!file_) throw PackError(utf8Of(file) + ": " + reason());
}

InputFile::~InputFile() {
    if (file_) std::fclose(file_);
}

size_t InputFile::read(void* buffer, size_t count) {
    size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) throw PackError(utf8Of(path_) + ": cannot read: " + reason());
    return got;
}

}  // namespace vexapack
