/*
 * Backs the fake platform with in-memory state: tests fill the public maps and scripts, and the
 * overrides read them, copy text into the caller's buffer and record what was asked. A file handle
 * is only a number that leads through open_ to a path and a position, while the bytes sit in files
 * under that path, so handles on one path share content but not position. Registry, INI,
 * environment and library names are lowered before a lookup; file paths must match exactly, letter
 * case included. Scripted answers and exit codes are used up front to back, with a default once
 * none are left.
 */
#include "fake_os/fake_os.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "base/fixed_text.h"
#include "payload/message_texts.h"

namespace vexa::test {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The carriage return is in the set because setIni splits at line feeds only, which leaves one on
// each line of CR LF text. Blanks inside the text stay.
std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The count returned matters to callers: executablePath takes one below the text's size as a sign
// that the text was cut.
size_t giveText(const std::string& text, char* buffer, size_t capacity) {
    return copyText(buffer, capacity, text.c_str());
}

}  // namespace

// Builds the one spelling under which a key is stored and found: CurrentUser with "Software\Demo"
// gives "hkcu\software\demo". The root is lowered too, so a test that fills the registry map
// directly must use this form.
std::string registryPath(RegistryRoot root, const std::string& key) {
    const char* name = root == RegistryRoot::ClassesRoot    ? "HKCR"
                       : root == RegistryRoot::CurrentUser ? "HKCU"
                                                           : "HKLM";
    return lower(std::string(name) + "\\" + key);
}

FakeOs::FakeOs() {
    resourceStrings = {
        {VEXA_STRING_ADMIN_ERROR, VEXA_TEXT_ADMIN_ERROR}, {VEXA_STRING_CRC_ERROR, VEXA_TEXT_CRC_ERROR},
        {VEXA_STRING_SPACE_ERROR, VEXA_TEXT_SPACE_ERROR}, {VEXA_STRING_REBOOT, VEXA_TEXT_REBOOT},
        {VEXA_STRING_EXIST_ERROR, VEXA_TEXT_EXIST_ERROR}, {VEXA_STRING_INTERNET, VEXA_TEXT_INTERNET},
        {VEXA_STRING_MIN_VER_MESSAGE, VEXA_TEXT_MIN_VER_MESSAGE},
    };
}

void FakeOs::setRegistry(RegistryRoot root, const std::string& key, const std::string& value,
                         const std::string& text) {
    registry[registryPath(root, key)][lower(value)] = text;
}

bool FakeOs::hasRegistryValue(RegistryRoot root, const std::string& key, const std::string& value) const {
    auto k = registry.find(registryPath(root, key));
    return k != registry.end() && k->second.count(lower(value)) != 0;
}

// A missing value and an empty one both come back as ""; hasRegistryValue tells them apart.
std::string FakeOs::registryText(RegistryRoot root, const std::string& key, const std::string& value) const {
    auto k = registry.find(registryPath(root, key));
    if (k == registry.end()) return "";
    auto v = k->second.find(lower(value));
    return v == k->second.end() ? "" : v->second;
}

void FakeOs::setIni(const std::string& path, const std::string& text) {
    auto& ini = profiles[lower(path)];
    // A second call for the same path replaces the whole file instead of merging into it.
    ini.clear();
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        line = trim(line);
        // The empty test must come first, since line[0] here and front() and back() below need at
        // least one character.
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(line.substr(1, line.size() - 2));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Only the first equals sign splits, so " Name = A=B " stores "A=B" under "name". A
        // repeated key keeps its last value, and keys ahead of any section header land in the
        // section named "".
        ini[section][lower(trim(line.substr(0, equals)))] = trim(line.substr(equals + 1));
    }
}

std::string FakeOs::fileText(const std::string& path) const {
    auto f = files.find(path);
    return f == files.end() ? "" : std::string(f->second.begin(), f->second.end());
}

// As the system does: a path that does not fit is cut, and the whole
// capacity is reported.
size_t FakeOs::executablePath(char* buffer, size_t capacity) {
    size_t length = giveText(executable, buffer, capacity);
    return length < executable.size() ? capacity : length;
}

