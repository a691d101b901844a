#pragma once
// The settings of a packed launcher under the INI keys that give them (the
// registry's names, format/setting_keys.h), for `inspect --json` and for the
// setup.ini that `extract` writes: the same keys, read back from the block.

#include <string>
#include <vector>

#include "format/payload_options.h"
#include "readback/payload_walk.h"

namespace vexapack {

struct SettingValue {
    std::string key;          // "CmdLine", "Language2", ...
    std::string text;         // numbers in decimal
    bool number = false;
    int codePage = 0;         // a text in another code page than the setup's (a language's launcher text)
};

// Every setting that the block holds, in the registry's order, defaults
// included. The caption is split around "Vexa Installation" into
// VexaInitPrefix and VexaInitSuffix (all of it in VexaInitPrefix when that
// text is not in it). The launcher texts follow the messages, only those
// stored, each in its language's code page. The password and the packed files are not settings
// here: the caller knows them.
std::vector<SettingValue> settingsOf(vexa::ByteSource& source, const PayloadReport& report);

// The options record at the end of the section, as the launcher reads it.
vexa::PayloadOptions optionsOf(vexa::ByteSource& source, const PayloadReport& report);

// The code page of the setup's texts: the CodePage it names, else its CharSet's.
int setupCodePageOf(vexa::ByteSource& source, const PayloadReport& report);

// Whether a missing key gives the same value (so setup.ini can leave it out).
bool isDefault(const SettingValue& setting);

// The part of the caption that vexapack puts between prefix and suffix.
constexpr char kCaptionMiddle[] = "Vexa Installation";

}  // namespace vexapack
