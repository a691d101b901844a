// identity_probe SETUP.EXE: reads a packed launcher's identity through the
// calls Explorer and the loader use, and prints it as UTF-8 lines:
//     CompanyName=..., FileDescription=..., ... (the version resource's texts)
//     FileVersion#=a.b.c.d       (its fixed numbers)
//     IconGroups=N               (ExtractIconEx's count)
//     Icon32=loaded|missing      (the first group as a 32x32 icon)
//     Manifest:                  followed by the manifest's text
// Exit code 0, or 1 when the file cannot be opened as a module.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace {

void printUtf8(const wchar_t* text) {
    char buffer[2048];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (length > 0) std::fputs(buffer, stdout);
}

void printVersion(const wchar_t* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return;
    const wchar_t* names[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                              L"ProductName", L"ProductVersion"};
    for (const wchar_t* name : names) {
        wchar_t query[128];
        swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), query, &value, &length) || length == 0) continue;
        printUtf8(name);
        std::fputs("=", stdout);
        printUtf8(static_cast<const wchar_t*>(value));
        std::fputs("\n", stdout);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("FileVersion#=%lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 255;
    printVersion(argv[1]);
    std::printf("IconGroups=%u\n", ExtractIconExW(argv[1], -1, nullptr, nullptr, 0));

    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return 1;
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0);
    std::printf("Icon32=%s\n", icon ? "loaded" : "missing");
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = manifest ? LoadResource(module, manifest) : nullptr;
    if (loaded) {
        std::printf("Manifest:\n");
        std::fwrite(LockResource(loaded), 1, SizeofResource(module, manifest), stdout);
    }
    std::fflush(stdout);
    return 0;
}
