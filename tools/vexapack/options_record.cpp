/*
 * Turns the InstallerExitCode setting into the bytes of the options record. Empty and "0" give no
 * record, "1" gives one of kPayloadOptionsSize bytes, and any other text throws PackError with the
 * key's name.
 */
#include "options_record.h"

#include "ini_file.h"
#include "pack_error.h"
#include "format/payload_options.h"
#include "format/setting_keys.h"

namespace vexapack {

std::vector<uint8_t> optionsRecord(const IniSection& ini) {
    const vexa::KeyInfo& key = vexa::keyOf(vexa::Setting::InstallerExitCode);
    const std::string value = ini.text(key.name);
    if (!value.empty() && value != "0" && value != "1")
        throw PackError(std::string(key.name) + ": \"" + value + "\" is not 0 or 1");
    if (value != "1") return {};
    uint8_t record[vexa::kPayloadOptionsSize];
    vexa::writePayloadOptions(vexa::kPassInstallerExitCode, record);
    return {record, record + sizeof record};
}

}  // namespace vexapack
