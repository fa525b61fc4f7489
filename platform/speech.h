#pragma once
// Text-to-speech with the system's default voice. Any thread; every call is independent.

#include <string>

#include "base/result.h"

namespace qm::platform {

// Speaks `text` to its end and returns then. Fails with one of the texts
// "创建 SpVoice 失败: {}" (the speech engine cannot be started) or "SAPI Speak 失败: {}".
// Linux: one `espeak-ng -v cmn` process per call, the text on its standard input.
Status speak(const std::string& text);

}  // namespace qm::platform
