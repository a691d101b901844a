// SHA-256 as vexapack and the launcher share it: the standard's vectors fed
// whole and in pieces that straddle the blocks, and the hex form of a pin.

#include <gtest/gtest.h>

#include <string>

#include "format/sha256.h"

namespace {

std::string hexOf(vexa::Sha256& sha) {
    uint8_t digest[vexa::kSha256Size];
    sha.finish(digest);
    char hex[2 * vexa::kSha256Size + 1];
    vexa::sha256Hex(digest, hex);
    return hex;
}

TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        vexa::Sha256 whole;
        whole.add(c.input.data(), c.input.size());
        EXPECT_EQ(hexOf(whole), c.digest) << c.input.size();
        vexa::Sha256 pieces;   // pieces that straddle the 64-byte blocks
        for (size_t at = 0; at < c.input.size(); at += 37)
            pieces.add(c.input.data() + at, std::min<size_t>(37, c.input.size() - at));
        EXPECT_EQ(hexOf(pieces), c.digest) << c.input.size();
    }
}

TEST(Sha256, HexPinsParseOnlyWhenExactlySixtyFourDigits) {
    const std::string good = "BA7816BF8F01CFEA414140DE5DAE2223b00361a396177a9cb410ff61f20015ad";
    uint8_t digest[vexa::kSha256Size] = {};
    ASSERT_TRUE(vexa::parseSha256Hex(good.c_str(), digest));
    char hex[2 * vexa::kSha256Size + 1];
    vexa::sha256Hex(digest, hex);
    EXPECT_EQ(hex, std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    const std::string bad[] = {"", good.substr(0, 63), good + "0", good.substr(0, 63) + "g", " " + good.substr(1),
                               good.substr(0, 31) + "x" + good.substr(32)};
    for (const std::string& text : bad) EXPECT_FALSE(vexa::parseSha256Hex(text.c_str(), digest)) << text;
}

}  // namespace
