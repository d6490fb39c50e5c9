// Scene lists, scene files and their includes, and the three ways of loading a scene.
#include <gtest/gtest.h>

#include "engine/core/scene_file.h"
#include "engine/core/scene_list.h"
#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

using Hooks = std::vector<std::string>;

// Writes the frame in which the wait ended. The caller's variable must live until then, and starts
// at -1 so that "not resumed yet" can be told from any frame.
Routine AwaitThenNote(AsyncOperation op, Engine* engine, int64_t* resumedAt) {
    co_await WaitFor{op};
    *resumedAt = engine->time().frameCount;
}

class SceneTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The hook lists below expect exactly one FixedUpdate per frame, which this makes certain.
        engine->time().frameLength = GameTime::kFixedStep;  // one fixed step in every frame
        Load("anchor");
        // Drops what loading the anchor recorded, so that journal and log hold only what the test
        // itself causes.
        journal.Clear();
        log::ClearCaptured();
    }
    /// The anchor scene is still the one loaded, untouched.
    void ExpectAnchorKept() {
        EXPECT_EQ(engine->currentScene().name, "anchor");
        EXPECT_NE(Find("Anchor"), nullptr);
        // A scene torn down and loaded again would pass the checks above, but would leave these
        // hooks in the journal.
        for (auto& hook : journal.Of("Anchor"))
            EXPECT_TRUE(hook != "OnDisable" && hook != "OnDestroy") << hook;
        EXPECT_EQ(engine->sceneProperties().value("title", ""), "anchor");
    }
};

// --- bad scenes -----------------------------------------------------------------------------

enum class How { Now, AtFlush, InBackground };

struct BadScene {
    const char* what;
    const char* scene;
    const char* error;  // a part of the one error line
    // False only where the name is not in the scene list. LoadScene can refuse that at once; the
    // other faults show when the file is read, at the flush.
    bool listed = true;
};

struct BadSceneCase {
    BadScene scene;
    How how;
};

void PrintTo(const BadSceneCase& c, std::ostream* os) {
    *os << c.scene.what;
}

class BadSceneLoad : public SceneTest, public ::testing::WithParamInterface<BadSceneCase> {};

TEST_P(BadSceneLoad, LogsOneErrorAndKeepsTheCurrentScene) {
    const BadScene& s = GetParam().scene;
    switch (GetParam().how) {
        case How::Now:
            EXPECT_FALSE(engine->LoadSceneNow(s.scene));
            break;
        case How::AtFlush:
            // The result tells whether the request was accepted, not whether the scene will load.
            // A malformed file gives true here, and its error comes in the next frame's flush.
            EXPECT_EQ(engine->LoadScene(s.scene), s.listed);
            Run(1);
            break;
        case How::InBackground: {
            AsyncOperation op = engine->LoadSceneAsync(s.scene);
            // A background load may take more than one frame, so up to three are allowed, stopping
            // as soon as it is done.
            for (int i = 0; i < 3 && !op.done(); ++i) Run(1);
            EXPECT_TRUE(op.done());
            EXPECT_NE(op.error(), "");
            break;
        }
    }
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
    EXPECT_NE(errors[0].find(s.error), std::string::npos) << errors[0];
    // The name must be that of the scene asked for, even where the fault lies in a file it
    // includes.
    EXPECT_NE(errors[0].find(std::string("\"") + s.scene + "\""), std::string::npos)
        << "names the scene: " << errors[0];
    ExpectAnchorKept();
    // A failed load must not be tried again in the next frame, which would log a second error.
    Run(1);  // and the game goes on with it
    EXPECT_EQ(Errors().size(), 1u);
}

const BadScene kBadScenes[] = {
    {"unknown_name", "nope", "Unknown scene", false},
    {"missing_file", "missing", "cannot read scene file"},
    {"no_reader_for_its_kind", "wrong-kind", "no reader"},
    {"malformed_json", "malformed", "not valid JSON"},
    {"objects_not_a_list", "not-a-scene", "\"objects\" list"},
    {"missing_include", "bad-include", "no-such-scene"},
    {"include_cycle", "cycle-a", "includes itself"},
    {"includes_itself", "self-include", "includes itself"},
};

