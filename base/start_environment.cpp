/*
 * Copies environ once into owned strings and a null-ended pointer vector; start_environment
 * returns that copy, or the live environ until a copy exists.
 */
#include "base/start_environment.h"

#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace qm {
namespace {

struct Kept {
    std::vector<std::string> entries;
    std::vector<char*> vector;
};

// Written once before other threads run, read only afterwards.
Kept* kept = nullptr;

}  // namespace

void keep_start_environment() {
    if (kept) return;
    auto copy = std::make_unique<Kept>();
    for (char** e = environ; e && *e; ++e) copy->entries.emplace_back(*e);
    // Pointers are taken only after every string is in entries, because growing entries could move
    // the strings' characters.
    for (auto& entry : copy->entries) copy->vector.push_back(entry.data());
    copy->vector.push_back(nullptr);
    kept = copy.release();
}

char* const* start_environment() { return kept ? kept->vector.data() : environ; }

}  // namespace qm
