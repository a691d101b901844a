// The INI reader follows the Windows profile calls, so one file means the
// same packed by vexapack and loose beside the stub.

#include <gtest/gtest.h>

#include <optional>

#include "text/ini_file.h"

namespace {

// Blanks around section names, keys and values are dropped and case is ignored. The first of two
// equal keys wins. A matching pair of quotes is removed and the blanks inside survive, but the
// lone quote of Half stays.
TEST(IniSection, ReadsLikeTheProfileCalls) {
    const std::string text =
        "\xEF\xBB\xBF[Other]\r\nProductName=wrong section\r\n"
        "[ vexainstaller ]\r\n"
        "; a note\r\n"
        "  ProductName  =  Spaced Out  \r\n"
        "productname=second one loses\r\n"
        "CmdLine=\"  /qb  \"\r\n"
        "Quoted='single'\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "Remove Previous=1\r\n"
        "NoEquals\r\n"
        "Inline=a ; not a note\r\n"
        "[Next]\r\nCharSet=7\r\n";
    vexapack::IniSection ini = vexapack::IniSection::parse(text, "VexaInstaller");
    ASSERT_TRUE(ini.found());
    struct Case {
        const char* key;
        // nullopt means the key is absent, which is not the same as Empty, a key present with an
        // empty value.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"PRODUCTNAME", "Spaced Out"}, {"CmdLine", "  /qb  "}, {"Quoted", "single"}, {"Half", "\"open"},
        {"Empty", ""},                 {"Remove Previous", "1"}, {"NoEquals", std::nullopt},
        {"Inline", "a ; not a note"},  {"CharSet", std::nullopt}, {"Missing", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.value(c.key), c.value) << c.key;
    // Nine lines of the section are not comments; the repeated productname and the line without an
    // equals sign do not count, leaving seven.
    EXPECT_EQ(ini.keys().size(), 7u);
    EXPECT_FALSE(vexapack::IniSection::parse(text, "Absent").found());
}

}  // namespace
