#pragma once
// Standard base64 (RFC 4648) for Basic authentication.

#include <cstddef>

namespace vexa::net {

// Encodes length bytes of data into output with its terminator. Returns the
// length of the text, or 0 (output emptied) when it does not fit capacity.
size_t encodeBase64(const char* data, size_t length, char* output, size_t capacity);

// The base64 text of user, ':' and password. False (output emptied) when the
// text does not fit capacity or user and password are longer than 255 each.
bool encodeCredentials(const char* user, const char* password, char* output, size_t capacity);

}  // namespace vexa::net
