// Work on another thread reaches the game through the completion queue: at a frame boundary,
// never in the frame in which it was posted, in posting order, with its result or its end.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/component.h"
#include "engine/core/engine.h"

namespace kelp {
namespace {

TEST(AsyncOperation, AnOutcomePostedDuringAFrameIsSeenInTheNextOne) {
    Engine engine;
    AsyncResult<int> op;
    std::vector<int64_t> appliedAt;
    engine.Frame();
    // Posted from another thread while no frame runs: due at the next frame.
    std::thread worker([&, q = engine.completions(), op]() mutable {
        q->Post([&, op]() mutable {
            appliedAt.push_back(engine.time().frameCount);
            op.Succeed(42);
        });
    });
    worker.join();
    EXPECT_FALSE(op.done()) << "nothing is applied off the main thread";
    engine.Frame();
    ASSERT_TRUE(op.succeeded());
    EXPECT_EQ(op.result(), 42);
    EXPECT_EQ(appliedAt, std::vector<int64_t>{engine.time().frameCount});

    // Posted during a frame (here from a completion itself): seen one frame later.
    AsyncOperation second;
    engine.completions()->Post([&, q = engine.completions(), second]() mutable {
        q->Post([second]() mutable { second.Cancel(); });
    });
    engine.Frame();
    EXPECT_FALSE(second.done());
    engine.Frame();
    EXPECT_TRUE(second.done());
    EXPECT_TRUE(second.cancelled());
    EXPECT_FALSE(second.faulted());
    EXPECT_FALSE(second.succeeded());
}

TEST(AsyncOperation, EachEndingIsToldApart) {
    AsyncResult<std::string> failed;
    failed.Fail(12, "wrong password");
    EXPECT_TRUE(failed.faulted());
    EXPECT_EQ(failed.code(), 12);
    EXPECT_EQ(failed.error(), "wrong password");
    EXPECT_FALSE(failed.has_result());
    AsyncOperation copy = failed;  // copies share one state
    EXPECT_TRUE(copy.faulted());
}

class Waiter : public Component {};

Routine AwaitResult(AsyncResult<int> op, int* seen, int64_t* at, Engine* e) {
    co_await WaitFor{op};
    *seen = op.result();
    *at = e->time().frameCount;
}

TEST(AsyncOperation, ARoutineResumesInTheFrameTheCompletionIsApplied) {
    Engine engine;
    GameObject* o = engine.CreateObject("waiter");
    Waiter* w = o->AddComponent<Waiter>();
    AsyncResult<int> op;
    int seen = 0;
    int64_t at = 0;
    w->StartRoutine(AwaitResult(op, &seen, &at, &engine));
    engine.Frame();
    engine.completions()->Post([op]() mutable { op.Succeed(7); });
    engine.Frame();
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(at, engine.time().frameCount);
}

}  // namespace
}  // namespace kelp
