// The game's folders are floors: each includes only the floors below it (and its own), so that
// who may call whom shows in the tree. Flow is at the bottom and reaches the rest through the
// interfaces of game/flow/actors.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Folder -> the game folders it may include besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"flow", {}},
    {"combat", {"flow"}},
    {"movement", {"flow", "combat"}},
    {"objects", {"flow", "combat", "movement"}},
    {"enemies", {"flow", "combat", "movement", "objects"}},
    {"accounts", {"flow"}},
    {"ads", {"flow"}},
    {"menus", {"flow", "accounts", "ads", "purchases"}},
    {"purchases", {"flow"}},
};

TEST(GameFloorsTest, EveryFolderIncludesOnlyTheFloorsBelowIt) {
    const fs::path game = fs::path(KELP_CONTENT_DIR).parent_path() / "game";
    const std::regex include(R"re(#include "game/([a-z_]+)/)re");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), game);
        if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;
        const std::string folder = rel.begin()->string();
        auto allowed = kMayInclude.find(folder);
        ASSERT_NE(allowed, kMayInclude.end()) << "game/" << folder << " has no floor yet";
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        ++files;
        for (std::sregex_iterator m(s.begin(), s.end(), include), end; m != end; ++m) {
            const std::string target = (*m)[1];
            if (target == folder) continue;
            EXPECT_TRUE(allowed->second.count(target))
                << "game/" << rel.string() << " includes game/" << target << "/";
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