// Pairs every bad scene with one way of loading. Eight scenes and three ways make 24 tests, and a
// new row in kBadScenes is tried all three ways.
std::vector<BadSceneCase> BadSceneCases(How how) {
    std::vector<BadSceneCase> out;
    for (const BadScene& s : kBadScenes) out.push_back({s, how});
    return out;
}

auto BadSceneName = [](const auto& info) { return std::string(info.param.scene.what); };

INSTANTIATE_TEST_SUITE_P(Now, BadSceneLoad, ::testing::ValuesIn(BadSceneCases(How::Now)),
                         BadSceneName);
INSTANTIATE_TEST_SUITE_P(AtFlush, BadSceneLoad, ::testing::ValuesIn(BadSceneCases(How::AtFlush)),
                         BadSceneName);
INSTANTIATE_TEST_SUITE_P(InBackground, BadSceneLoad,
                         ::testing::ValuesIn(BadSceneCases(How::InBackground)), BadSceneName);

// --- includes and properties ----------------------------------------------------------------

TEST_F(SceneTest, AnIncludedScenesObjectsComeFirstAndItsPropertiesUnderneath) {
    Load("with-include");
    auto all = engine->AllObjects();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name, "Bottom");
    EXPECT_EQ(all[1]->name, "Top");
    // References reach across the include.
    EXPECT_EQ(Get<Fields>("Top").target.get(), all[0]);
    // Where both files set a property the including scene wins, as "title" shows; "fromBase" is
    // set only by the included one and stays visible.
    const auto& props = engine->sceneProperties();
    EXPECT_EQ(props.value("title", ""), "top");
    EXPECT_EQ(props.value("own", 0), 1);
    EXPECT_EQ(props.value("fromBase", false), true);
    Load("empty");
    // Properties are replaced with the scene and do not pile up from one load to the next.
    EXPECT_TRUE(engine->sceneProperties().empty());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SceneTest, ReadingASceneFileFlattensItsIncludes) {
    std::string error;
    auto scene = ReadSceneFile(FixtureDir(), "scenes/with-include.json", error);
    ASSERT_TRUE(scene.has_value()) << error;
    EXPECT_EQ((*scene)["objects"].size(), 2u);
    // cycle-b is entered from the other end than cycle-a in the table above: a loop is found
    // wherever reading begins.
    EXPECT_FALSE(ReadSceneFile(FixtureDir(), "scenes/cycle-b.json", error).has_value());
    EXPECT_NE(error.find("includes itself"), std::string::npos) << error;
}

// --- loading at the flush and in the background ---------------------------------------------

