// The game's own ad service: scripted outcomes, creatives, and answers that always come at a
// later frame than their request, never to a listener that went away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ads/house_ads.h"

namespace kelp {
namespace {

// Turns each callback into one line of text, so a test can compare a whole conversation at once.
// The free-form messages are dropped; only the unit and the named error or completion are kept.
struct Recorder : AdInitListener, AdLoadListener, AdShowListener {
    // One list for all three listener roles, so the order between init, load and show answers
    // shows too.
    std::vector<std::string> heard;
    void OnInitializationComplete() override { heard.push_back("init complete"); }
    void OnInitializationFailed(AdError e, const std::string&) override {
        heard.push_back("init failed " + std::string(AdErrorName(e)));
    }
    void OnAdLoaded(const std::string& unit) override { heard.push_back("loaded " + unit); }
    void OnAdFailedToLoad(const std::string& unit, AdError e, const std::string&) override {
        heard.push_back("load failed " + unit + " " + std::string(AdErrorName(e)));
    }
    void OnShowFailure(const std::string& unit, AdError e, const std::string&) override {
        heard.push_back("show failed " + unit + " " + std::string(AdErrorName(e)));
    }
    void OnShowStart(const std::string& unit) override { heard.push_back("start " + unit); }
    void OnShowClick(const std::string& unit) override { heard.push_back("click " + unit); }
    void OnShowComplete(const std::string& unit, AdCompletion c) override {
        heard.push_back("complete " + unit + " " + std::string(AdCompletionName(c)));
    }
};

// The default length of 2 seconds is 120 frames of kFrame, the count the unscripted show is
// expected to last.
AdCreative Creative(std::string id, std::vector<AdKind> kinds, double length = 2) {
    AdCreative c;
    c.id = std::move(id);
    c.kinds = std::move(kinds);
    c.frames = {"ad-frame"};
    c.headline = "Play Kelp";
    c.length = length;
    return c;
}

// The default set-up for these tests. An empty script is valid and leaves the outcomes to the
// service's defaults.
HouseAdsConfig Config(const std::string& script = "") {
    HouseAdsConfig config;
    // The second unit gives a test something that is configured but not loaded, so its show fails
    // with NotReady and not as an unknown name.
    config.interstitialUnits = {"Interstitial_Android", "Interstitial_iOS"};
    config.rewardedUnits = {"Rewarded_Android"};
    config.bannerUnits = {"Banner_Android"};
    // Reef serves two kinds and cliffs one: rewarded shows can draw on reef alone, while
    // interstitials have two creatives to alternate between.
    config.creatives = {Creative("reef", {AdKind::Interstitial, AdKind::Rewarded}),
                        Creative("cliffs", {AdKind::Interstitial}),
                        Creative("strip", {AdKind::Banner})};
    std::string error;
    EXPECT_TRUE(ParseAdScript(script, config.script, error)) << error;
    return config;
}

constexpr double kFrame = 1.0 / 60;

// Runs frames until `ads` has nothing on screen or `limit` frames have passed; the count.
int RunUntilOffScreen(HouseAds& ads, int limit = 10000) {
    int frames = 0;
    // The limit keeps an ad that waits for a player from hanging the test. Frames are counted
    // after Advance, so an ad that ends in its first frame counts as 1.
    while (ads.FullScreen() && frames < limit) {
        ads.Advance(kFrame);
        ++frames;
    }
    return frames;
}

// Brings the service to the initialised state with an empty record. The first Advance belongs to
// the frame of the request and the second delivers the answer. A failed ASSERT leaves this helper
// but not the test that called it.
void Ready(HouseAds& ads, Recorder& r) {
    ads.Initialize("game", false, &r);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    ASSERT_TRUE(ads.IsInitialized());
    // Drops the init answer, and whatever was heard before it, so the caller can count from its
    // own first request.
    r.heard.clear();
}

// Outcomes are kept per kind of ad in the order of their lines, so the two interstitial shows form
// a queue of two. The last line ends in a carriage return and newline, which must not become part
// of the word before it.
TEST(AdScript, ReadsEveryKindOfLineAndNamesTheFirstBadOne) {
    AdScript s;
    std::string error;
    ASSERT_TRUE(
        ParseAdScript("# outcomes\ninit ok\n\nload rewarded no-fill\nload banner error\n"
                      "show rewarded skip 30\nshow interstitial other-unit 5\n"
                      "show interstitial error\r\n",
                      s, error))
        << error;
    EXPECT_EQ(s.init, AdScript::Init::Ok);
    ASSERT_EQ(s.loads[AdKind::Rewarded].size(), 1u);
    EXPECT_EQ(s.loads[AdKind::Banner].front(), AdScript::Load::Error);
    ASSERT_EQ(s.shows[AdKind::Interstitial].size(), 2u);
    EXPECT_EQ(s.shows[AdKind::Rewarded].front().frames, 30);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"init maybe", "line 1: unknown init outcome \"maybe\""},
        {"init ok\ninit fail", "line 2: a second init line"},
        {"load video ok", "line 1: load takes a kind"},
        {"show banner complete 3", "line 1: show takes a kind"},
        {"show rewarded complete", "line 1: show ... complete needs a frame count"},
        {"show rewarded complete -1", "line 1: show ... complete needs a frame count"},
        {"show rewarded error 4", "line 1: show ... error takes no frame count"},
        {"\n\nplay rewarded", "line 3: unknown request \"play\""},
    };
    for (const auto& b : bad) {
        AdScript out;
        std::string why;
        EXPECT_FALSE(ParseAdScript(b.text, out, why)) << b.text;
        // rfind starting at position 0 can match only at the beginning, so this is a prefix test.
        // The parser may add detail after the expected words.
        EXPECT_EQ(why.rfind(b.error, 0), 0u) << b.text << " -> " << why;
    }
}

