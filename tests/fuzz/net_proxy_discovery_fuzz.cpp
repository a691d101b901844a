// Proxy discovery over registry and NETSCAPE.INI values taken from the
// input: every field stays terminated inside its buffer whatever the values
// hold (the sanitizers watch every copy on the way).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_net_os/fake_net_os.h"
#include "net/proxy_discovery.h"

using namespace vexa;
using namespace vexa::test;

namespace {

struct TextValue {
    RegistryRoot root;
    const char* key;
    const char* value;
};

constexpr char kNetscape[] = "Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr char kServices[] = "Software\\Netscape\\Netscape Navigator\\Services";
constexpr char kExplorer[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A row's position is the index of the input field that fills it, so reordering rows changes what
// existing inputs mean. The open command has to stay at index 9, where the entry point looks it up
// to place NETSCAPE.INI.
const TextValue kTextValues[] = {
    {RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", ""},
    {RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", ""},
    {RegistryRoot::ClassesRoot, "Lorvane\\ProxyUsername", ""},
    {RegistryRoot::ClassesRoot, "Lorvane\\ProxyPassword", ""},
    {RegistryRoot::CurrentUser, kNetscape, "HTTP_Proxy"},
    {RegistryRoot::CurrentUser, kNetscape, "No_Proxy"},
    {RegistryRoot::CurrentUser, kServices, "SOCKS_Server"},
    {RegistryRoot::CurrentUser, kExplorer, "ProxyServer"},
    {RegistryRoot::CurrentUser, kExplorer, "ProxyOverride"},
    {RegistryRoot::ClassesRoot, "NetscapeMarkup\\shell\\open\\command", ""},
};
constexpr size_t kTextCount = sizeof kTextValues / sizeof kTextValues[0];

// Keys of the fake's number map, written as root, key path, a bar and the value name. Entry i is
// driven by input byte i.
const char* const kNumberValues[] = {
    "HKCU\\Software\\Netscape\\Netscape Navigator\\Proxy Information|Proxy Type",
    "HKCU\\Software\\Netscape\\Netscape Navigator\\Proxy Information|HTTP_ProxyPort",
    "HKCU\\Software\\Netscape\\Netscape Navigator\\Services|SOCKS_ServerPort",
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings|ProxyEnable",
};

// The input's fields, split at NUL bytes; the last one is NETSCAPE.INI.
std::vector<std::string> fieldsOf(const uint8_t* data, size_t size) {
    // Starting with one empty field keeps back() valid and makes empty input yield one field. "a",
    // NUL, NUL, "b" gives three fields, the middle one empty.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    return fields;
}

// N is deduced from the field's own type, and the search stops after N bytes, so a missing
// terminator is reported instead of being run past.
template <size_t N>
void expectTerminated(const FixedText<N>& text) {
    if (std::memchr(text.c_str(), '\0', N) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes are flags, the text fields start after them.
    if (size < 4 || size > 8192) return 0;
    FakeOs os;
    FakeNetOs net;
    // The low bit says whether the number exists, the other seven give its value: 7 stores 3, 6
    // leaves the value absent.
    for (size_t i = 0; i < 4; ++i)
        if (data[i] & 1) os.registryNumbers[kNumberValues[i]] = data[i] >> 1;
    const std::vector<std::string> fields = fieldsOf(data + 4, size - 4);
    // An empty field normally leaves its value absent; bit 1 of a flag byte, shared by every
    // fourth row, stores it as present but empty. Rows without a field stay unset.
    for (size_t i = 0; i < kTextCount && i < fields.size(); ++i)
        if (!fields[i].empty() || (data[i % 4] & 2))
            os.setRegistry(kTextValues[i].root, kTextValues[i].key, kTextValues[i].value, fields[i]);
    // Only the field right after the table's rows becomes the INI text; later ones are ignored.
    if (fields.size() > kTextCount) {
        // NETSCAPE.INI beside whatever program the open command names.
        std::string command = fields.size() > 9 ? fields[9] : "";
        // Everything up to the last backslash is kept, so C:\N\nav.exe puts the file at
        // C:\N\NETSCAPE.INI. A command without a backslash gives the bare file name.
        size_t slash = command.rfind('\\');
        os.setIni((slash == std::string::npos ? "" : command.substr(0, slash + 1)) + "NETSCAPE.INI",
                  fields[kTextCount]);
    }

    net::ProxySettings proxy;
    net::discoverProxySettings(proxy, os);
    expectTerminated(proxy.proxyHost);
    expectTerminated(proxy.proxyUser);
    expectTerminated(proxy.proxyPassword);
    expectTerminated(proxy.bypassList);
    return 0;
}