TEST_F(SceneTest, ALoadRequestedDuringAFrameHappensAtItsFlush) {
    // Gets the anchor's first frame, with its Start, out of the way, so that the journal below
    // holds only the hooks of an ordinary frame.
    Run(1);
    Get<Probe>("Anchor").react = [&](Probe&, std::string_view hook) {
        if (hook == "Update") {
            EXPECT_TRUE(engine->LoadScene("one-probe"));
        }
    };
    journal.Clear();
    Run(1);
    EXPECT_EQ(engine->currentScene().name, "one-probe");
    // The old scene finishes its whole frame, LateUpdate included, before it is torn down, and
    // only then does the new one wake. Start is missing here because it waits for the new scene's
    // first frame.
    EXPECT_EQ(journal.lines,
              (Hooks{"Anchor:FixedUpdate", "Anchor:Update", "Anchor:LateUpdate", "Anchor:OnDisable",
                     "Anchor:OnDestroy", "P:Awake", "P:OnEnable"}));
    journal.Clear();
    Run(1);
    EXPECT_EQ(journal.Of("P", true), (Hooks{"Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(SceneTest, ABackgroundLoadLetsTheGameRunAndCompletesOnALaterFrame) {
    Run(2);
    GameObject* waiter = engine->CreateObject("Waiter");
    // The waiter must survive the change of scene. Otherwise its routine would be stopped with it
    // and `resumedAt` would stay -1.
    engine->MarkPersistent(waiter);
    Probe* p = waiter->AddComponent<Probe>();
    AsyncOperation op = engine->LoadSceneAsync("one-probe");
    int64_t resumedAt = -1;
    p->StartRoutine(AwaitThenNote(op, engine.get(), &resumedAt));
    EXPECT_FALSE(op.done());
    EXPECT_EQ(engine->currentScene().name, "anchor");

    journal.Clear();
    Run(1);  // frame 3: the old scene still updates, then the new one comes in at the flush
    EXPECT_EQ(journal.Count("Anchor:Update"), 1);
    EXPECT_TRUE(op.done());
    EXPECT_EQ(op.error(), "");
    EXPECT_FLOAT_EQ(op.progress(), 1);
    EXPECT_EQ(engine->currentScene().name, "one-probe");
    EXPECT_NE(Find("P"), nullptr);
    // The load completes at the flush of frame 3, after that frame's routines have been resumed,
    // so the waiting one goes on in frame 4.
    EXPECT_EQ(resumedAt, -1);
    Run(1);
    EXPECT_EQ(resumedAt, 4);  // the first frame after the load
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// --- build indices --------------------------------------------------------------------------

TEST_F(SceneTest, ScenesHaveTheirPlaceInTheListAsBuildIndex) {
    const SceneList& list = engine->scenes();
    struct Row {
        const char* name;
        int index;
        const char* file;
    };
    // "one-probe" and "renamed" share one file, so an entry is known by its name and index, not by
    // its file.
    for (const Row& r :
         {Row{"empty", 0, "scenes/empty.json"}, Row{"one-probe", 1, "scenes/one-probe.json"},
          Row{"renamed", 9, "scenes/one-probe.json"}}) {
        const SceneInfo* s = list.Find(r.name);
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->buildIndex, r.index) << r.name;
        EXPECT_EQ(s->file, r.file) << r.name;
        ASSERT_NE(list.At(r.index), nullptr);
        EXPECT_EQ(list.At(r.index)->name, r.name);
    }
    EXPECT_EQ(list.At(-1), nullptr);
    // The size of the list is the first index past its end.
    EXPECT_EQ(list.At(static_cast<int>(list.all().size())), nullptr);

    EXPECT_TRUE(engine->LoadScene(9));
    Run(1);
    // The name tells index 9 from index 1 here, since both bring in the same objects.
    EXPECT_EQ(engine->currentScene().name, "renamed");
    EXPECT_EQ(engine->currentScene().buildIndex, 9);
    EXPECT_NE(Find("P"), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SceneTest, ABuildIndexOutsideTheListLogsOneErrorEachWay) {
    EXPECT_FALSE(engine->LoadScene(99));
    EXPECT_FALSE(engine->LoadScene(-1));
    AsyncOperation op = engine->LoadSceneAsync(99);
    // A refused background load returns an operation that is already done and carries the error,
    // so code waiting for it does not hang.
    EXPECT_TRUE(op.done());
    EXPECT_NE(op.error(), "");
    Run(1);
    EXPECT_EQ(Errors().size(), 3u) << JoinLines(Errors());
    ExpectAnchorKept();
}

// --- the scene list -------------------------------------------------------------------------

TEST(SceneListTest, ABadListIsRefusedWithAReasonAndTheOldOneKept) {
    SceneList list;
    std::string error;
    // A good list has to be in place first, since its size is what the refused loads must leave
    // unchanged.
    ASSERT_TRUE(list.Load(FixtureDir(), error)) << error;
    const std::size_t count = list.all().size();
    struct Row {
        const char* dir;
        const char* error;
    };
    for (const Row& r :
         {Row{"lists/no-name", "without a name"}, Row{"lists/number-name", "without a name"},
          Row{"lists/number-file", "file"}, Row{"lists/not-a-list", "\"scenes\" list"},
          Row{"lists/no-such-folder", "cannot read"}}) {
        // Cleared for each row, so that a reason left by the row before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(list.Load(FixtureDir() + "/" + r.dir, error)) << r.dir;
        EXPECT_NE(error.find(r.error), std::string::npos) << r.dir << ": " << error;
        EXPECT_EQ(list.all().size(), count) << r.dir;
    }
}

}  // namespace
}  // namespace kelp::core_test
