// The texts a setup stores, in the code page of its dialog character set:
// the bytes of each script, the characters a code page cannot show, and the
// keys that name the code page.

#include <gtest/gtest.h>

#include "pack/build_plan.h"
#include "pack_error.h"
#include "text/code_page.h"
#include "vexapack_msi_fixture.h"

namespace {

// Code page conversion is checked at two levels: toCodePage is called directly on tables of texts,
// then readBuildPlan runs over an INI file and a small package written to a scratch directory, and
// the bytes that reach the plan are compared. A refusal arrives as a PackError whose text is part
// of what is checked. The key name handed to toCodePage leads its message, and readBuildPlan puts
// the INI file's place before that. The two build tests edit one key list in steps, so their later
// blocks depend on the positions and values left by the earlier ones.
TEST(CodePage, TextsOfEachScriptBecomeTheirCodePagesBytes) {
    const struct {
        const char* script;
        std::string text;
        int codePage;
        // A hex escape takes in every hex digit that follows it, so a literal is split where the
        // next character is one: "\x80" "5" is the euro byte and a 5, while "\x805" would be a
        // single escape.
        std::string bytes;
    } cases[] = {
        {"ASCII", "Plain Setup 1.0 (x86) ~!@#", 1252, "Plain Setup 1.0 (x86) ~!@#"},
        {"Western", "M\u00fcller B\u00fcro \u20ac5", 1252, "M\xFCller B\xFCro \x80" "5"},
        {"Central European", "\u0141\u00f3d\u017a \u017blu\u0165ou\u010dk\u00fd", 1250,
         "\xA3\xF3" "d\x9F \xAF" "lu\x9Dou\xE8k\xFD"},
        {"Cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Greek", "\u03a9\u03bc\u03ad\u03b3\u03b1", 1253, "\xD9\xEC\xDD\xE3\xE1"},
        {"Japanese", "\u65e5\u672c\u8a9e\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7 v2", 932,
         "\x93\xFA\x96\x7B\x8C\xEA\x83\x5A\x83\x62\x83\x67\x83\x41\x83\x62\x83\x76 v2"},
        {"Japanese half-width katakana", "\uff76\uff85", 932, "\xB6\xC5"},
        {"Simplified Chinese", "\u5b89\u88c5", 936, "\xB0\xB2\xD7\xB0"},
        {"Korean", "\uc124\uce58", 949, "\xBC\xB3\xC4\xA1"},
        {"Thai", "\u0e15\u0e34\u0e14\u0e15\u0e31\u0e49\u0e07", 874, "\xB5\xD4\xB4\xB5\xD1\xE9\xA7"},
    };
    // The rows cover both widths of code page 932: U+65E5 becomes the two bytes 93 FA, while
    // half-width U+FF76 becomes the single byte B6. In 874 the Thai vowel and tone marks keep a
    // byte each, so seven characters give seven bytes.
    for (const auto& c : cases)
        EXPECT_EQ(vexapack::toCodePage(c.text, c.codePage, "ProductName"), c.bytes) << c.script;
}

TEST(CodePage, WhatACodePageCannotShowIsRefusedNamingTheCharacter) {
    const struct {
        std::string text;
        int codePage;
        // Positions in the messages count from 1, so the 0x7F after the five letters of "Setup" is
        // at position 6. Characters are named by their code point, those beyond U+FFFF too, and
        // not by a surrogate half.
        std::string message;
    } cases[] = {
        {"M\u00fcller", 1251, "ProductName: \"\u00fc\" (U+00FC) cannot be shown in code page 1251"},
        {"\u65e5\u672c", 1252, "ProductName: \"\u65e5\" (U+65E5) cannot be shown in code page 1252"},
        {"\u041f", 1250, "ProductName: \"\u041f\" (U+041F) cannot be shown in code page 1250"},
        {"\u00fc", 932, "ProductName: \"\u00fc\" (U+00FC) cannot be shown in code page 932"},
        {"Setup \U0001F600", 932, "ProductName: \"\U0001F600\" (U+1F600) cannot be shown in code page 932"},
        // no best fit: the Vietnamese code page holds this letter only as a
        // base and a combining mark
        {"\u1ebf", 1258, "ProductName: \"\u1ebf\" (U+1EBF) cannot be shown in code page 1258"},
        {"a\u0081b", 1252, "ProductName: \"\u0081\" (U+0081) cannot be shown in code page 1252"},
        {"A\x01" "B", 1252, "ProductName: the control character U+0001 at position 2 cannot be stored; remove it from the value"},
        {"Setup\x7F", 932, "ProductName: the control character U+007F at position 6 cannot be stored; remove it from the value"},
        {"M\xFCller", 1252, "ProductName: byte 0xFC at position 2 is not UTF-8; save the INI file as UTF-8"},
        {"\xC3", 1252, "ProductName: byte 0xC3 at position 1 is not UTF-8; save the INI file as UTF-8"},
        {"\xC0\xAF", 1252, "ProductName: byte 0xC0 at position 1 is not UTF-8; save the INI file as UTF-8"},
        {"\xED\xA0\x80", 1252, "ProductName: byte 0xED at position 1 is not UTF-8; save the INI file as UTF-8"},
        {"\u00fc", 0, "ProductName: \"\u00fc\" (U+00FC) needs a code page: this CharSet implies none; name one with "
                      "CodePage (1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950)"},
    };
    for (const auto& c : cases) {
        // A call that returns has accepted a text it must refuse, so the line after it records a
        // failure. That failure is not fatal, and the remaining rows still run.
        try {
            vexapack::toCodePage(c.text, c.codePage, "ProductName");
            ADD_FAILURE() << c.message;
        } catch (const vexapack::PackError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // Code page 0 means that none is implied. ASCII needs none and passes unchanged, while the
    // table's last row shows the same code page refusing the first character beyond ASCII.
    EXPECT_EQ(vexapack::toCodePage("plain", 0, "ProductName"), "plain");
}

// CharSet implies the code page, CodePage names it outright; every text the
// launcher stores is converted, the package's product name too.
TEST(CodePage, BuildStoresEveryTextInTheSetupsCodePage) {
    vexatest::Scratch dir;
    vexatest::writeMsi(dir / "product.msi", {{"ProductCode", "{6A1B2C3D-0000-4000-8000-00000000C0DE}"},
                                             {"ProductVersion", "1.0.0"},
                                             {"ProductName", "M\u00fcller B\u00fcro"}});
    vexatest::writeTransform(dir / "ru.mst");
    // The order matters twice below: ProductName is erased by its index 2, and the line number in
    // a later message follows from where VexaInitPrefix stands. A new key belongs at the end.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"PackageFile", "product.msi"},
        {"CharSet", "204"},
        {"ProductName", "\u041f\u0440\u043e\u0434\u0443\u043a\u0442"},
        {"VexaInitPrefix", "\"\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430 \""},
        {"VexaInitLangPrompt", "\u042f\u0437\u044b\u043a:"},
        {"VexaInitLangDefault", "English,1033"},
        {"Language1", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439,1049"},
        {"TransformFile1", "ru.mst"},
        {"SpaceError", "\u041d\u0435\u0442 \u043c\u0435\u0441\u0442\u0430"},
    };
    const vexapack::BuildPlan plan = vexapack::readBuildPlan(dir.writeIni(keys));
    // Code page 1251 holds U+0410 to U+044F in one run from C0 to FF, so the first letter, U+041F,
    // is C0 + 0F = CF.
    EXPECT_EQ(std::string(plan.block.record.ProductName()), "\xCF\xF0\xEE\xE4\xF3\xEA\xF2");
    // The quotes around the INI value are gone but the space inside them is kept, which separates
    // the prefix from the fixed rest of the caption.
    EXPECT_EQ(std::string(plan.block.record.initCaption()), "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 Vexa Installation Wizard...");
    EXPECT_EQ(plan.block.languagePrompt, "\xDF\xE7\xFB\xEA:");
    EXPECT_EQ(plan.block.firstLanguage, "English,1033");
    // Language1 is the first of the further languages, at index 0, because VexaInitLangDefault
    // fills firstLanguage. The comma and the LANGID are ASCII and stay as they are.
    EXPECT_EQ(plan.block.furtherLanguages.at(0), "\xD0\xF3\xF1\xF1\xEA\xE8\xE9,1049");
    EXPECT_EQ(std::string(plan.block.record.messages[3].c_str()), "\xCD\xE5\xF2 \xEC\xE5\xF1\xF2\xE0");

    // Without its own ProductName the Cyrillic setup takes the package's,
    // which code page 1251 cannot show.
    keys.erase(keys.begin() + 2);
    try {
        vexapack::readBuildPlan(dir.writeIni(keys));
        ADD_FAILURE() << "a German name in code page 1251";
    } catch (const vexapack::PackError& error) {
        // The name did not come from a line of the INI file, so the message has no line number and
        // names the package instead.
        EXPECT_EQ(std::string(error.what()), (dir / "setup.ini").string() +
                                                 ": ProductName (the package's, product.msi): \"\u00fc\" (U+00FC) "
                                                 "cannot be shown in code page 1251");
    }
    // CodePage wins over CharSet; the rest of the texts now stand in its way.
    keys.emplace_back("CodePage", "1252");
    try {
        vexapack::readBuildPlan(dir.writeIni(keys));
        ADD_FAILURE() << "Cyrillic in code page 1252";
    } catch (const vexapack::PackError& error) {
        EXPECT_EQ(std::string(error.what()), (dir / "setup.ini").string() +
                                                 ":5: VexaInitPrefix: \"\u0423\" (U+0423) cannot be shown in code "
                                                 "page 1252");
    }
    // With the Cyrillic texts gone the same pair of keys builds: CharSet 204 alone would give
    // 1251, yet the package's U+00FC is stored as the 1252 byte FC.
    const vexapack::BuildPlan western = vexapack::readBuildPlan(
        dir.writeIni({{"PackageFile", "product.msi"}, {"CharSet", "204"}, {"CodePage", "1252"}}));
    EXPECT_EQ(std::string(western.block.record.ProductName()), "M\xFCller B\xFCro");
}

// One Western setup lists every script: each entry in the code page of its
// first LANGID, marked so the launcher reads it so; a setup whose entries
// are ASCII, or in its own code page, is stored as before, unmarked.
TEST(CodePage, EachLanguageEntryIsStoredInItsOwnCodePage) {
    vexatest::Scratch dir;
    vexatest::writeMsi(dir / "product.msi", {{"ProductCode", "{6A1B2C3D-0000-4000-8000-00000000C0DF}"},
                                             {"ProductVersion", "1.0.0"},
                                             {"ProductName", "Contoso"}});
    // No CharSet or CodePage is given, and the setup's own code page is then 1252. The LANGIDs
    // choose the others: 1049 gives 1251, 1041 gives 932 and 1032 gives 1253.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"PackageFile", "product.msi"},
        {"VexaInitLangDefault", "English,1033"},
        {"Language1", "Deutsch,1031"},
        {"Language2", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439,1049"},
        {"Language3", "\u65e5\u672c\u8a9e,1041"},
        {"Language4", "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac,1032"},
    };
    for (int n = 1; n <= 4; ++n) {
        vexatest::writeTransform(dir / ("l" + std::to_string(n) + ".mst"));
        keys.emplace_back("TransformFile" + std::to_string(n), "l" + std::to_string(n) + ".mst");
    }
    const vexapack::BuildPlan plan = vexapack::readBuildPlan(dir.writeIni(keys));
    EXPECT_EQ(plan.block.furtherLanguages, (std::vector<std::string>{
                                               "Deutsch,1031", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9,1049",
                                               "\x93\xFA\x96\x7B\x8C\xEA,1041",
                                               "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC,1032"}));
    EXPECT_TRUE(plan.options.flags & vexa::kLanguageEntriesInOwnCodePages);

    // Index 4 is Language3. Its LANGID alone picks the code page, so 1049 asks for 1251, which has
    // no byte for U+65E5, although 932 would hold the name.
    keys[4].second = "\u65e5\u672c\u8a9e,1049";   // Japanese letters for Russian users
    try {
        vexapack::readBuildPlan(dir.writeIni(keys));
        ADD_FAILURE() << "Japanese in code page 1251";
    } catch (const vexapack::PackError& error) {
        EXPECT_NE(std::string(error.what()).find("Language3: \"\u65e5\" (U+65E5) cannot be shown in code page 1251"),
                  std::string::npos)
            << error.what();
    }

    // Only a setup that carries the 9x runtime is told what its users there see.
    keys[4].second = "\u65e5\u672c\u8a9e,1041";
    EXPECT_TRUE(vexapack::readBuildPlan(dir.writeIni(keys)).warnings.empty());
    keys.emplace_back("Runtime9XUrl", "http://h/instmsia.exe");
    keys.emplace_back("RuntimeSize9X", "5");
    // This Cyrillic text in a 1252 setup leads to a warning, whereas VexaInitPrefix in the test
    // above was refused for the same mismatch.
    keys.emplace_back("VexaPasswordCaption2", "\u0412\u0432\u0435\u0434\u0438\u0442\u0435");
    const std::vector<std::string> warnings = vexapack::readBuildPlan(dir.writeIni(keys)).warnings;
    // The check is fatal because the lines below index up to 3. Language1 adds no warning, since
    // German shares the setup's code page 1252.
    ASSERT_EQ(warnings.size(), 4u);   // three entries and the text
    EXPECT_EQ(warnings[0], "Language2: Windows 9x shows it only to users whose code page is 1251 (the setup's is "
                           "1252): the 9x family has no Unicode dialogs, and this setup carries its runtime");
    // The 22 characters are the key's 20 and the colon and space after it. The text's warning
    // comes after those of the language entries.
    EXPECT_EQ(warnings[3].substr(0, 22), "VexaPasswordCaption2: ");

    // Three keys remain: PackageFile, VexaInitLangDefault and Language1. The cut also drops every
    // TransformFile key, so the one for Language1 is added again; l1.mst is still in the scratch
    // directory.
    keys.resize(3);
    keys.emplace_back("TransformFile1", "l1.mst");
    EXPECT_FALSE(vexapack::readBuildPlan(dir.writeIni(keys)).options.flags & vexa::kLanguageEntriesInOwnCodePages);
}

}  // namespace