TEST(AdCreatives, AreCheckedFieldByField) {
    std::vector<AdCreative> out;
    std::string error;
    ASSERT_TRUE(ParseAdCreatives(R"({"creatives": [{"id": "reef-1", "kinds": ["interstitial",
        "rewarded"], "frames": ["ad-reef-1", "ad-reef-2"], "fps": 2, "headline": "Dive in",
        "length": 5}]})",
                                 out, error))
        << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].Serves(AdKind::Rewarded));
    EXPECT_FALSE(out[0].Serves(AdKind::Banner));
    EXPECT_EQ(out[0].frames.size(), 2u);

    // Each row departs from a valid document in one way: a missing id, a space in the id, an
    // unknown kind, no frames, a path as a frame name, a line break in the headline, zero length,
    // an unknown key, or an id used twice.
    const char* bad[] = {
        "not json",
        R"({"ads": []})",
        R"({"creatives": [{"kinds": ["banner"], "frames": ["a"], "headline": "x"}]})",
        R"({"creatives": [{"id": "a b", "kinds": ["banner"], "frames": ["a"], "headline": "x"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["popup"], "frames": ["a"], "headline": "x"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": [], "headline": "x"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": ["../x"], "headline": "x"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": ["a"], "headline": "x\ny"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": ["a"], "headline": "x", "length": 0}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": ["a"], "headline": "x", "url": "y"}]})",
        R"({"creatives": [{"id": "a", "kinds": ["banner"], "frames": ["a"], "headline": "x"},
                          {"id": "a", "kinds": ["banner"], "frames": ["a"], "headline": "x"}]})",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseAdCreatives(text, out, error)) << text;
        // The valid parse above left one creative in out, so the first pass also shows that a
        // failure clears the earlier result.
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(ParseAdCreatives(std::string(kMaxCreativesBytes + 1, ' '), out, error));
}

TEST(HouseAds, AnswersComeAtALaterFrameAndInitialisingTwiceIsSilent) {
    HouseAds ads(Config());
    Recorder r;
    ads.Initialize("game", true, &r);
    EXPECT_TRUE(r.heard.empty());
    ads.Advance(kFrame);  // the frame of the request: nothing yet
    EXPECT_TRUE(r.heard.empty());
    ads.Advance(kFrame);
    EXPECT_EQ(r.heard, std::vector<std::string>{"init complete"});
    EXPECT_TRUE(ads.IsInitialized());
    // A repeated start neither answers again nor undoes the first. Three more frames leave time
    // for a second answer to show up.
    ads.Initialize("game", true, &r);
    for (int i = 0; i < 3; ++i) ads.Advance(kFrame);
    EXPECT_EQ(r.heard.size(), 1u);
}

TEST(HouseAds, ScriptedInitOutcomes) {
    const struct {
        const char* script;
        bool supported, initialized;
        std::vector<std::string> heard;
    } cases[] = {
        {"init ok", true, true, {"init complete"}},
        {"init fail", true, false, {"init failed InitializationFailed"}},
        {"init never", true, false, {}},
        {"init unsupported", false, false, {"init failed Unsupported"}},
    };
    // IsSupported is read before Initialize, so the script alone decides it. An unsupported
    // platform still answers its listener, whereas init never leaves it waiting.
    for (const auto& c : cases) {
        HouseAds ads(Config(c.script));
        Recorder r;
        EXPECT_EQ(ads.IsSupported(), c.supported) << c.script;
        ads.Initialize("game", false, &r);
        // Five frames are more than an answer needs, so silence in the never case is a real result
        // and a doubled answer would be noticed.
        for (int i = 0; i < 5; ++i) ads.Advance(kFrame);
        EXPECT_EQ(ads.IsInitialized(), c.initialized) << c.script;
        EXPECT_EQ(r.heard, c.heard) << c.script;
    }
}

