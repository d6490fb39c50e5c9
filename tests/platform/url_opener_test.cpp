// Which addresses go to the browser, and how the real opener starts its program: directly,
// with the address as its one argument, so that nothing in it reaches a shell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/embedded/xdg_url_opener.h"
#include "tests/platform/recording_url_opener.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

TEST(UrlOpenerTest, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
    struct Case {
        const char* address;
        bool ok;
    };
    // The scheme matches in any letter case and a host must follow it. Spaces and line breaks are
    // refused anywhere, as is a leading dash, which a program could read as an option.
    const Case cases[] = {
        {"https://kelp-game.example/marketplace", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/a?b=c#d", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {"-https://example.org", false},
    };
    for (const Case& c : cases) {
        std::string why = CheckWebAddress(c.address);
        EXPECT_EQ(why.empty(), c.ok) << c.address << ": " << why;
        // A new recorder for each case, so opened holds one address or none.
        testing::RecordingUrlOpener recorder;
        std::string error;
        EXPECT_EQ(recorder.Open(c.address, error), c.ok) << c.address;
        EXPECT_EQ(recorder.opened.size(), c.ok ? 1u : 0u);
    }
    EXPECT_NE(CheckWebAddress("file:///x").find("only http and https"), std::string::npos);
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "kelp-url-test-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so path can only be taken afterwards. A
        // constructor cannot use ASSERT, which returns a value-less fatal failure.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports failure instead of throwing, which in a destructor
        // would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Another process writes the file, so this polls for up to about five seconds. If the file never
// appears the result is an empty string, and the caller's comparison fails.
std::string WaitForFile(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UrlOpenerTest, TheRealOpenerPassesTheAddressAsItsOnlyArgumentWithoutAShell) {
    ScratchFolder dir;
    const fs::path args = dir.path / "args";
    const fs::path marker = dir.path / "shell-ran";
    const fs::path program = dir.path / "fake-xdg-open";
    {
        // Writes each argument on a line of its own, then how many there were.
        std::ofstream p(program);
        // The output is built under a .tmp name and renamed at the end, so the waiting test cannot
        // read it half written.
        p << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << args.string()
          << ".tmp\necho \"count $#\" >> " << args.string() << ".tmp\nmv " << args.string()
          << ".tmp " << args.string() << "\n";
    }
    // The block above has closed the script, which matters because Linux will not run a file still
    // open for writing. New files also lack the execute bit.
    fs::permissions(program, fs::perms::owner_all);
    XdgUrlOpener opener(program.string());
    // A shell would expand ${IFS} to white space and run touch, leaving the marker file behind.
    const std::string address =
        "https://example.org/?q=$(touch${IFS}" + marker.string() + ");x=`id`&y='a'";
    std::string error;
    // Spaces are refused, so the planted command has none; quotes and $() reach it as text.
    ASSERT_TRUE(opener.Open(address, error)) << error;
    // An address split into several arguments would give more lines and a higher count. Waiting
    // here also makes the marker check below meaningful, since the program has done its work.
    EXPECT_EQ(WaitForFile(args), address + "\ncount 1\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST(UrlOpenerTest, TheRealOpenerRefusesOtherAddressesAndSaysWhenItCannotStart) {
    ScratchFolder dir;
    XdgUrlOpener opener((dir.path / "no-such-program").string());
    std::string error;
    // The program does not exist, yet the error is about the scheme: the address is checked before
    // any start is tried.
    EXPECT_FALSE(opener.Open("file:///etc/passwd", error));
    EXPECT_NE(error.find("only http and https"), std::string::npos) << error;
    EXPECT_FALSE(opener.Open("https://example.org", error));
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelp
