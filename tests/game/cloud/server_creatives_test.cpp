// The house ads take the server's creatives over the shipped ones when the server has a set
// that passes the checks; otherwise the shipped set stays and the log says why.
#include <gtest/gtest.h>

#include "app/server_creatives.h"
#include "platform/ads/house_ads.h"
#include "tests/game/cloud/cloud_fixture.h"

namespace kelp::testing {
namespace {

// Starts a real server for each case, lets the engine fetch the ad creatives from it, and checks
// which set the ads hold afterwards. The fetch answers at some later frame, so the test steps
// frames until a log line about ads appears or time runs out. The ids show which set is in use,
// and the logged text shows why. Both are needed, because a refused set and an answer that never
// came leave the same shipped ids.
std::vector<std::string> Ids(const HouseAds& ads) {
    std::vector<std::string> out;
    for (const AdCreative& c : ads.config().creatives) out.push_back(c.id);
    return out;
}

TEST(ServerCreatives, AGoodSetReplacesTheShippedOneAndABadOneDoesNot) {
    struct Case {
        std::string what;
        std::string served;  // empty: the server has none
        std::vector<std::string> ids;
        // Part of a line that must be logged, not the whole line.
        std::string logged;
    };
    const std::string good =
        R"({"creatives": [{"id": "served", "kinds": ["interstitial"], "frames": ["ad-reef-0"],)"
        R"( "headline": "From the server", "length": 4}]})";
    // One creative of an unknown kind is enough to refuse the served set, and the shipped one
    // stays in use.
    const std::vector<Case> cases = {
        {"a good set", good, {"served"}, "1 creatives from the server"},
        {"an unknown kind",
         R"({"creatives": [{"id": "x", "kinds": ["popup"], "frames": ["a"], "headline": "h"}]})",
         {"shipped"},
         "the server's creatives"},
        {"no set", "", {"shipped"}, "the shipped ones stay"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        json config = TestConfig();
        if (!c.served.empty()) {
            WriteFile(dir / "ads.json", c.served);
            config["ads"] = {{"creatives", dir / "ads.json"}};
        }
        ServerProcess server(dir, config);
        ASSERT_GT(server.port(), 0) << c.what;
        log::SetConsole(false);
        Engine engine(KELP_CONTENT_DIR);
        HouseAdsConfig shipped;
        AdCreative mine;
        mine.id = "shipped";
        mine.kinds = {AdKind::Interstitial};
        mine.frames = {"ad-reef-0"};
        mine.headline = "Shipped";
        shipped.creatives = {mine};
        auto ads = std::make_shared<HouseAds>(shipped);
        // Taken before the fetch, since lines logged by an earlier case would otherwise look like
        // this one's answer.
        const std::size_t from = log::Captured().size();
        FetchServerCreatives(engine, ads, "http://127.0.0.1:" + std::to_string(server.port()));
        // The answer is applied on the main thread, at a frame.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Success and refusal both count as an answer; which of them it was is checked after the
        // loop.
        auto answered = [&] {
            const auto lines = log::Captured();
            for (std::size_t i = from; i < lines.size(); ++i)
                if (lines[i].text.find("Ads:") != std::string::npos) return true;
            return false;
        };
        // Running out of time fails nothing here; the missing log text does so below.
        while (!answered() && std::chrono::steady_clock::now() < until) {
            engine.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine.Frame();
        EXPECT_EQ(Ids(*ads), c.ids) << c.what;
        {
            bool found = false;
            const auto lines = log::Captured();
            for (std::size_t i = from; i < lines.size(); ++i)
                found = found || lines[i].text.find(c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.what;
        }
    }
}

}  // namespace
}  // namespace kelp::testing
