#include "file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pack_error.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Reads errno at the moment of the call, so calls that may change errno must not come between the
// failure and this one.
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
std::FILE* createNew(const std::filesystem::path& path, OutputKind kind) {
#ifdef _WIN32
    (void)kind;
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    // O_CLOEXEC keeps the descriptor out of any program started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kind == OutputKind::Program ? 0777 : 0666);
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

// Plain fseek takes a long, which has 32 bits on Windows and could not reach past 2 GiB.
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
    // -1 only when an error came before any byte; bytes read ahead of an error are returned first.
    return got == 0 && std::ferror(file_) ? -1 : static_cast<int32_t>(got);
}

bool FileByteSource::seekTo(int64_t offset) { return offset >= 0 && seekFile(file_, offset, SEEK_SET); }

int64_t FileByteSource::position() { return tellFile(file_); }

// Measures by seeking to the end and back, so the reading position is kept; -1 when the file
// cannot seek.
int64_t FileByteSource::size() {
    int64_t here = position();
    if (!seekFile(file_, 0, SEEK_END)) return -1;
    int64_t end = position();
    seekFile(file_, here, SEEK_SET);
    return end;
}

namespace {

int rememberNothing(const std::filesystem::path&) { return -1; }
void forgetNothing(int) {}
void neverStop() {}

OutputWatch outputWatch{rememberNothing, forgetNothing, neverStop};

}  // namespace

void watchOutputs(const OutputWatch& watch) { outputWatch = watch; }

PendingOutput::PendingOutput(const std::filesystem::path& target, OutputKind kind) : target_(target) {
    static std::atomic<int> counter{0};
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        temporary_ = target_;
        temporary_ += ".vexapack-" + std::to_string(currentProcessId()) + "-" + std::to_string(counter++);
        interruptSlot_ = outputWatch.remember(temporary_);   // before it exists, so no moment is unguarded
        file_ = createNew(temporary_, kind);
        const int error = errno;
        // Large blocks go straight to the file; stdio's buffer would only
        // split each of them in two.
        if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
        if (!file_) outputWatch.forget(interruptSlot_);
        errno = error;
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) throw PackError(utf8Of(target_) + ": cannot create a file beside it: " + reason());
}

PendingOutput::~PendingOutput() {
    if (file_) std::fclose(file_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        outputWatch.forget(interruptSlot_);
    }
}

void PendingOutput::write(const void* data, size_t length) {
    outputWatch.stopWhenInterrupted();
    if (length > 0 && std::fwrite(data, 1, length, file_) != length)
        throw PackError(utf8Of(target_) + ": cannot write: " + reason());
}

bool PendingOutput::copyFrom(int input, uint64_t offset, size_t count, size_t& got) {
    got = 0;
#ifdef _WIN32
    (void)input, (void)offset, (void)count;
    return false;
#else
    outputWatch.stopWhenInterrupted();
    off_t from = static_cast<off_t>(offset);
    const ssize_t copied = ::copy_file_range(input, &from, ::fileno(file_), nullptr, count, 0);
    if (copied >= 0) {
        got = static_cast<size_t>(copied);
        return true;
    }
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) return false;
    throw PackError(utf8Of(target_) + ": cannot write: " + reason());
#endif
}

void PendingOutput::writeAt(int64_t offset, const void* data, size_t length) {
    // Remembered so that the next write continues after the data already there, not after the
    // patch.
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
    outputWatch.forget(interruptSlot_);
}

InputFile::InputFile(const std::filesystem::path& file, const std::string& origin)
    : name_(origin.empty() ? utf8Of(file) : origin + ": " + utf8Of(file)) {
    file_ = openForReading(file);
    if (!file_) throw PackError(name_ + ": " + reason());
}

InputFile::~InputFile() {
#ifndef _WIN32
    if (mapped_) ::munmap(const_cast<uint8_t*>(mapped_), static_cast<size_t>(mappedSize_));
#endif
    if (file_) std::fclose(file_);
}

std::span<const uint8_t> InputFile::next(size_t count) {
#ifndef _WIN32
    // Windows of the file are mapped (and filled in one go) in turn, so the
    // memory in use stays at one window whatever the file's size.
    constexpr uint64_t kWindow = 4 << 20;
    if (count <= kWindow && !mapFailed_) {
        // Remaps when the request leaves the view. In a 10 MiB file at position 5 MiB the view
        // runs from 4 to 10 MiB; as it may span two windows, a request of up to 4 MiB fits unless
        // the file ends first. At 9 MiB a request for 4 MiB moves the start to 8 MiB and gets the
        // last 1 MiB.
        if (position_ + count > windowStart_ + mappedSize_ || !mapped_) {
            if (mapped_) ::munmap(const_cast<uint8_t*>(mapped_), static_cast<size_t>(mappedSize_));
            mapped_ = nullptr;
            struct stat info = {};
            const int fd = ::fileno(file_);
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                windowStart_ = position_ / kWindow * kWindow;
                const uint64_t end = std::min<uint64_t>(windowStart_ + 2 * kWindow, info.st_size);
                mappedSize_ = end > windowStart_ ? end - windowStart_ : 0;
                void* view = mappedSize_ == 0 ? MAP_FAILED
                                              : ::mmap(nullptr, static_cast<size_t>(mappedSize_), PROT_READ,
                                                       MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(windowStart_));
                if (view != MAP_FAILED) mapped_ = static_cast<const uint8_t*>(view);
            }
            mapFailed_ = !mapped_ && position_ == 0;   // not mappable: read it instead
        }
        if (mapped_) {
            const uint64_t available = windowStart_ + mappedSize_ - position_;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(count, available));
            const uint8_t* at = mapped_ + (position_ - windowStart_);
            position_ += take;
            return {at, take};
        }
        // A file of exactly 8 MiB, read to its end, has nothing left to map at 8 MiB; the empty
        // span marks the end.
        if (position_ > 0) return {};   // the file ended (or shrank) here
    }
#endif
    buffer_.resize(count);
    const size_t got = read(buffer_.data(), count);
    position_ += got;
    return {buffer_.data(), got};
}

int InputFile::descriptor() const {
#ifdef _WIN32
    return _fileno(file_);
#else
    return ::fileno(file_);
#endif
}

size_t InputFile::read(void* buffer, size_t count) {
    size_t got = std::fread(buffer, 1, count, file_);
    // A short count without the error flag is simply the end of the file.
    if (got < count && std::ferror(file_)) throw PackError(name_ + ": cannot read: " + reason());
    return got;
}

}  // namespace vexapack
