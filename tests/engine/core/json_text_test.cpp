// JSON text that is not JSON says where and why; a number past a double's range is named.
#include "engine/core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelp {
namespace {

// Gives ParseJsonText valid text, malformed text and numbers too large for a double, and checks
// the result together with the JsonTextError it fills. A failed parse returns an empty result, and
// numberTooLarge tells a number out of range from a syntax error. The same error object serves all
// the calls.
TEST(JsonTextTest, ParsesJsonAndExplainsWhatIsNot) {
    JsonTextError err;
    auto j = ParseJsonText(R"({"a": [1, 2.5, "x"]})", err);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["a"][1], 2.5);
    EXPECT_TRUE(err.text.empty());

    // Lines and columns count from 1 and point at the start of the offending token: in {"a": } the
    // closing brace is the seventh character, hence column 7.
    struct {
        std::string text;
        bool tooLarge;
        const char* says;
    } rows[] = {
        {"{\"audio\": {\"music\": 1e400}}", true,
         "line 1, column 21: the number 1e400 is too large"},
        {"{\n  \"a\": 1,\n  \"b\": -2E+999\n}", true, "line 3, column 8: the number -2E+999"},
        {"{\"a\": 1e" + std::string(100, '9') + "}", true,
         "1e99999999999999999999999999999999999999..."},
        {"{\"a\": }", false, "line 1, column 7: syntax error"},
        {"{\"a\": 1,\n \"b\" 2}", false, "line 2, column 6: syntax error"},
        {"", false, "line 1, column 1: syntax error"},
        {"{} trailing", false, "syntax error"},
        {"{\"s\": \"" + std::string(5000, 'q'), false, "syntax error"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 60));
        EXPECT_FALSE(ParseJsonText(r.text, err));
        EXPECT_EQ(err.numberTooLarge, r.tooLarge);
        EXPECT_NE(err.text.find(r.says), std::string::npos) << err.text;
        EXPECT_LT(err.text.size(), 300u) << "the message quotes only a little of the text";
    }
    // Numbers within range are not an error.
    ASSERT_TRUE(ParseJsonText("[1e308, -1e-400, 18446744073709551616]", err)) << err.text;
}

}  // namespace
}  // namespace kelp
