/*
 * Decides whether a path may be used as the output, without creating or changing anything.
 * refuseUnsafeOutput first asks whatStandsThere for the kind of thing at the path, then compares
 * the path with each input through sameFile. Files are compared by their identity in the file
 * system and not by their spelling, so a relative path or a link to an input is recognised. A
 * plain return means yes; a refusal is a PackError.
 */
#include "cli/output_guard.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "pack_error.h"
#include "text/ini_file.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

#ifdef _WIN32
// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension, name devices in
// every folder; "\\.\" and "\\?\" paths reach devices and volumes directly.
bool isWindowsDeviceName(const std::filesystem::path& path) {
    const std::string text = utf8Of(path);
    if (text.rfind("\\\\.\\", 0) == 0 || text.rfind("//./", 0) == 0) return true;
    std::string stem = lowerCase(utf8Of(path.filename()));
    // Cuts at the first dot, not the last: "Aux .tar.gz" becomes "aux ", and the loop below strips
    // the space.
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == ':')) stem.pop_back();
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" || stem == "conout$")
        return true;
    // The exact length keeps "com10" and "common" usable as names.
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The volume's serial number and the two halves of the file index; only all three together
// identify a file.
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
};

bool identityOf(const std::filesystem::path& path, FileIdentity& identity) {
    // Access 0 asks for attributes only, and sharing everything lets this work while others have
    // the file open. OPEN_EXISTING never creates the file, and a folder can be opened only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file = CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool ok = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    // Filled in even when the query failed, so identity counts only if the result is true.
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return ok;
}
#endif

// Empty when output may be written; else what it is.
std::string whatStandsThere(const std::filesystem::path& output) {
    const std::string text = utf8Of(output);
    // A trailing separator names a folder even if nothing exists there yet, which the queries
    // below could not tell.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) return "a folder";
#ifdef _WIN32
    if (isWindowsDeviceName(output)) return "a device";
    std::error_code error;
    const auto status = std::filesystem::status(output, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return "";
    if (status.type() == std::filesystem::file_type::directory) return "a folder";
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file";
    return "";
#else
    struct stat info = {};
    // stat follows symbolic links, so a link is judged by its target: one that leads to /dev/null
    // is "a device".
    if (::stat(output.c_str(), &info) != 0) return "";   // nothing there (or nothing we can see): creating it tells
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return "";
#endif
}

}  // namespace

// False when either file cannot be queried, so an output that does not exist yet matches no input.
// Two hard links to one file are the same file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef _WIN32
    FileIdentity x, y;
    return identityOf(a, x) && identityOf(b, y) && x.volume == y.volume && x.high == y.high && x.low == y.low;
#else
    struct stat x = {}, y = {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

// Call it before the output is opened. The first input that matches is the one named in the
// message.
void refuseUnsafeOutput(const std::filesystem::path& output, const std::vector<GuardedInput>& inputs) {
    const std::string what = whatStandsThere(output);
    if (!what.empty())
        throw PackError(utf8Of(output) + ": is " + what + "; the output must be a new or a regular file");
    // The input's path is added in brackets only when it is spelled differently from the output,
    // since the message already begins with the output's path.
    for (const GuardedInput& input : inputs)
        if (sameFile(output, input.path))
            throw PackError(utf8Of(output) + ": is " + input.what +
                            (input.path == output ? "" : " (" + utf8Of(input.path) + ")") +
                            "; vexapack does not overwrite its inputs");
}

}  // namespace vexapack
