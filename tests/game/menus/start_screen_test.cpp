/*
 * Steps the start screen through the connection probe and looks at which of its four parts are
 * shown. A test scripts the probe's outcomes before loading the scene, because the first frame
 * already sends it, then counts frames until the screen changes. Further tests cover retrying, the
 * build index behind Play and the spinner. The last two need no scene: they poll the embedded
 * probe directly and check that it is the default service.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/ui/event_system.h"
#include "game/menus/check_internet.h"
#include "menu_fixture.h"
#include "platform/embedded/local_probe.h"

namespace kelp::testing {
namespace {

const std::string kProbe = "Menus/Probe";

class StartScreenTest : public MenuSceneTest {
  public:
    // The four parts under the probe object that are switched on at one moment. It is public so
    // that the operators outside the class can name it.
    struct Look {
        bool connecting, error, tryAgain, play;
    };
    static constexpr Look kWaiting{true, false, false, false};
    static constexpr Look kAnswered{false, false, false, true};
    static constexpr Look kFailed{false, true, true, false};

  protected:
    Look Now() {
        return {Shown(kProbe + "/Connecting"), Shown(kProbe + "/Error"),
                Shown(kProbe + "/Try Again"), Shown(kProbe + "/Play")};
    }
};

bool operator==(const StartScreenTest::Look& a, const StartScreenTest::Look& b) {
    return a.connecting == b.connecting && a.error == b.error && a.tryAgain == b.tryAgain &&
           a.play == b.play;
}
// gtest prints a failed comparison through this, so a mismatch names the parts instead of showing
// raw bytes.
std::ostream& operator<<(std::ostream& os, const StartScreenTest::Look& l) {
    return os << "{connecting " << l.connecting << ", error " << l.error << ", try again "
              << l.tryAgain << ", play " << l.play << "}";
}

// Each frame polls once, the loading frame included. With 30 waiting polls, Load and the 29 frames
// after it still show the waiting look, and the 31st frame shows the outcome.
TEST_F(StartScreenTest, TheProbeOffersPlayOnlyOnceTheBackendAnswers) {
    struct Case {
        const char* what;
        bool answers;
        int waitingPolls;
        Look end;
    } cases[] = {
        {"answers at the next frame", true, 1, kAnswered},
        {"answers after a while", true, 30, kAnswered},
        {"fails at the next frame", false, 1, kFailed},
        {"fails after a while", false, 30, kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each row, this gives a new engine and probe and an empty log, so `started`
        // and the error count begin at zero.
        SetUp();
        probe->waitingPolls = c.waitingPolls;
        if (c.answers)
            probe->Answer();
        else
            probe->Fail("connection refused");
        Load("Start");  // the first frame: the probe is sent and waits
        EXPECT_EQ(Now(), kWaiting);
        EXPECT_EQ(Text(kProbe + "/Connecting"), "Connecting...");
        Run(c.waitingPolls - 1);
        EXPECT_EQ(Now(), kWaiting);
        Run(1);
        EXPECT_EQ(Now(), c.end);
        // Waiting must poll the one probe already under way, not send another.
        EXPECT_EQ(probe->started, 1);
        if (!c.answers) {
            EXPECT_EQ(Text(kProbe + "/Error"), "No connection to the game server.");
            EXPECT_EQ(Text(kProbe + "/Try Again"), "Try again");
            EXPECT_TRUE(Logged("connection refused"));
        } else {
            EXPECT_EQ(Text(kProbe + "/Play"), "Play");
        }
        // The button offered is selected, for keys and controllers.
        UIEventSystem* events = UIEventSystem::Instance(*engine);
        ASSERT_TRUE(events);
        EXPECT_EQ(events->selected(), &Button(kProbe + (c.answers ? "/Play" : "/Try Again")));
        // A refused connection is an expected outcome: its reason is in the log, but it does not
        // count as an error.
        EXPECT_EQ(ErrorCount(), 0);
    }
}

TEST_F(StartScreenTest, TryAgainProbesAgainAndPlayLoadsTheMenu) {
    // Two outcomes in order: the first probe fails and the one sent by Try Again is answered.
    probe->Fail();
    probe->Answer();
    Load("Start");
    Run(1);
    ASSERT_EQ(Now(), kFailed);
    Tap(kProbe + "/Try Again");
    Run(1);
    // The retry happens within the same scene, which is not reloaded.
    EXPECT_EQ(engine->currentScene().name, "Start");
    EXPECT_EQ(probe->started, 2);
    EXPECT_EQ(Now(), kWaiting);
    Run(1);
    ASSERT_EQ(Now(), kAnswered);
    // Enter on the selected Play.
    InputFrame enter;
    enter.Press(Key::Enter);
    engine->Frame(enter);
    Run(2);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(StartScreenTest, PlayLoadsTheMenuByItsBuildIndex) {
    Load("Start");
    const SceneInfo* menu = engine->scenes().Find("MainMenu");
    ASSERT_TRUE(menu);
    // The start screen's data names the menu by number: appending scenes keeps it right,
    // inserting one before it would not.
    const std::vector<ButtonBinding>& play = Button(kProbe + "/Play").onClick;
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].op, "Play");
    ASSERT_TRUE(std::holds_alternative<int>(play[0].arg));
    EXPECT_EQ(std::get<int>(play[0].arg), menu->buildIndex);
    CheckInternet* check = Obj(kProbe).GetComponent<CheckInternet>();
    ASSERT_TRUE(check);
    // Another scene's index is passed in directly, showing that Play loads the scene it is given
    // and has no fixed target.
    check->Play(engine->scenes().Find("level-1-1")->buildIndex);
    Run(2);
    EXPECT_EQ(engine->currentScene().name, "level-1-1");
}

TEST_F(StartScreenTest, TheSpinnerTurnsWithGameTime) {
    // Long enough to keep the connecting part on screen for all 61 frames.
    probe->waitingPolls = 100;
    Load("Start");
    GameObject& spinner = Obj(kProbe + "/Connecting/Spinner");
    const float before = spinner.transform().localRotation;
    Run(60);
    // The spinner gains 20 per second of game time, so with frames of 0.02 s the 60 frames add 24.
    // The tolerance covers rounding in the repeated additions.
    EXPECT_NEAR(spinner.transform().localRotation - before, 20.0f * 60 * engine->time().frameLength,
                0.01f);
}

// Each Start returns a probe with its own poll count: the second one still waits after the first
// has been answered. An answer also stays put when polled again.
TEST(LocalProbeTest, AnswersAtTheSecondPollNeverInTheCallThatStartsIt) {
    LocalProbe local;
    auto first = local.Start();
    auto second = local.Start();
    EXPECT_EQ(first->Poll(), ProbeStatus::Waiting);
    EXPECT_EQ(first->Poll(), ProbeStatus::Answered);
    EXPECT_EQ(first->Poll(), ProbeStatus::Answered);
    EXPECT_EQ(first->error(), "");
    EXPECT_EQ(second->Poll(), ProbeStatus::Waiting);
    EXPECT_EQ(local.started, 2);
}

TEST(LocalProbeTest, IsTheGamesDefaultProbe) {
    HostedServices services;
    services.FillWithEmbedded();
    ASSERT_TRUE(services.probe);
    EXPECT_NE(dynamic_cast<LocalProbe*>(services.probe.get()), nullptr);
    EXPECT_EQ(services.probe->kind(), "embedded");
}

}  // namespace
}  // namespace kelp::testing