bool FakeOs::setEnvironmentVariable(const char* name, const char* value) {
    // A null value leaves the name defined as empty, so expandEnvironment replaces %name% with
    // nothing instead of keeping it as written.
    environment[lower(name)] = value ? value : "";
    return true;
}

bool FakeOs::expandEnvironment(const char* text, char* buffer, size_t capacity) {
    std::string out, in = text;
    for (size_t i = 0; i < in.size(); ++i) {
        size_t close = in[i] == '%' ? in.find('%', i + 1) : std::string::npos;
        // environment.end() stands both for "no closing percent sign" and for "unknown name". In
        // either case just the one character is copied, so "50%" and "%unknown%" come through
        // unchanged, and a closing sign may still open the next name.
        auto variable = close == std::string::npos ? environment.end()
                                                   : environment.find(lower(in.substr(i + 1, close - i - 1)));
        if (variable != environment.end()) {
            out += variable->second;
            // Moves to the closing percent sign; the loop's own increment then steps past it.
            i = close;
        } else {
            out += in[i];
        }
    }
    giveText(out, buffer, capacity);
    // The comparison is strict to leave room for the terminator. On false the buffer has already
    // been given its text.
    return out.size() < capacity;
}

size_t FakeOs::systemFolder(char* buffer, size_t capacity) { return giveText(systemFolderPath, buffer, capacity); }
size_t FakeOs::windowsFolder(char* buffer, size_t capacity) { return giveText(windowsFolderPath, buffer, capacity); }

FileHandle FakeOs::openFile(const std::string& path, bool writable) {
    if (writable) pathsWritten.push_back(path);
    // Numbers are not reused, so a closed handle stays unknown to the calls that look it up in
    // open_.
    FileHandle handle = nextHandle_++;
    open_[handle] = OpenFile{path, 0, writable};
    return handle;
}

FileHandle FakeOs::openForReading(const char* path) {
    if (!fileExists(path)) return kNoFile;
    return openFile(path, false);
}

FileHandle FakeOs::openForReadWrite(const char* path) {
    if (!fileExists(path)) return kNoFile;
    if (std::find(unwritablePaths.begin(), unwritablePaths.end(), path) != unwritablePaths.end()) return kNoFile;
    return openFile(path, true);
}

FileHandle FakeOs::createOrTruncate(const char* path) {
    if (std::find(unwritablePaths.begin(), unwritablePaths.end(), path) != unwritablePaths.end()) return kNoFile;
    // Runs after the refusal above, so an unwritable file keeps its content. It creates a missing
    // file, and other handles open on the path see it emptied at once.
    files[path].clear();
    return openFile(path, true);
}

FileHandle FakeOs::openForAppend(const char* path) {
    if (std::find(unwritablePaths.begin(), unwritablePaths.end(), path) != unwritablePaths.end()) return kNoFile;
    FileHandle handle = openFile(path, true);
    // Indexing files also creates a missing file, with position 0. The position is set just once,
    // so later writes through another handle do not move it.
    open_[handle].position = static_cast<int64_t>(files[path].size());
    return handle;
}

int32_t FakeOs::readFile(FileHandle file, void* buffer, int32_t count) {
    auto f = open_.find(file);
    if (f == open_.end() || count < 0) return -1;
    const auto& data = files[f->second.path];
    int64_t available = static_cast<int64_t>(data.size()) - f->second.position;
    // With 10 bytes, position 8 and a count of 5, 2 bytes are read and the next call returns 0. A
    // position past the end also reads 0; -1 is kept for an unknown handle or a negative count.
    int32_t n = available <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(count, available));
    if (n > 0) std::memcpy(buffer, data.data() + f->second.position, static_cast<size_t>(n));
    f->second.position += n;
    return n;
}

int32_t FakeOs::writeFile(FileHandle file, const void* data, int32_t count) {
    auto f = open_.find(file);
    if (f == open_.end() || !f->second.writable || count < 0) return -1;
    auto& content = files[f->second.path];
    // The limit is measured from this file's position, not summed over all files. With diskSpace
    // 100, position 90 and a count of 30, 10 bytes are written and 10 is returned: a full disk
    // shows as a short count, not as -1.
    int64_t room = std::max<int64_t>(0, diskSpace - f->second.position);
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, room));
    // Grows the file but never shrinks it, so overwriting the middle keeps the tail. After a seek
    // past the end, the gap is filled with zeros.
    if (content.size() < static_cast<size_t>(f->second.position + n))
        content.resize(static_cast<size_t>(f->second.position + n));
    if (n > 0) std::memcpy(content.data() + f->second.position, data, static_cast<size_t>(n));
    f->second.position += n;
    return n;
}

