/*
 * Serves the embedded web assets. load_asset picks a key for the request path, with resolve for
 * the application's host or resolve_map_frame for the frame's host, then decodes that key's brotli
 * stream and takes its MIME type from the key's suffix. For an HTML result the caller builds a
 * policy with policy_with_hashes and puts it into the page with inject_header_policy. The frame's
 * folder is kept out of the application's resolution and is the only thing the frame's resolution
 * returns.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <array>
#include <cctype>
#include <cstring>

namespace qm {

std::optional<std::string> EmbeddedAssets::resolve(std::string_view path) const {
    std::string p(path);
    if (p.empty() || p == "/") p = "/index.html";
    if (p.front() != '/') p.insert(p.begin(), '/');
    // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html"; for "/docs/" the third is "/docs/index.html". The last fallback means none is
    // returned only when "/index.html" itself is absent.
    for (const std::string& candidate :
         {p, p + ".html", (p.ends_with('/') ? p + "index.html" : p + "/index.html"),
          std::string("/index.html")}) {
        if (candidate.starts_with(kMapFrameFolder)) continue;
        if (files.contains(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> EmbeddedAssets::resolve_map_frame(std::string_view path) const {
    // Exact match only, so an unknown path on the frame's host is not found rather than served the
    // index.
    if (!path.starts_with(kMapFrameFolder)) return std::nullopt;
    if (auto it = files.find(path); it != files.end()) return it->first;
    return std::nullopt;
}

std::string mime_for(std::string_view key) {
    static const std::array<std::pair<std::string_view, std::string_view>, 12> table{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".wasm", "application/wasm"},
    }};
    // The first matching suffix wins, and the match is case-sensitive: "/A.PNG" gets
    // application/octet-stream.
    for (const auto& [ext, mime] : table)
        if (key.ends_with(ext)) return std::string(mime);
    return "application/octet-stream";
}

Result<std::string> brotli_decode(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!s) return fail("brotli decoder unavailable");
    std::string out;
    std::array<uint8_t, 65536> buf;
    size_t avail_in = size;
    const uint8_t* next_in = data;
    BrotliDecoderResult r;
    // The whole input is handed over at once, so the loop only repeats while the output buffer
    // fills. A truncated stream stops with NEEDS_MORE_INPUT and is reported as corrupt.
    do {
        size_t avail_out = buf.size();
        uint8_t* next_out = buf.data();
        r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(s);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return fail("corrupt embedded asset");
    return out;
}

Result<ServedAsset> load_asset(const EmbeddedAssets& assets, std::string_view path,
                               AssetSite site) {
    auto key = site == AssetSite::App ? assets.resolve(path) : assets.resolve_map_frame(path);
    if (!key) return fail("asset not found: " + std::string(path));
    // The lookup cannot miss: both resolvers return only keys present in `files`.
    const EmbeddedAsset& a = assets.files.find(*key)->second;
    auto bytes = brotli_decode(a.data, a.size);
    if (!bytes) return std::unexpected(bytes.error());
    ServedAsset served{*key, mime_for(*key), std::move(*bytes), key->ends_with(".html")};
    return served;
}

std::string policy_with_hashes(std::string_view csp, const std::vector<std::string>& hashes) {
    std::string policy(csp);
    // Without hashes the configured policy goes out unchanged.
    if (hashes.empty()) return policy;
    std::string extra;
    for (const auto& h : hashes) extra += " " + h;
    const std::string directive = "script-src";
    size_t pos = 0;
    while ((pos = policy.find(directive, pos)) != std::string::npos) {
        const bool at_start = pos == 0 || policy[pos - 1] == ' ' || policy[pos - 1] == ';';
        const size_t after = pos + directive.size();
        // Only a whole directive name counts: it must follow the start, a space or ';' and be
        // followed by the end, a space or ';'. So "script-src-elem" is passed over. The hashes go
        // at the end of that directive, before its ';'.
        if (at_start && (after == policy.size() || policy[after] == ' ' || policy[after] == ';')) {
            const size_t end = policy.find(';', after);
            policy.insert(end == std::string::npos ? policy.size() : end, extra);
            return policy;
        }
        pos = after;
    }
    // With no script-src directive, one is appended: "default-src 'self'" with hash 'sha256-x'
    // becomes "default-src 'self'; script-src 'sha256-x'".
    std::string tail = policy.empty() ? "" : "; ";
    return policy + tail + "script-src" + extra;
}

namespace {

// Escapes the policy for a double-quoted attribute value, so a quote in it cannot end the content
// attribute.
std::string html_attr_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string inject_header_policy(std::string_view html, std::string_view header_policy) {
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content=")" +
                             html_attr_escape(header_policy) + R"(">)";
    std::string page(html);
    std::string lower(page);
    // The lowercased copy keeps every byte position, so positions found in `lower` index `page`
    // too.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // After the opening tag of <head>, else of <html>, else of the doctype; the parser then
    // takes the meta into the head without leaving standards mode.
    for (const char* tag : {"<head", "<html", "<!doctype"}) {
        size_t pos = 0;
        while ((pos = lower.find(tag, pos)) != std::string::npos) {
            const char next =
                pos + std::strlen(tag) < lower.size() ? lower[pos + std::strlen(tag)] : '\0';
            // The tag name must end in '>' or whitespace, so "<header" is not taken for "<head".
            if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') break;
            pos += std::strlen(tag);
        }
        if (pos == std::string::npos) continue;
        const size_t close = page.find('>', pos);
        // An opening tag without '>' stops the search, and the meta then goes in front of the
        // whole page.
        if (close == std::string::npos) break;
        page.insert(close + 1, meta);
        return page;
    }
    return meta + page;
}

}  // namespace qm
