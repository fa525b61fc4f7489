#pragma once
// The HTTP facility's URL allow-list. Patterns are "scheme://host[:port]/**" or
// "scheme://*.host[:port]/**". A URL passes when one pattern has the same scheme, the same host
// (for a subdomain pattern: a host ending in "." + host; the host itself does not match) and the
// same port (the scheme's default unless the pattern names one). Path, query and fragment are
// free. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm {

class UrlScope {
public:
    // Fails with the offending pattern's text when one cannot be parsed.
    static Result<UrlScope> parse(const std::vector<std::string>& patterns);

    bool allows(std::string_view url) const;
    // Empty on success; "url not allowed on the configured scope: <url>" otherwise.
    Status check(std::string_view url) const;

    struct Pattern {
        std::string scheme;
        std::string host;
        bool subdomains = false;
        int port = -1;  // -1: the scheme's default
    };
    const std::vector<Pattern>& patterns() const { return patterns_; }

private:
    std::vector<Pattern> patterns_;
};

}  // namespace qm
