// Where the running program counts as installed, where its shipped files are, and what starts
// it, for each way it is laid out on disk; and whether the package manager owns it.

#include <gtest/gtest.h>

#include "base/install_layout.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using qmtest::write_file;

struct LayoutCase {
    const char* name;
    const char* executable;            // under the temporary root
    std::vector<const char*> folders;  // made under the root besides the executable's
    bool installed;
    bool per_user;
    const char* resource_dir;
    const char* launcher;
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, FollowsTheFoldersAroundTheExecutable) {
    const auto& c = GetParam();
    TempDir root;
    write_file(root / c.executable, "");
    for (const char* folder : c.folders) fs::create_directories(root / folder);
    const auto layout = qm::install_layout(root / c.executable);
    EXPECT_EQ(layout.installed, c.installed);
    EXPECT_EQ(layout.per_user, c.per_user);
    EXPECT_EQ(layout.resource_dir, root / c.resource_dir);
    EXPECT_EQ(layout.launcher, root / c.launcher);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    testing::Values(
        LayoutCase{"BuildTree",
                   "build/quenmar",
                   {"build/assets/voices"},
                   false,
                   false,
                   "build",
                   "build/quenmar"},
        // A bin folder alone is not an installation: the clips stay looked for beside it.
        LayoutCase{"BinWithoutShare",
                   "tree/bin/quenmar",
                   {"tree/assets/voices"},
                   false,
                   false,
                   "tree/bin",
                   "tree/bin/quenmar"},
        LayoutCase{"ShareFileNotFolder",
                   "tree/bin/quenmar",
                   {"tree/share"},
                   false,
                   false,
                   "tree/bin",
                   "tree/bin/quenmar"},
        LayoutCase{"Package",
                   "usr/bin/quenmar",
                   {"usr/share/quenmar"},
                   true,
                   false,
                   "usr/share/quenmar",
                   "usr/bin/quenmar"},
        LayoutCase{"PerUserVersion",
                   "home/u/.local/opt/quenmar/6.2.0/bin/quenmar",
                   {"home/u/.local/opt/quenmar/6.2.0/share/quenmar"},
                   true,
                   true,
                   "home/u/.local/opt/quenmar/6.2.0/share/quenmar",
                   "home/u/.local/bin/quenmar"},
        // Only a version folder of the installer's own tree is started through its link.
        LayoutCase{"OtherOptTree",
                   "opt/other/6.2.0/bin/quenmar",
                   {"opt/other/6.2.0/share/quenmar"},
                   true,
                   false,
                   "opt/other/6.2.0/share/quenmar",
                   "opt/other/6.2.0/bin/quenmar"}),
    [](const auto& info) { return std::string(info.param.name); });

// dpkg-query stands in as a script first on PATH that prints what it is given to print.
TEST(InstalledByPackage, CountsOnlyALineThatNamesThePackageAndThePathItself) {
    TempDir tmp;
    write_file(tmp / "bin/dpkg-query",
               "#!/bin/sh\n[ \"$1 $2\" = \"--search /usr/bin/quenmar\" ] || exit 9\n"
               "printf '%b' \"$FAKE_OUT\"\nexit \"$FAKE_CODE\"\n");
    fs::permissions(tmp / "bin/dpkg-query", fs::perms::owner_all);
    ScopedEnv path{"PATH", (tmp / "bin").string()};
    const struct {
        const char* out;
        const char* code;
        bool owned;
    } cases[] = {
        {"quenmar: /usr/bin/quenmar\n", "0", true},
        {"other, quenmar:amd64: /usr/bin/quenmar\n", "0", true},
        {"diversion by x from: /usr/bin/quenmar\nquenmar: /usr/bin/quenmar", "0", true},
        {"quenmar2: /usr/bin/quenmar\n", "0", false},
        {"quenmar: /usr/bin/quenmar.real\n", "0", false},
        {"quenmar: /usr/bin/quenmar\n", "1", false},
        {"dpkg-query: no path found matching pattern /usr/bin/quenmar\n", "1", false},
        {"", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        ScopedEnv out{"FAKE_OUT", c.out};
        ScopedEnv code{"FAKE_CODE", c.code};
        EXPECT_EQ(qm::installed_by_package("/usr/bin/quenmar", "quenmar"), c.owned);
    }
    ScopedEnv none{"PATH", (tmp / "nothing").string()};
    EXPECT_FALSE(qm::installed_by_package("/usr/bin/quenmar", "quenmar"));
}

}  // namespace
