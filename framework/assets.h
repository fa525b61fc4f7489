#pragma once
// Embedded web assets: brotli blobs compiled into the executable, keyed by request path.
// Immutable after construction; any thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm {

struct EmbeddedAsset {
    const unsigned char* data = nullptr;  // brotli stream
    std::size_t size = 0;
};

// The coverage map's frame keeps its files in this folder of the assets. They are served on the
// frame's own host only, and that host serves nothing else.
inline constexpr std::string_view kMapFrameFolder = "/map-frame/";

// Which origin a request came in on: the application's, or the map frame's.
enum class AssetSite { App, MapFrame };

struct EmbeddedAssets {
    std::map<std::string, EmbeddedAsset, std::less<>> files;  // "/index.html", "/assets/..."
    std::vector<std::string> global_script_hashes;            // "'sha256-...'" added to every page
    std::map<std::string, std::vector<std::string>, std::less<>> page_script_hashes;

    // The key serving `path`: the path itself, then path + ".html", then path + "/index.html",
    // then "/index.html". The root names "/index.html". Empty when nothing matches. The map
    // frame's files are never among the candidates.
    std::optional<std::string> resolve(std::string_view path) const;
    // The key serving `path` on the map frame's host: exactly a file of the frame's folder, with
    // no fallback. Empty otherwise.
    std::optional<std::string> resolve_map_frame(std::string_view path) const;
};

struct ServedAsset {
    std::string key;
    std::string mime;
    std::string bytes;  // decoded
    bool html = false;
};

// Looks the path up as `site` resolves it and decodes it.
Result<ServedAsset> load_asset(const EmbeddedAssets& assets, std::string_view path,
                               AssetSite site = AssetSite::App);

std::string mime_for(std::string_view key);

Result<std::string> brotli_decode(const unsigned char* data, std::size_t size);

// The header policy for an HTML asset: the configured policy with script-src extended by the
// global and the page's script hashes.
std::string policy_with_hashes(std::string_view csp, const std::vector<std::string>& hashes);

// Puts the header policy into the page as the first element of <head>, so it governs the whole
// document alongside the page's own meta policy.
std::string inject_header_policy(std::string_view html, std::string_view header_policy);

}  // namespace qm
