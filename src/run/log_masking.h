#pragma once
// What the run log must never hold: the credentials of a URL and the value of
// a password property. Every line passes through maskLogText before it is
// written.

#include <cstddef>

namespace vexa {

// Copies text into buffer (cut at capacity, always terminated). In every URL,
// everything between "://" and the last '@' before the next '/' becomes
// "***": the download client's own parser takes all of it as user and
// password, whatever characters it holds. The value of every NAME=value whose
// name holds "PASSWORD" (any case) becomes "***", read as msiexec reads a
// property value: quoted parts (with "" for a quote inside them) run across
// blanks, and the value ends at a blank outside quotes; a value that begins
// with a quote is written "***" in quotes. An argument quoted as a whole
// ("PASSWORD=a b", a quote open before the name in its word) is masked up
// to that quote's close. CR, LF and TAB become blanks. The masks read the
// whole text: a line cut by capacity is cut after them.
void maskLogText(const char* text, char* buffer, size_t capacity);

}  // namespace vexa
