#pragma once
// Produced by the build: the configuration document, the embedded web assets and the icon.

#include <string_view>

#include "framework/app_context.h"

namespace quenmar::generated {

std::string_view config_json();
qm::EmbeddedAssets embedded_assets();
qm::WindowIcon window_icon();

}  // namespace quenmar::generated
