// The fuzz targets' checks over tables of hostile request bodies and stored histories, so that
// they run without clang too (fuzz/server_input_checks.h; fuzz/run-fuzz.sh runs the fuzzers).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/server_input_checks.h"

// Runs the fuzz checks as ordinary tests over fixed inputs. A request body goes through
// CheckRequestBody and then through LLVMFuzzerTestOneInput, the entry point libFuzzer calls,
// declared here by hand so that the test can link to it. A stored history goes through
// CheckHistoryText. Both checks return a text that must be empty, so a failure prints what they
// found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace kelp::server {
namespace {

TEST(FuzzEntry, RequestBodies) {
    // Five thousand open brackets, enough for a parser that recurses without a bound to show its
    // use of the stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    std::string nested = "{\"a\":";
    for (int i = 0; i < 20; ++i) nested += "{\"a\":";
    // One object opened at the start and twenty in the loop make 21 closing braces, so this body
    // is valid JSON.
    nested += "1" + std::string(21, '}');
    // The row with a length of 27 needs it: built from a plain literal, the string would end at
    // the NUL. Several rows sit on both sides of an edge, such as 2147483647 and 2147483648, or 64
    // and 65 characters.
    const std::vector<std::string> cases = {
        "",
        "{",
        "null",
        "[]",
        deep,
        nested,
        std::string("{\"email\":\"a\0b@example.com\"}", 27),
        "{\"email\":\"a\\u0000b@example.com\"}",
        "{\"email\":\"A.B@EXAMPLE.COM\",\"password\":\"correct horse\",\"displayName\":\"P\"}",
        "{\"email\":\"x@y.zz\",\"email\":\"q@r.ss\"}",
        "{\"email\":\"\\ud800@example.com\"}",
        "{\"email\":\"\xc3\x28@example.com\"}",
        "{\"email\":\"a@b.c\\r\\nBcc: x@y.zz\"}",
        "{\"email\":5,\"password\":[],\"displayName\":{}}",
        "{\"coins\":2147483647,\"KELPBucks\":-2147483648,\"Bullets\":2147483648}",
        "{\"coins\":1e400}",
        "{\"coins\":1.5,\"worldUnlocked1\":-0,\"levelUnlocked1\":1e2}",
        "{\"unlockedItems\":\"" + std::string(64, '1') + "\"}",
        "{\"unlockedItems\":\"" + std::string(65, '1') + "\"}",
        "{\"unlockedItems\":\"01x\"}",
        "{\"rewardAdsClaimed\":\"0\",\"dateAccCreated\":\"\"}",
        "{\"rewardAdsClaimed\":\"2026-03-01T14:05:09.1234567+01:00\"}",
        "{\"rewardAdsClaimed\":\"2026-13-45T25:61:61.1234567+99:99\"}",
        "{\"dateAccCreated\":\"2026-03-01T14:05:09.1234567Z\"}",
        "{\"username\":\"" + std::string(65, 'n') + "\",\"email\":\"\"}",
        "{\"username\":\"\xf0\x9f\x90\x99\"}",
        "\xEF\xBB\xBF{}",
        "{\"a\":1} trailing",
        "{\"email\":\"a.b@exa.bjexco\"}",
    };
    for (const std::string& body : cases) {
        // The input is cut to 80 characters in the message, as the deepest one is 10000 long.
        EXPECT_EQ(CheckRequestBody(body), "") << body.substr(0, 80);
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(body.data()), body.size()), 0);
    }
}

TEST(FuzzEntry, StoredHistories) {
    // The third row is well formed: a count, then for each entry three numbers, a length and that
    // many characters, with nothing between entries. Others break one part of this, with a length
    // of 99 before two characters, a length of -1, a count of 3 before two entries, or a length at
    // the int64 maximum, where adding to a position would overflow.
    const std::vector<std::string> cases = {
        "",
        "0;",
        "2;1,1,100,1:a2,2,200,2:ab",
        "2;1,1,100,1:a2,2,200,99:ab",
        "1;1,1,100,-1:",
        "9999999999999999999999;1,1,1,0:",
        "3;1,1,1,0:2,2,2,0:",
        "1;x,1,1,0:",
        "1;1,1,1,3:\0\n\r",
        std::string("1;1,1,1,3:a\0b", 13),
        ";;;;",
        "1;1,1,1,9223372036854775807:",
    };
    for (const std::string& stored : cases) EXPECT_EQ(CheckHistoryText(stored), "") << stored;
}

}  // namespace
}  // namespace kelp::server
