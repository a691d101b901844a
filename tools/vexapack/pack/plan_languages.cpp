// PlanReader's language keys: the language list, and the transform that each
// further language needs.

#include <algorithm>
#include <string>

#include "format/code_pages.h"
#include "pack/file_kinds.h"
#include "pack/plan_reader.h"
#include "pack_error.h"

namespace vexapack {

using vexa::Setting;

namespace {

// "name,LANGID[,LANGID...]" (or ';' between them), as the launcher's
// language list reads it: a name, then identifiers from 1 to 65535.
bool isLanguageEntry(const std::string& entry) {
    size_t separator = entry.find_first_of(",;");
    if (separator == 0 || separator == std::string::npos) return false;
    while (separator != std::string::npos) {
        size_t next = entry.find_first_of(",;", separator + 1);
        std::string number = entry.substr(separator + 1, next == std::string::npos ? next : next - separator - 1);
        if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long value = std::stol(number);
        if (value < 1 || value > 65535) return false;
        separator = next;
    }
    return true;
}

}  // namespace

void PlanReader::readLanguages() {
    block().languagePrompt = shown(Setting::VexaInitLangPrompt);
    block().firstLanguage = languageEntry(keyName(Setting::VexaInitLangDefault), text(Setting::VexaInitLangDefault));
    for (size_t n = 1;; ++n) {
        std::string entry = ini_.text(numbered(Setting::Language, n));
        if (entry.empty()) break;
        entry = languageEntry(numbered(Setting::Language, n), entry);
        std::string key = numbered(Setting::TransformFile, n);
        std::string transform = ini_.text(key);
        if (transform.empty()) transform = ini_.text(numbered(Setting::LanguageFile, n));
        if (transform.empty())
            throw PackError(key + ": missing; " + numbered(Setting::Language, n) + " needs its transform");
        block().furtherLanguages.push_back(entry);
        addStream(StreamId::transform(static_cast<int>(n)), key, transform);
        expectKind(FileKind::Transform, key, transform, plan_.streams.back().path);
        plan_.streams.back().scrambled = locked_;
    }
    const size_t next = block().furtherLanguages.size() + 1;
    std::string stray = numbered(Setting::TransformFile, next);
    if (!ini_.text(stray).empty())
        throw PackError(stray + ": there is no " + numbered(Setting::Language, next));
}

std::string PlanReader::languageEntry(const std::string& key, const std::string& entry) {
    if (!entry.empty() && !isLanguageEntry(entry))
        throw PackError(key + ": \"" + entry + "\" is not a language entry: a name, then one or more LANGIDs "
                        "from 1 to 65535, each after a comma (\"Deutsch,1031,2055\")");
    // In the code page that Windows gives the language's users, as its
    // launcher texts are, so that one setup lists every script; an entry
    // without a LANGID in the setup's.
    const int own = static_cast<int>(vexa::codePageOfLanguageEntry(entry.c_str()));
    const bool ascii = std::all_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (own == 0 || own == codePage_ || ascii) return shown(key, entry);
    // Only then is the storage new: the launcher reads the entries of such a
    // setup each in its own code page, and a setup without it as before.
    plan_.options.flags |= vexa::kLanguageEntriesInOwnCodePages;
    const std::string stored = toCodePage(entry, own, key);
    warnAboutNineX(key, entry, own);
    return stored;
}

void PlanReader::warnAboutNineX(const std::string& key, const std::string& value, int codePage) {
    const bool nineX = !ini_.text(keyName(Setting::Runtime9XFile)).empty() ||
                       !ini_.text(keyName(Setting::Runtime9XUrl)).empty();
    const bool ascii =
        std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!nineX || ascii || codePage == codePage_) return;
    plan_.warnings.push_back(key + ": Windows 9x shows it only to users whose code page is " +
                             std::to_string(codePage) + " (the setup's is " + std::to_string(codePage_) +
                             "): the 9x family has no Unicode dialogs, and this setup carries its runtime");
}

}  // namespace vexapack
