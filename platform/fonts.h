#pragma once
// The system's font configuration, as the web engine's text in a language needs it.

#include <string>
#include <string_view>

namespace qm::platform {

// The face the system gives generic sans-serif text in `language` (a fontconfig language tag
// such as "zh-cn"), when that face has the language's glyphs; empty when it has none or there is
// no font configuration.
std::string sans_serif_family_for(std::string_view language);

}  // namespace qm::platform
