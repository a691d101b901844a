#pragma once
// The ConfigBlock as a build fills it: the format's one record, the language
// list behind it, and the first text that does not fit. serializeBlock hands
// both to the format's writer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/config_block_writer.h"

namespace vexapack {

struct PlannedBlock {
    vexa::ConfigBlock record;
    std::string languagePrompt, firstLanguage;
    std::vector<std::string> furtherLanguages;
    // A text too long for its field is kept, cut, until the plan is read:
    // then the build names the first such field in the block's order, the
    // one the writer meets first, whatever else the plan got wrong.
    vexa::BlockFault firstFault;

    void text(vexa::BlockField field, std::string_view text) { note(vexa::putText(record, field, text)); }
    void fontBlock(std::string_view font, std::string_view productName, std::string_view initCaption) {
        note(vexa::putFontBlock(record, font, productName, initCaption));
    }
    void password(std::string_view scrambled) { note(vexa::putPassword(record, scrambled)); }

private:
    void note(const vexa::BlockFault& fault) {
        if (fault && (!firstFault || fault.field < firstFault.field)) firstFault = fault;
    }
};

// Serialises the block. Throws PackError naming the setting whose text does
// not fit its stored length.
std::vector<uint8_t> serializeBlock(const PlannedBlock& block);

// The PackError text of a fault of the format's writer.
std::string faultMessage(const vexa::BlockFault& fault);

}  // namespace vexapack
