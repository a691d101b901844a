#pragma once
// What each key of section "VexaInstaller" means, in the words and the order
// of `vexapack build --help`. Apart from the key table so that the launcher,
// which looks up key names, links none of these texts.

#include <cstdint>

#include "format/setting_keys.h"

namespace vexa {

struct KeyHelp {
    const char* heading;   // non-null: a heading row, nothing else is set
    Setting first;         // the keys first, first+1, ... (count of them) share the meaning
    uint8_t count;
    const char* meaning;
};

extern const KeyHelp kKeyHelp[];
extern const int kKeyHelpCount;

}  // namespace vexa
