// The run log's masking: any text, any buffer size, stays within the buffer;
// and a secret, whatever bytes it holds, never survives as the password of a
// URL or as a quoted password property.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "run/log_masking.h"

namespace {

void checkBounded(const std::string& text, size_t capacity) {
    char buffer[2048];
    std::memset(buffer, 'Z', sizeof buffer);
    vexa::maskLogText(text.c_str(), buffer, capacity);
    if (capacity == 0) return;
    size_t length = strnlen(buffer, capacity);
    if (length >= capacity) __builtin_trap();
    for (size_t i = capacity; i < sizeof buffer; ++i)
        if (buffer[i] != 'Z') __builtin_trap();
}

std::string masked(const std::string& text) {
    char buffer[4096];
    vexa::maskLogText(text.c_str(), buffer, sizeof buffer);
    return buffer;
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

// data[0] picks the buffer size; the rest up to the first NUL is a secret,
// and what follows it is the text after the secret's line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1500) return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string secret = rest.substr(0, rest.find('\0'));
    std::string after = secret.size() < rest.size() ? rest.substr(secret.size() + 1) : "";
    after = after.substr(0, after.find('\0'));

    checkBounded(secret + after, data[0] * 8u);

    // As a URL's password: the client's parser takes everything up to the
    // host's '/' and its last '@'.
    std::string password;
    for (char c : secret)
        if (c != '/') password += c;
    std::string url = "Download http://user:" + password + "@host/f.exe";
    if (!startsWith(masked(url + after), "Download http://***@host/f.exe")) __builtin_trap();

    // As a property value, quoted the msiexec way.
    std::string quoted = "\"";
    for (char c : secret) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    if (!startsWith(masked("DBPASSWORD=" + quoted + " NEXT=1" + after), "DBPASSWORD=\"***\" NEXT=1"))
        __builtin_trap();
    return 0;
}