TEST(HouseAds, LoadAndShowFaultsReachTheirListener) {
    HouseAds ads(Config("load rewarded no-fill\nload interstitial error"));
    Recorder r;
    // This request fails before it reaches the script: the no-fill line is still there for the
    // rewarded load after Ready.
    ads.Load("Rewarded_Android", &r);  // before initialising
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(r.heard, std::vector<std::string>{"load failed Rewarded_Android NotInitialized"});
    Ready(ads, r);
    ads.Load("Nope", &r);
    ads.Load("Rewarded_Android", &r);
    ads.Load("Interstitial_Android", &r);
    ads.Show("Interstitial_iOS", &r);  // never loaded
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    // Four requests in one frame are answered together and in the order they were made, across
    // load and show listeners.
    EXPECT_EQ(r.heard, (std::vector<std::string>{
                           "load failed Nope InvalidArgument",
                           "load failed Rewarded_Android NoFill",
                           "load failed Interstitial_Android Internal",
                           "show failed Interstitial_iOS NotReady",
                       }));
    // The history records shows, including one that failed to start; the three failed loads leave
    // no entry.
    EXPECT_EQ(ads.History(), (std::vector<AdShowRecord>{{"Interstitial_iOS", "Failed"}}));
}

// An ad with a script line lasts the frames given there, otherwise the length of its creative: 2
// seconds at 60 frames is 120. A count of 0 still takes one frame, since the end is noticed during
// Advance.
TEST(HouseAds, ShowsRunTheirScriptOrTheirLength) {
    const struct {
        const char* script;
        int frames;  // frames on screen: the frame that ends it is the last
        std::string end;
    } cases[] = {
        {"", 120, "complete Rewarded_Android Completed"},  // the creative's 2 s
        {"show rewarded complete 10", 10, "complete Rewarded_Android Completed"},
        {"show rewarded skip 3", 3, "complete Rewarded_Android Skipped"},
        {"show rewarded other-unit 0", 1, "complete Interstitial_Android Completed"},
    };
    for (const auto& c : cases) {
        HouseAds ads(Config(c.script));
        Recorder r;
        Ready(ads, r);
        ads.Load("Rewarded_Android", &r);
        ads.Advance(kFrame);
        ads.Show("Rewarded_Android", &r);
        // Show puts the ad on screen within the call, before the next Advance; only its callbacks
        // wait for a later frame.
        ASSERT_NE(ads.FullScreen(), nullptr) << c.script;
        EXPECT_EQ(ads.FullScreen()->creative, "reef");
        EXPECT_EQ(RunUntilOffScreen(ads), c.frames) << c.script;
        // The ad is gone, but its last callback is still queued; these two frames deliver it.
        ads.Advance(kFrame);
        ads.Advance(kFrame);
        ASSERT_EQ(r.heard.size(), 3u) << c.script;
        EXPECT_EQ(r.heard[1], "start Rewarded_Android");
        // In the other-unit case the completion names a unit that was not shown, so a listener has
        // to compare the unit before it acts on the completion.
        EXPECT_EQ(r.heard[2], c.end) << c.script;
        // A show uses up the load.
        ads.Show("Rewarded_Android", &r);
        ads.Advance(kFrame);
        ads.Advance(kFrame);
        EXPECT_EQ(r.heard.back(), "show failed Rewarded_Android NotReady");
    }
}

TEST(HouseAds, APlayerSkipsARewardedAdAndClosesAnInterstitialOnlyWhenAllowed) {
    HouseAdsConfig config = Config();
    config.interactive = true;
    // In seconds, so at kFrame the close is allowed from about frame 180.
    config.interstitialCloseAfter = 3;
    HouseAds ads(config);
    Recorder r;
    Ready(ads, r);
    ads.Load("Rewarded_Android", &r);
    ads.Load("Interstitial_Android", &r);
    ads.Advance(kFrame);

    ads.Show("Rewarded_Android", &r);
    ads.Close();                                        // not before its end
    // 600 frames are 10 seconds, five times the creative's length. An interactive ad does not
    // leave by itself when its time is up, it waits for Close.
    for (int i = 0; i < 600; ++i) ads.Advance(kFrame);  // a player who waits: it stays
    ASSERT_NE(ads.FullScreen(), nullptr);
    ads.Close();
    // The history is written within Close; no frame has passed since.
    EXPECT_EQ(ads.History().back(), (AdShowRecord{"Rewarded_Android", "Completed"}));

    ads.Show("Interstitial_Android", &r);
    // The rewarded ad has already used reef, yet the first interstitial also gets it: a rewarded
    // load does not move the interstitials' turn on.
    EXPECT_EQ(ads.FullScreen()->creative, "reef");
    // 170 frames are about 2.83 seconds, just short of the 3 that allow closing.
    for (int i = 0; i < 170; ++i) ads.Advance(kFrame);
    ads.Skip();   // interstitials cannot be skipped
    ads.Close();  // nor closed before 3 s
    ASSERT_NE(ads.FullScreen(), nullptr);
    // This makes 181 frames, one more than 3 seconds need, so rounding in the summed frame times
    // cannot decide the result.
    for (int i = 0; i < 11; ++i) ads.Advance(kFrame);
    ads.Close();
    EXPECT_EQ(ads.FullScreen(), nullptr);

    ads.Load("Rewarded_Android", &r);
    ads.Advance(kFrame);
    ads.Show("Rewarded_Android", &r);
    ads.Advance(kFrame);
    // Skipping works before the ad has run its length, and the completion then says Skipped, which
    // a game must tell apart from Completed before it gives a reward.
    ads.Skip();
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(r.heard.back(), "complete Rewarded_Android Skipped");
}