int64_t FakeOs::seekFile(FileHandle file, int64_t offset, SeekFrom from) {
    auto f = open_.find(file);
    if (f == open_.end()) return -1;
    int64_t base = from == SeekFrom::Start     ? 0
                   : from == SeekFrom::Current ? f->second.position
                                               : static_cast<int64_t>(files[f->second.path].size());
    // A target before the start is refused and the old position kept; one past the end is allowed.
    if (base + offset < 0) return -1;
    f->second.position = base + offset;
    return f->second.position;
}

void FakeOs::closeFile(FileHandle file) {
    auto f = open_.find(file);
    if (f == open_.end()) return;
    // The entry is copied because erasing it invalidates f, and erased before the callback runs so
    // that the callback finds the handle already closed.
    OpenFile closed = f->second;
    open_.erase(f);
    if (closed.writable && onWriterClosed) onWriterClosed(closed.path);
}

bool FakeOs::deleteFile(const char* path) { return files.erase(path) != 0; }

bool FakeOs::createFolder(const char* path) {
    if (isLink(path) || std::find(folders.begin(), folders.end(), path) != folders.end()) return false;
    folders.push_back(path);
    return true;
}

size_t FakeOs::temporaryFolder(char* buffer, size_t capacity) {
    return giveText(temporaryFolderPath, buffer, capacity);
}

bool FakeOs::createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) {
    std::ostringstream name;
    // With folder "C:\Temp", prefix "ab" and a fresh counter this gives "C:\Temp\ab1.TMP"; the
    // tenth name ends in "abA.TMP". The file is created even when its name does not fit the buffer
    // and the call returns false.
    name << folder << (std::string(folder).empty() || std::string(folder).back() == '\\' ? "" : "\\")
         << prefix << std::hex << std::uppercase << ++tempFileCounter << ".TMP";
    files[name.str()].clear();
    pathsWritten.push_back(name.str());
    giveText(name.str(), buffer, capacity);
    return name.str().size() < capacity;
}

bool FakeOs::registryKeyExists(RegistryRoot root, const char* key) {
    // A key outlives its last value, because deleteRegistryValue erases the value alone.
    return registry.count(registryPath(root, key)) != 0;
}

bool FakeOs::readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                              size_t capacity) {
    if (!hasRegistryValue(root, key, value)) return false;
    giveText(registryText(root, key, value), buffer, capacity);
    return true;
}

bool FakeOs::deleteRegistryValue(RegistryRoot root, const char* key, const char* value) {
    auto k = registry.find(registryPath(root, key));
    return k != registry.end() && k->second.erase(lower(value)) != 0;
}

size_t FakeOs::readProfileText(const char* iniPath, const char* section, const char* key,
                               const char* fallback, char* buffer, size_t capacity) {
    auto ini = profiles.find(lower(iniPath));
    if (ini != profiles.end()) {
        auto s = ini->second.find(lower(section));
        if (s != ini->second.end()) {
            auto k = s->second.find(lower(key));
            if (k != s->second.end()) return giveText(k->second, buffer, capacity);
        }
    }
    return giveText(fallback ? fallback : "", buffer, capacity);
}

int FakeOs::readProfileInt(const char* iniPath, const char* section, const char* key, int fallback) {
    char text[64];
    // The one-character fallback marks a key that is missing, which an ordinary value would not
    // match. A key that is present but empty or not numeric gives 0, not the fallback.
    if (readProfileText(iniPath, section, key, "\x01", text, sizeof text) == 1 && text[0] == '\x01')
        return fallback;
    return std::atoi(text);
}

