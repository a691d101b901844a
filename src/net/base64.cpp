#include "net/base64.h"

#include <cstring>

#include "base/fixed_text.h"

namespace vexa::net {

namespace {
// A literal rather than an array: GCC gives a constant array of 32 bytes or
// more a 32-byte alignment, and the stub's code pages pay for its padding.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

size_t encodeBase64(const char* data, size_t length, char* output, size_t capacity) {
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8, and
    // the terminator comes on top.
    size_t needed = (length + 2) / 3 * 4;
    if (capacity == 0) return 0;
    if (needed + 1 > capacity) {
        output[0] = '\0';
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t out = 0;
    for (size_t i = 0; i < length; i += 3) {
        size_t left = length - i;
        // Bytes missing from the last group stay zero bits, and '=' takes the place of their
        // characters.
        unsigned group = bytes[i] << 16;
        if (left > 1) group |= bytes[i + 1] << 8;
        if (left > 2) group |= bytes[i + 2];
        output[out++] = kAlphabet[(group >> 18) & 63];
        output[out++] = kAlphabet[(group >> 12) & 63];
        output[out++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        output[out++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    output[out] = '\0';
    return out;
}

bool encodeCredentials(const char* user, const char* password, char* output, size_t capacity) {
    // 255 + ':' + 255 characters at most.
    char joined[512];
    // Counting up to 256 is enough to tell a text that is too long from one of 255.
    size_t userLength = strnlen(user, 256);
    size_t passwordLength = strnlen(password, 256);
    if (userLength > 255 || passwordLength > 255) {
        if (capacity > 0) output[0] = '\0';
        return false;
    }
    std::memcpy(joined, user, userLength);
    joined[userLength] = ':';
    std::memcpy(joined + userLength + 1, password, passwordLength);
    size_t joinedLength = userLength + 1 + passwordLength;
    // The colon makes the input at least one byte long, so 0 can only mean that the text did not
    // fit.
    return encodeBase64(joined, joinedLength, output, capacity) > 0;
}

}  // namespace vexa::net
