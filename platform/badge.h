#pragma once
// The count badge on the application's taskbar or dock entry. GUI thread only.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace qm::platform {

// Shows `count` on the entry of the application `identifier`; 0 is sent like any other count
// and hides the badge.
// Linux: the launcher-entry signal of docks for "application://<identifier>.desktop" on the
// session bus. Fails with "会话总线不可用: {}" or "角标信号发送失败: {}".
Status set_badge_count(std::string_view identifier, std::uint32_t count);

}  // namespace qm::platform
