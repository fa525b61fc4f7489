// Asks fontconfig as the engine's fallback does: the best sans-serif face for a language, taken
// only when it covers that language.

#include <fontconfig/fontconfig.h>

#include "platform/fonts.h"

namespace qm::platform {

std::string sans_serif_family_for(std::string_view language) {
    // A failed fontconfig initialisation counts as having no font configuration.
    if (language.empty() || !FcInit()) return {};
    const std::string lang(language);
    const auto* lang_name = reinterpret_cast<const FcChar8*>(lang.c_str());
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddString(pattern, FC_LANG, lang_name);
    // Config substitutions and then defaults, the same order fontconfig's own matching uses.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    std::string family;
    FcChar8* name = nullptr;
    FcLangSet* langs = nullptr;
    // The face counts only when its language set holds exactly this language (FcLangEqual); a face
    // that covers only another territory of it is rejected as well.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, lang_name) == FcLangEqual)
        family = reinterpret_cast<const char*>(name);
    // The family name points into `match`, so it is copied before `match` is freed.
    FcPatternDestroy(match);
    return family;
}

}  // namespace qm::platform
