// The one Base64 of the host (standard alphabet, padded): the test vectors of RFC 4648 both
// ways, and the texts a strict reader refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(qm::base64_encode(bytes(plain)), encoded);
        EXPECT_EQ(qm::base64_decode(encoded), bytes(plain));
    }
}

TEST(Base64, RefusesAnythingButCanonicalPaddedText) {
    for (const std::string_view text : {
             "Zg",        // padding missing
             "Zg=",       // padding short
             "Zg===",     // padding long
             "Zm9",       // not a multiple of four
             "Zh==",      // unused bits set: "Zg==" is the one spelling of "f"
             "Zm9=",      // the same with one pad
             "Zg==Zg==",  // padding inside
             "====",      // nothing but padding
             "Zm9v\n",    // a line end
             " Zm9v",     // white space
             "Zm-v",      // the URL-safe alphabet
             "Zm_v",
             "Zm9v Zm9v",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qm::base64_decode(text), std::nullopt);
    }
}

}  // namespace
