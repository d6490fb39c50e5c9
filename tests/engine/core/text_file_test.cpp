// The shared reader of outside text files, against what a path may name: directories, FIFOs,
// devices, loops of links, files that fail to read, files too large or not UTF-8.
#include "engine/core/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kelp {
namespace {

namespace fs = std::filesystem;
using Failure = TextFile::Failure;

class TextFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("kelp-text-file-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Gives the folder full permissions before deleting what is in it. Both calls take `ec`,
        // so a failed cleanup does not throw.
        fs::permissions(dir, fs::perms::all, ec);
        fs::remove_all(dir, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        // Binary mode writes the bytes as given. The stream is a temporary, closed at the end of
        // this statement, so the file is complete before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    std::string Link(const std::string& name, const fs::path& to) {
        // A symbolic link's target need not exist, which lets a test make a link that points to
        // itself.
        fs::create_symlink(to, dir / name);
        return (dir / name).string();
    }
    fs::path dir;
    std::error_code ec;
};

TEST_F(TextFileTest, ReadsPlainFilesWhole) {
    // Has characters of two, three and four bytes, so that each longer UTF-8 form passes through
    // the reader.
    const std::string text = "{\"name\": \"h\xc3\xa9ros \xe2\x82\xac \xf0\x9d\x84\x9e\"}\n";
    TextFile f = ReadTextFile(Write("plain.json", text));
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_EQ(f.text, text);
    EXPECT_TRUE(f.error.empty());

    TextFile empty = ReadTextFile(Write("empty.json", ""));
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ(empty.text, "");

    // Files of /proc say they are empty; the reader goes by what it reads.
    TextFile proc = ReadTextFile("/proc/self/status", {1 << 20, false});
    ASSERT_TRUE(proc.ok()) << proc.error;
    EXPECT_NE(proc.text.find("Name:"), std::string::npos);

    // Exactly at the limit is still fine.
    TextFile full = ReadTextFile(Write("full.txt", std::string(1024, 'a')), {1024, true});
    EXPECT_TRUE(full.ok()) << full.error;
}

TEST_F(TextFileTest, EachKindOfBadPathFailsAtOnceWithItsReason) {
    // Opening a FIFO for reading normally blocks until somebody writes to it. A reader that did so
    // would hang here instead of failing at once.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    const std::string big = Write("big.json", "");
    // One byte more than 16 MiB, the limit used when a row sets none.
    fs::resize_file(big, (std::size_t{16} << 20) + 1);  // sparse: costs no disk
    struct Row {
        std::string path;
        Failure failure;
        const char* says;
        // Empty means the reader's defaults. The small-limit row sets 1024 and writes 1025 bytes,
        // one too many.
        TextFileLimits limits = {};
    } rows[] = {
        {(dir / "missing.json").string(), Failure::Missing, "does not exist"},
        {(dir / "folder").string(), Failure::NotAFile, "is a directory, not a regular file"},
        {(dir / "fifo").string(), Failure::NotAFile, "is a FIFO, not a regular file"},
        {Link("zero.json", "/dev/zero"), Failure::NotAFile, "is a character device"},
        {Link("null.json", "/dev/null"), Failure::NotAFile, "is a character device"},
        {Link("loop.json", dir / "loop.json"), Failure::Unreadable,
         "cannot be read: its links loop"},
        {Write("file", "") + "/below.json", Failure::Unreadable, "not a directory"},
        // A regular file whose every read fails, for root too.
        {Link("mem.json", "/proc/self/mem"), Failure::Unreadable,
         "cannot be read: Input/output error"},
        {big, Failure::TooLarge, "is larger than 16 MiB, the limit for this kind of file"},
        {Write("small-limit.txt", std::string(1025, 'a')),
         Failure::TooLarge,
         "larger than 1 KiB",
         {1024, true}},
        // Says it is empty, then gives more than the limit.
        {"/proc/self/maps", Failure::TooLarge, "larger than 16 bytes", {16, false}},
        {Write("latin1.json", "{\"name\": \"h\xe9ros\"}"), Failure::NotUtf8,
         "is not UTF-8 text: byte 0xe9 at line 1, column 12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        TextFile f = ReadTextFile(r.path, r.limits);
        EXPECT_EQ(f.failure, r.failure);
        EXPECT_FALSE(f.ok());
        EXPECT_TRUE(f.text.empty());
        // Searching backwards from position 0 finds the text only at the very start, so this asks
        // whether the error begins with the path.
        EXPECT_EQ(f.error.rfind(r.path + " ", 0), 0u) << f.error;
        // In the latin1 row eleven characters come before the bad byte, hence column 12 in its
        // message.
        EXPECT_NE(f.error.find(r.says), std::string::npos) << f.error;
        EXPECT_EQ(f.error, r.path + " " + f.reason);
    }
}

TEST_F(TextFileTest, AFileWithoutReadPermissionIsUnreadable) {
    // Root may read the file whatever its mode, so the refusal this test expects would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files of any permission";
    const std::string path = Write("secret.json", "{}");
    // TearDown can still delete the file, because that depends on the permissions of the folder.
    fs::permissions(path, fs::perms::none);
    TextFile f = ReadTextFile(path);
    EXPECT_EQ(f.failure, Failure::Unreadable);
    EXPECT_NE(f.error.find("permission denied"), std::string::npos) << f.error;
}

TEST(Utf8Test, TheFirstByteThatIsNotUtf8IsNamedWithItsPlace) {
    struct {
        const char* name;
        // A std::string and not a const char*, so that the row with a NUL can state its length and
        // keep the byte after it.
        std::string text;
        const char* place;  // "" for UTF-8
    } rows[] = {
        {"ascii", "plain\ntext\n", ""},
        {"all lengths",
         "\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", ""},
        {"nul is text", std::string("a\0b", 3), ""},
        {"lone continuation", "ab\x80", "byte 0x80 at line 1, column 3"},
        {"bad lead", "\xff", "byte 0xff at line 1, column 1"},
        {"overlong slash", "x\n\xc0\xaf", "byte 0xc0 at line 2, column 1"},
        {"overlong three", "\xe0\x80\xaf", "byte 0xe0 at line 1, column 1"},
        {"surrogate", "ok \xed\xa0\x80", "byte 0xed at line 1, column 4"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "byte 0xf4 at line 1, column 1"},
        {"cut short", "\n\n\xe2\x82", "byte 0xe2 at line 3, column 1"},
        {"continuation missing", "\xe2(\xac", "byte 0xe2 at line 1, column 1"},
    };
    for (const auto& r : rows) EXPECT_EQ(FirstNonUtf8(r.text), r.place) << r.name;
}

}  // namespace
}  // namespace kelp
