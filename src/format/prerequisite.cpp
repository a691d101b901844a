#include "format/prerequisite.h"

namespace vexa {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// text begins with word (any letter case); the rest behind it, or null.
char* afterWord(char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (Lower(*text) != *word) return nullptr;
    return text;
}

bool equalsWord(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (Lower(*text) != *word) return false;
    return *text == '\0';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

char* skipBlanks(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

void trimEnd(char* text) {
    char* end = text;
    while (*end) ++end;
    while (end > text && (end[-1] == ' ' || end[-1] == '\t')) *--end = '\0';
}

// ROOT\Key\Path\ValueName, or ROOT\Key\Path\ for the key.
bool parseRegistry(char* text, PrerequisiteCheck& check) {
    char* rest = afterWord(text, "hklm\\");
    check.currentUser = false;
    if (!rest) {
        rest = afterWord(text, "hkcu\\");
        check.currentUser = true;
    }
    if (!rest || *rest == '\0' || *rest == '\\') return false;
    char* last = nullptr;
    for (char* p = rest; *p; ++p)
        if (*p == '\\') last = p;
    if (!last) return false;                       // a value needs a key to stand in
    if (last[-1] == '\\') return false;            // an empty key name
    *last = '\0';
    check.subject = rest;
    check.valueName = last[1] ? last + 1 : nullptr;
    return true;
}

}  // namespace

bool IsBracedGuid(const char* text) {
    static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    for (int i = 0; kShape[i]; ++i) {
        if (kShape[i] == 'X' ? !isHex(text[i]) : text[i] != kShape[i]) return false;
    }
    return text[sizeof kShape - 1] == '\0';
}

bool parsePrerequisiteCheck(char* text, PrerequisiteCheck& check) {
    check = PrerequisiteCheck{};
    text = skipBlanks(text);
    trimEnd(text);
    if (*text == '\0') return true;
    struct Form {
        const char* word;
        CheckKind kind;
    };
    static const Form kForms[] = {{"registry", CheckKind::Registry}, {"product", CheckKind::Product},
                                  {"upgrade", CheckKind::Upgrade},   {"file", CheckKind::File},
                                  {"netfx", CheckKind::NetFx}};
    for (const Form& form : kForms) {
        char* rest = afterWord(text, form.word);
        if (!rest || (*rest != '\0' && *rest != ' ' && *rest != '\t')) continue;
        rest = skipBlanks(rest);
        check.kind = form.kind;
        check.subject = rest;
        switch (form.kind) {
            case CheckKind::NetFx: return *rest == '\0';
            case CheckKind::Registry: return parseRegistry(rest, check);
            case CheckKind::Product:
            case CheckKind::Upgrade: return IsBracedGuid(rest);
            case CheckKind::File: return *rest != '\0';
            case CheckKind::None: break;
        }
    }
    check = PrerequisiteCheck{};
    return false;
}

bool parseCheckVersion(const char* text, CheckVersion& version) {
    version = CheckVersion{};
    if (*text == 'v' || *text == 'V') ++text;
    for (int part = 0; part < 4; ++part) {
        if (*text < '0' || *text > '9') return false;
        uint64_t value = 0;
        for (; *text >= '0' && *text <= '9'; ++text) {
            value = value * 10 + static_cast<uint32_t>(*text - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        version.parts[part] = static_cast<uint32_t>(value);
        if (*text == '\0') return true;
        if (*text != '.') return false;
        ++text;
    }
    return false;   // a fifth number
}

int compareCheckVersions(const CheckVersion& a, const CheckVersion& b) {
    for (int i = 0; i < 4; ++i)
        if (a.parts[i] != b.parts[i]) return a.parts[i] < b.parts[i] ? -1 : 1;
    return 0;
}

bool parseArchitecture(const char* text, Architecture& architecture) {
    struct Name {
        const char* word;
        Architecture value;
    };
    static const Name kNames[] = {{"", Architecture::X86}, {"x86", Architecture::X86},
                                  {"x64", Architecture::X64}, {"arm64", Architecture::Arm64}};
    for (const Name& name : kNames)
        if (equalsWord(text, name.word)) {
            architecture = name.value;
            return true;
        }
    return false;
}

InstallerKind installerKindOf(const char* nameOrUrl) {
    const char* end = nameOrUrl;
    while (*end && *end != '?' && *end != '#') ++end;
    if (end - nameOrUrl < 4) return InstallerKind::Unknown;
    const char* ending = end - 4;
    struct Ending {
        const char* text;
        InstallerKind kind;
    };
    static const Ending kEndings[] = {{".exe", InstallerKind::Exe}, {".msi", InstallerKind::Msi},
                                      {".msu", InstallerKind::Msu}};
    for (const Ending& known : kEndings) {
        int i = 0;
        while (i < 4 && Lower(ending[i]) == known.text[i]) ++i;
        if (i == 4) return known.kind;
    }
    return InstallerKind::Unknown;
}

}  // namespace vexa
