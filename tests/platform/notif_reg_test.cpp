// The AppUserModelID registration against a file-backed registry, the error formatters and the
// development-directory rule.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "src/notif_reg.h"
#include "temp_dir.h"

namespace {

using qm::platform::RegType;
using qm::platform::RegValue;

// The key is the identifier under `Software\Classes\AppUserModelId`, the place where the tests
// look for the written values.
constexpr const char* kIdentifier = "com.vellumark.quenmar";
constexpr const char* kKey = "Software\\Classes\\AppUserModelId\\com.vellumark.quenmar";

// Records each `set_app_id` call as `id|name|exe` and returns `answer`, which is 0 unless a test
// sets it; 0 is success.
struct RecordingIdentity : qm::platform::ProcessIdentity {
    std::uint32_t answer = 0;
    std::vector<std::string> calls;
    std::uint32_t set_app_id(const std::string& id, const std::string& name,
                             const std::string& exe) override {
        calls.push_back(id + "|" + name + "|" + exe);
        return answer;
    }
};

// Builds a string value as UTF-16 little-endian, low byte first, and ends it with two zero bytes;
// for example, u"Q" gives 'Q',0,0,0 and an empty text gives just 0,0.
RegValue utf16(std::u16string_view text) {
    RegValue v{RegType::Sz, {}};
    for (char16_t c : text) {
        v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        v.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    v.data.insert(v.data.end(), {0, 0});
    return v;
}

// Besides the three values, the identity must be declared exactly once, with the name Quenmar and
// the path, or an empty path when it is unknown.
TEST(RegisterAumid, WritesTheThreeValuesWithTheirTypesAndDeclaresTheIdentifier) {
    struct Case {
        const char* name;
        std::optional<std::string> exe;
        RegValue icon;
    };
    // An unknown executable still gets an `IconUri`, written as an empty string made of just the
    // terminator.
    const Case cases[] = {
        {"plain path", "/opt/quenmar/quenmar", utf16(u"/opt/quenmar/quenmar")},
        {"non-ASCII path", "/home/用户/应用/quenmar", utf16(u"/home/用户/应用/quenmar")},
        {"unknown executable path", std::nullopt, RegValue{RegType::Sz, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so values from one case cannot carry over into the
        // next.
        TempDir dir;
        auto registry = qm::platform::make_file_registry(dir.path);
        RecordingIdentity identity;
        ASSERT_TRUE(quenmar::register_aumid(*registry, identity, kIdentifier, c.exe));
        EXPECT_EQ(registry->get_value(kKey, "DisplayName").value(), utf16(u"Quenmar"));
        EXPECT_EQ(registry->get_value(kKey, "IconUri").value(), c.icon);
        EXPECT_EQ(registry->get_value(kKey, "ShowInSettings").value(),
                  (RegValue{RegType::Dword, {1, 0, 0, 0}}));
        EXPECT_EQ(identity.calls,
                  std::vector<std::string>{"com.vellumark.quenmar|Quenmar|" + c.exe.value_or("")});
    }
}

// The hive is an ini file with one section per key and `name=type:value` lines; only the three
// values are rewritten, while `Extra` and the other key stay as they were.
TEST(RegisterAumid, OverwritesEarlierValuesAndKeepsEverythingElse) {
    TempDir dir;
    dir.write("HKEY_CURRENT_USER.ini",
              "[Software\\Run]\nOther=sz:kept\n\n"
              "[Software\\Classes\\AppUserModelId\\com.vellumark.quenmar]\n"
              "DisplayName=sz:Old name\nShowInSettings=dword:00000000\nExtra=dword:00000007\n");
    auto registry = qm::platform::make_file_registry(dir.path);
    RecordingIdentity identity;
    ASSERT_TRUE(quenmar::register_aumid(*registry, identity, kIdentifier, "/q"));
    EXPECT_EQ(registry->get_value(kKey, "DisplayName").value(), utf16(u"Quenmar"));
    EXPECT_EQ(registry->get_value(kKey, "ShowInSettings").value(), qm::platform::reg_dword(1));
    EXPECT_EQ(registry->get_value(kKey, "Extra").value(), qm::platform::reg_dword(7));
    EXPECT_EQ(registry->get_value("Software\\Run", "Other").value(), utf16(u"kept"));
}

TEST(RegisterAumid, AKeyThatCannotBeCreatedFailsBeforeAnythingIsWrittenOrDeclared) {
    TempDir dir;
    // A file where the hive's folder should be.
    const auto blocked = dir.write("registry", "not a folder");
    auto registry = qm::platform::make_file_registry(blocked);
    RecordingIdentity identity;
    auto result = quenmar::register_aumid(*registry, identity, kIdentifier, "/q");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "创建 AUMID 注册表键失败: Not a directory (os error 20)");
    // The identity is never called, because the key is created before the identifier is declared.
    EXPECT_TRUE(identity.calls.empty());
}

TEST(RegisterAumid, ARefusedIdentifierFailsWithTheHresultInEightUpperCaseDigits) {
    TempDir dir;
    auto registry = qm::platform::make_file_registry(dir.path);
    // Each failing code is shown through `hresult_text` after the fixed prefix.
    for (std::uint32_t hr : {0x80070005u, 0x8000FFFFu, 0xC00000ABu}) {
        RecordingIdentity identity;
        identity.answer = hr;
        auto result = quenmar::register_aumid(*registry, identity, kIdentifier, "/q");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message,
                  "SetCurrentProcessExplicitAppUserModelID 失败, HRESULT=" + qm::hresult_text(hr));
    }
    // A success code that is not zero is still a success.
    RecordingIdentity identity;
    identity.answer = 1;
    EXPECT_TRUE(quenmar::register_aumid(*registry, identity, kIdentifier, "/q"));
}

// `os_error_text` puts " (os error N)" after the message, taking the system text for N when none
// is given; `hresult_text` writes "0x" and eight upper-case hex digits, zero-padded, so 1 gives
// 0x00000001.
TEST(ErrorTexts, OsErrorsAndHresults) {
    const std::pair<std::string, std::string> cases[] = {
        {qm::os_error_text(2), "No such file or directory (os error 2)"},
        {qm::os_error_text(13), "Permission denied (os error 13)"},
        {qm::os_error_text("拒绝访问。", 5), "拒绝访问。 (os error 5)"},
        {qm::hresult_text(0x80004005u), "0x80004005"},
        {qm::hresult_text(0x8007000Eu), "0x8007000E"},
        {qm::hresult_text(0xabcdef12u), "0xABCDEF12"},
        {qm::hresult_text(0x1u), "0x00000001"},
        {qm::hresult_text(0x0u), "0x00000000"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// True when the path is unknown, has no parent directory, or its directory ends in
// `target/release` or `target/debug` with either kind of slash; the match is case-sensitive and
// applies only to the last two directories.
TEST(IsDevBuildDir, LooksOnlyAtTheEndOfTheExecutablesDirectory) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},  // path unknown
        {"quenmar", true},     // no parent directory
        {"/src/app/target/release/quenmar", true},
        {"/src/app/target/debug/quenmar", true},
        {"/src/app/x\\target\\release/quenmar", true},  // backslash form
        {"/src/app/x\\target\\debug/quenmar", true},
        {"/src/mytarget/release/quenmar", true},     // no separator needed before "target"
        {"/src/app/Target/Release/quenmar", false},  // case-sensitive
        {"/src/app/target/release/sub/quenmar", false},
        {"/src/app/target/releases/quenmar", false},
        {"/work/main/build/quenmar", false},
        {"/opt/quenmar/quenmar", false},
        {"/quenmar", false},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(quenmar::is_dev_build_dir(path), want) << path.value_or("(none)");
}

}  // namespace
