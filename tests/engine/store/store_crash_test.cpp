// Kills a writer process at random moments and checks that every acknowledged write survived
// and the file is sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/store/sqlite_store.h"
#include "tests/engine/store/store_test_support.h"

extern char** environ;

namespace kelp {
namespace {

namespace fs = std::filesystem;

// A running store_crash_writer with its stdout on a pipe.
class Writer {
  public:
    Writer(const std::string& path, int round) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string roundText = std::to_string(round);
        char* args[] = {const_cast<char*>(KELP_STORE_CRASH_WRITER), const_cast<char*>(path.c_str()),
                        roundText.data(), nullptr};
        int rc = posix_spawn(&pid_, KELP_STORE_CRASH_WRITER, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << KELP_STORE_CRASH_WRITER;
            return;
        }
        out_ = ::fdopen(fds[0], "r");
    }

    ~Writer() {
        Kill();
        if (out_) std::fclose(out_);
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Reads acknowledgements until `count` arrived; returns how many did before the pipe closed.
    int ReadAcks(int count) {
        int got = 0;
        char line[64];
        while (got < count && out_ && std::fgets(line, sizeof line, out_)) {
            EXPECT_EQ(std::atoi(line), got) << "acknowledgements out of order";
            ++got;
        }
        return got;
    }

    /// SIGKILLs the writer; true when that is how it ended.
    bool Kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

TEST(StoreCrashTest, AcknowledgedWritesSurviveSigkill) {
    log::SetConsole(false);
    store_test::ScratchDir dir;
    const std::string path = dir.File("crash/store.db");
    std::mt19937 rng(20240611);
    // Up to a few thousand writes: enough for the WAL to pass its automatic checkpoint, so that
    // some kills land in the middle of one.
    std::uniform_int_distribution<int> acks(1, 3000);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int wanted = acks(rng);
        int acknowledged = 0;
        {
            Writer writer(path, round);
            acknowledged = writer.ReadAcks(wanted);
            ASSERT_EQ(acknowledged, wanted) << "the writer stopped early (see its stderr)";
            ASSERT_TRUE(writer.Kill());
        }

        SqliteStoreOpenResult r = OpenSqliteStore(path);
        ASSERT_NE(r.store, nullptr) << r.error;
        ASSERT_EQ(r.movedAsideTo, "") << "the kill left a damaged file";
        int lost = 0;
        for (int i = 0; i < acknowledged; ++i) {
            int32_t got = r.store->GetInt("k" + std::to_string(i), -1);
            if (got != round * 1000000 + i && lost++ < 5)
                ADD_FAILURE() << "k" << i << " holds " << got;
        }
        ASSERT_EQ(lost, 0) << "of " << acknowledged << " acknowledged writes";
    }
    for (const auto& entry : fs::directory_iterator(dir.path() / "crash"))
        EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kelp
