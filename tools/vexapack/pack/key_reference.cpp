// The help text of `vexapack build`: the keys of section "VexaInstaller"
// with their meanings (format/setting_help.h), laid out for a terminal. The
// side configuration file uses the same keys, so one file can describe a
// setup both packed and loose beside the stub.

#include "pack/build_plan.h"
#include "format/setting_help.h"

namespace vexapack {

namespace {

// Wraps a meaning at word boundaries under its key.
std::string indented(const std::string& text) {
    constexpr size_t kWidth = 92;
    std::string result, line;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(' ', begin);
        std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            result += "        " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return result + "        " + line + "\n";
}

// "Runtime9XUrl, RuntimeNTUrl, ..." for a row of keys; "Language1, Language2, ..." for a numbered key.
std::string keyNames(const vexa::KeyHelp& row) {
    std::string names;
    for (int i = 0; i < row.count; ++i) {
        const vexa::KeyInfo& key = vexa::keyOf(static_cast<vexa::Setting>(static_cast<int>(row.first) + i));
        if (!names.empty()) names += ", ";
        if (key.perLanguage) names += std::string(key.name) + ", " + key.name + "<n>";
        else names += key.numbered ? std::string(key.name) + "1, " + key.name + "2, ..." : std::string(key.name);
    }
    return names;
}

}  // namespace

std::string describeKeys() {
    std::string text;
    for (int i = 0; i < vexa::kKeyHelpCount; ++i) {
        const vexa::KeyHelp& row = vexa::kKeyHelp[i];
        if (row.heading) {
            text += std::string("\n  ") + row.heading + ":\n";
            continue;
        }
        text += "    " + keyNames(row) + "\n" + indented(row.meaning);
    }
    return text;
}

}  // namespace vexapack