TEST(HouseAds, CreativesTakeTurnsAndNoneMeansNoFill) {
    HouseAds ads(Config());
    Recorder r;
    Ready(ads, r);
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        ads.Load("Interstitial_Android", &r);
        ads.Advance(kFrame);
        ads.Show("Interstitial_Android", &r);
        shown.push_back(ads.FullScreen()->creative);
        RunUntilOffScreen(ads);
    }
    // The third load comes round to the first creative again. Each show uses up its load, so the
    // loop has to load every time.
    EXPECT_EQ(shown, (std::vector<std::string>{"reef", "cliffs", "reef"}));
    ads.SetCreatives({});
    // Lets answers from the earlier shows drain before the record is cleared, so that what follows
    // belongs to the new load alone.
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    r.heard.clear();
    ads.Load("Interstitial_Android", &r);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(r.heard, std::vector<std::string>{"load failed Interstitial_Android NoFill"});
}

TEST(HouseAds, AForgottenListenerHearsNothingMore) {
    HouseAds ads(Config());
    Recorder r;
    Ready(ads, r);
    ads.Load("Rewarded_Android", &r);
    ads.Advance(kFrame);
    ads.Show("Rewarded_Android", &r);
    // A Recorder is three listeners in one, and the cast names the role to drop. The load role
    // stays, so the loaded answer is still heard while start and complete are not.
    ads.Forget(static_cast<AdShowListener*>(&r));
    RunUntilOffScreen(ads);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(r.heard, std::vector<std::string>{"loaded Rewarded_Android"});

    Recorder late;
    HouseAds fresh(Config());
    fresh.Initialize("game", false, &late);
    // Forgetting drops the pending answer and not the work behind it: the service still becomes
    // initialised.
    fresh.Forget(static_cast<AdInitListener*>(&late));
    fresh.Advance(kFrame);
    fresh.Advance(kFrame);
    EXPECT_TRUE(late.heard.empty());
    EXPECT_TRUE(fresh.IsInitialized());
}

TEST(HouseAds, TheBannerLoadsShowsAndHidesWithoutBeingDestroyed) {
    // One scripted line covers the first load; the second finds the script used up and succeeds.
    HouseAds ads(Config("load banner no-fill"));
    Recorder r;
    Ready(ads, r);
    std::vector<std::string> heard;
    BannerLoadCallbacks load{[&] { heard.push_back("loaded"); },
                             [&](const std::string& m) { heard.push_back("error: " + m); }};
    ads.LoadBanner("Banner_Android", load, &heard);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    ads.LoadBanner("Banner_Android", load, &heard);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(heard, (std::vector<std::string>{"error: no banner to show", "loaded"}));
    ads.SetBannerPosition(BannerPosition::TopRight);
    ads.ShowBanner("Banner_Android",
                   {.clicked = {},
                    .hidden = [&] { heard.push_back("hidden"); },
                    .shown = [&] { heard.push_back("shown"); }},
                   &heard);
    // As with full-screen ads, showing and hiding take effect within the call, while the shown and
    // hidden callbacks come with later frames.
    ASSERT_NE(ads.Banner(), nullptr);
    EXPECT_EQ(ads.Banner()->creative, "strip");
    EXPECT_EQ(ads.bannerPosition(), BannerPosition::TopRight);
    ads.HideBanner();
    EXPECT_EQ(ads.Banner(), nullptr);
    // The second show brings no callbacks and comes before any frame has passed. The first show's
    // shown and hidden must still arrive, so the newer, empty set may not replace what is already
    // queued.
    ads.ShowBanner("Banner_Android", {}, &heard);  // still loaded
    EXPECT_NE(ads.Banner(), nullptr);
    ads.Advance(kFrame);
    ads.Advance(kFrame);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"error: no banner to show", "loaded", "shown", "hidden"}));
}

}  // namespace
}  // namespace kelp