int FakeOs::messageBox(const char* text, const char* caption, uint32_t style, uint32_t codePage) {
    boxes.push_back({text ? text : "", caption ? caption : "", style, codePage});
    if (!boxAnswers.empty()) {
        int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    // The mask keeps the button bits of the style, so icon flags do not affect the default answer.
    return (style & 0xF) == kBoxYesNo ? kAnswerNo : kAnswerOk;
}

size_t FakeOs::loadResourceString(int id, char* buffer, size_t capacity) {
    auto s = resourceStrings.find(id);
    if (s == resourceStrings.end()) {
        if (capacity) buffer[0] = '\0';
        return 0;
    }
    return giveText(s->second, buffer, capacity);
}

intptr_t FakeOs::runModalDialog(DialogId id, DialogEvents&) {
    dialogsShown.push_back(id);
    return onDialog ? onDialog(id) : kAnswerCancel;
}

WindowHandle FakeOs::createProgressWindow(DialogEvents&) {
    // Checked first, so a failed creation is not counted and the previous window's control texts
    // remain.
    if (progressWindowFails) return nullptr;
    ++progressWindowsCreated;
    controlTexts.clear();
    liveProgressWindow = reinterpret_cast<WindowHandle>(nextWindow_++);
    return liveProgressWindow;
}

void FakeOs::destroyWindow(WindowHandle window) {
    if (window == liveProgressWindow) liveProgressWindow = nullptr;
}

void FakeOs::setWindowText(WindowHandle, const char* text, uint32_t codePage) {
    progressCaption = text;
    captionCodePage = codePage;
}

void FakeOs::setControlText(WindowHandle, int control, const char* text, uint32_t codePage) {
    controlTexts[control] = text;
    controlCodePages[control] = codePage;
}

void FakeOs::setProgressPosition(WindowHandle, int position) { progressPositions.push_back(position); }

bool FakeOs::dispatchOneMessage() {
    ++pumpCalls;
    if (onPump) onPump();
    // False says that no message was handled, so a loop that pumps while this returns true ends
    // after one step.
    return false;
}

ProcessHandle FakeOs::startProgram(const char* program, const char* parameters, const char* workingFolder) {
    StartedProgram start{program, parameters ? parameters : "", workingFolder ? workingFolder : ""};
    started.push_back(start);
    // The start is recorded and the hook called before startFails is read. Failed starts therefore
    // show up in started, the hook can still decide this start's outcome or queue its exit code,
    // and a failed start uses up no code.
    if (onStart) onStart(start);
    if (startFails) return nullptr;
    uint32_t code = 0;
    if (!exitCodes.empty()) {
        code = exitCodes.front();
        exitCodes.pop_front();
    }
    uintptr_t handle = nextProcess_++;
    processExit_[handle] = code;
    return reinterpret_cast<ProcessHandle>(handle);
}

bool FakeOs::waitForProcess(ProcessHandle, uint32_t) { return true; }

size_t FakeOs::lastStartFailure(char* buffer, size_t capacity) { return giveText(startFailureText, buffer, capacity); }

size_t FakeOs::shortPathName(const char* path, char* buffer, size_t capacity) {
    auto found = shortPaths.find(path);
    // Zero covers both a missing short form and one that does not fit; a 12-character form needs a
    // capacity of 13.
    if (found == shortPaths.end() || found->second.size() >= capacity) return 0;
    return giveText(found->second, buffer, capacity);
}

uint32_t FakeOs::processExitCode(ProcessHandle process) {
    return processExit_[reinterpret_cast<uintptr_t>(process)];
}

LibraryHandle FakeOs::loadLibrary(const char* name) {
    // Recorded before the lookup, in the caller's spelling, so loads of missing libraries are
    // listed too.
    librariesLoaded.push_back(name);
    auto library = libraries.find(lower(name));
    if (library == libraries.end()) return nullptr;
    uintptr_t handle = nextLibrary_++;
    libraryNames_[handle] = library->first;
    return reinterpret_cast<LibraryHandle>(handle);
}

bool FakeOs::libraryExports(LibraryHandle library, const char* name) {
    auto entry = libraryNames_.find(reinterpret_cast<uintptr_t>(library));
    if (entry == libraryNames_.end()) return false;
    auto& exports = libraries[entry->second];
    auto function = exports.find(name);
    // An export listed with a null pointer counts as absent, which lets a test script a library
    // that lacks one function. Export names are matched with their letter case.
    return function != exports.end() && function->second != nullptr;
}

}  // namespace vexa::test
