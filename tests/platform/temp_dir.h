/*
 * Makes a uniquely named folder under the system temporary directory, deletes it with all its
 * contents when destroyed, and write() places a file beneath it after creating any missing parent
 * folders.
 */
#pragma once
// A private temporary folder, removed with its contents.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quenmar-platform-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer it is given, so the template must be a
        // writable string.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        const auto p = path / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};
