// The face for a language's sans-serif text: the system's choice for that language, and none
// where the choice would lack the language's glyphs.

#include <gtest/gtest.h>

#include "platform/fonts.h"

namespace qm::platform {
namespace {

TEST(SansSerifFamilyFor, ChineseTextGetsTheFaceTheSystemPrefersForChinese) {
    // The test command installs Noto CJK, whose fontconfig rules put it first for Chinese; the
    // default sans-serif face (DejaVu Sans) has no Chinese glyphs.
    EXPECT_EQ(sans_serif_family_for("zh-cn"), "Noto Sans CJK SC");
}

TEST(SansSerifFamilyFor, NoFaceWhereNoneHasTheLanguage) {
    // "qaa" is a private-use tag no font claims: fontconfig still matches its default face.
    EXPECT_EQ(sans_serif_family_for("qaa"), "");
    EXPECT_EQ(sans_serif_family_for(""), "");
}

}  // namespace
}  // namespace qm::platform
