// Requests that are not what the API takes: each gets a clear 4xx and stores nothing. Bodies
// over the limit are refused from their announced length, before they are read.
#include <gtest/gtest.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Sends a running server requests it must refuse and checks that the stored record is still what
// it was. The fixture starts a server on a temporary directory, registers an owner and saves coins
// 5 for the tests to compare against. Faults in the JSON go through Api, which hands back a parsed
// reply. Faults in the framing (a length never sent, two lengths, a chunked body) go through
// SendRaw as hand-written header text, since an ordinary client would not produce them. Tests read
// the record first, send the bad request, then read it again.
class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // uid and token have to be filled before the save, because RecordPath() and the session
        // both depend on them. A failed ASSERT in SetUp keeps the test body from running at all.
        const Reply r = api.Register("owner@example.com");
        ASSERT_EQ(r.status, 201);
        uid = r.body["uid"];
        token = r.body["accessToken"];
        ASSERT_EQ(api.Put(RecordPath(), {{"coins", 5}, {"username", "Owner"}}, token).status, 200);
    }
    std::string RecordPath() const { return "/v1/users/" + uid + "/record"; }
    // The length is only announced, never compared with what is sent, which is how a test can
    // claim a body it withholds. The text ends with the blank line, so body bytes can be appended
    // directly; extra has to bring its own CRLF.
    std::string Headers(const std::string& method, const std::string& path, std::size_t length,
                        const std::string& extra = "") const {
        return method + " " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
               "Authorization: Bearer " + token + "\r\n" + extra +
               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    }

    // Declaration order matters: the directory must exist before the server starts in it, and the
    // port must be known before api is built. Destruction runs the other way, so the directory
    // outlives the server.
    TempDir dir;
    ServerProcess server{dir};
    Api api{server.port()};
    std::string uid;
    std::string token;
};

TEST_F(BadInput, BodiesThatAreNotTheRightJsonChangeNothing) {
    // The whole answer is kept, not just the coins, so a refused save that merely raised the
    // revision would show up in the last comparison too.
    const json recordBefore = api.Get(RecordPath(), token).body;
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        int status;
        int code;
    };
    const std::string json_ = "application/json";
    // Code 100 stands for a body that cannot be used as a JSON object, 101 for a wrong type, 102
    // for an unknown key and 105 for the content type. 1e400 lies above the double range (about
    // 1.8e308), so it fails as 100 before its type is looked at. The content type rows carry a
    // complete sign-up, so that nothing but the header can be the reason. The \xff literal is
    // split because the e after it is a hex digit and would be drawn into the escape.
    const std::vector<Case> cases = {
        {"malformed", "{\"email\": \"new@example.com\", ", json_, 400, 100},
        {"not JSON at all", "email=new@example.com", json_, 400, 100},
        {"empty", "", json_, 400, 100},
        {"an array", "[{\"email\": \"new@example.com\"}]", json_, 400, 100},
        {"a text", "\"new@example.com\"", json_, 400, 100},
        {"bad UTF-8",
         "{\"email\": \"n\xff"
         "ew@example.com\", \"password\": \"correct horse\"}",
         json_, 400, 100},
        {"a lone surrogate",
         "{\"email\": \"new@example.com\", \"password\": \"\\ud800 correct horse\"}", json_, 400,
         100},
        {"a key twice",
         "{\"email\": \"new@example.com\", \"password\": \"correct horse\", \"email\": \"x\"}",
         json_, 400, 100},
        {"deeply nested", "{\"email\":" + std::string(40, '[') + std::string(40, ']') + "}", json_,
         400, 100},
        {"number too large for a double", "{\"email\": 1e400}", json_, 400, 100},
        {"a NUL in a text",
         "{\"email\": \"new@example.com\", \"password\": \"correct\\u0000horse\"}", json_, 400,
         100},
        {"e-mail a number", "{\"email\": 5, \"password\": \"correct horse\"}", json_, 400, 101},
        {"password an array", "{\"email\": \"new@example.com\", \"password\": []}", json_, 400,
         101},
        {"an unknown key",
         "{\"email\": \"new@example.com\", \"password\": \"correct horse\", \"admin\": true}",
         json_, 400, 102},
        {"text/plain", "{\"email\": \"new@example.com\", \"password\": \"correct horse\"}",
         "text/plain", 415, 105},
        {"a form", "{\"email\": \"new@example.com\", \"password\": \"correct horse\"}",
         "application/x-www-form-urlencoded", 415, 105},
        {"JSON in another charset",
         "{\"email\": \"new@example.com\", \"password\": \"correct horse\"}",
         "application/json; charset=latin1", 415, 105},
    };
    for (const Case& c : cases) {
        const Reply r = api.Send("POST", "/v1/accounts", c.body, "", c.contentType);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        EXPECT_EQ(r.Code(), c.code) << c.what << ": " << r.raw;
        EXPECT_EQ(r.Kind(), "validation") << c.what;
        // Signing in with the address after each post shows that no account came out of it. Code
        // 14 is distinct from 12, the answer to a wrong password in the reset tests.
        EXPECT_EQ(api.SignIn("new@example.com").Code(), 14) << c.what;
    }
    // The same for a record save.
    const std::vector<Case> saves = {
        {"malformed", "{\"coins\": ", json_, 400, 100},
        {"bad UTF-8 in a text", "{\"username\": \"\xc3\x28\"}", json_, 400, 100},
        {"a key twice", "{\"coins\": 1, \"coins\": 2}", json_, 400, 100},
        {"a NUL in a name", "{\"username\": \"a\\u0000b\"}", json_, 400, 100},
        {"int32 overflow", "{\"coins\": 2147483648}", json_, 400, 104},
        {"a huge integer", "{\"coins\": 123456789012345678901234567890}", json_, 400, 104},
        {"a wrong type", "{\"coins\": \"5\"}", json_, 400, 101},
        {"an unknown key", "{\"coins\": 6, \"diamonds\": 1}", json_, 400, 102},
        {"no content type", "{\"coins\": 6}", "", 415, 105},
    };
    // These carry a valid token, so the refusal comes from the body. 2147483648 is one more than
    // an int32 holds and gets 104, while the text "5" is not converted and gets 101. Two rows ask
    // for 6 rather than the stored 5, so a save that slipped through would change the record.
    for (const Case& c : saves) {
        const Reply r = api.Send("PUT", RecordPath(), c.body, token, c.contentType);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        EXPECT_EQ(r.Code(), c.code) << c.what << ": " << r.raw;
    }
    EXPECT_EQ(api.Get(RecordPath(), token).body, recordBefore);
}

TEST_F(BadInput, AnOversizeBodyIsRefusedBeforeItIsSent) {
    const json before = api.Get(RecordPath(), token).body;
    // Only the headers go out; the answer must come without the body.
    const RawExchange r = SendRaw(server.port(), Headers("PUT", RecordPath(), 10 * 1024 * 1024));
    // rfind with position 0 can match only at the very start, so this asks whether the answer
    // begins with that status line.
    EXPECT_EQ(r.received.rfind("HTTP/1.1 413", 0), 0u) << r.received;
    EXPECT_NE(r.received.find("\"code\":106"), std::string::npos) << r.received;
    // The announced 10 MiB never arrive, so the connection must end: on an open one, the next
    // bytes would have no clear meaning as body or as request.
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(api.Get(RecordPath(), token).body, before);
}

TEST_F(BadInput, TheUnreadBodyOfARefusedRequestIsNeverTakenForTheNextRequest) {
    const json before = api.Get(RecordPath(), token).body;
    const std::string smuggled = "{\"coins\": 999}";
    // A complete request with a valid token, placed inside the body. Its length is right as well
    // ({"value": 999} is 14 bytes), so a server that went on parsing after the refusal would carry
    // it out and store 999.
    std::string inner = "PUT " + RecordPath() +
                        "/coins HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/json\r\nAuthorization: Bearer " +
                        token + "\r\nContent-Length: 14\r\n\r\n{\"value\": 999}";
    // 16385 bytes, one over the limit of 16384. The spaces below fill the body up to exactly this
    // length.
    const std::size_t announced = 16 * 1024 + 1;
    std::string body = inner + std::string(announced - inner.size(), ' ');
    // Headers and the start of the body in one write: part of it is in the server's buffer.
    const RawExchange r =
        SendRaw(server.port(), Headers("PUT", RecordPath(), announced) + body.substr(0, 3000));
    EXPECT_EQ(r.received.rfind("HTTP/1.1 413", 0), 0u) << r.received;
    // Searching from position 1 skips the first status line, so a hit means that the leftover
    // bytes were answered as a request of their own.
    EXPECT_EQ(r.received.find("HTTP/1.1", 1), std::string::npos)
        << "a second answer: " << r.received;
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(api.Get(RecordPath(), token).body, before);

    // At the limit the body is read and judged as JSON.
    std::string padded = "{\"coins\": 6}";
    // JSON allows white space after the value, so the padding brings the body to exactly 16384
    // bytes without changing its meaning. The 200 shows that the limit itself is still allowed.
    padded += std::string(16 * 1024 - padded.size(), ' ');
    const Reply atLimit = api.Send("PUT", RecordPath(), padded, token);
    EXPECT_EQ(atLimit.status, 200) << atLimit.raw;
    EXPECT_EQ(api.Get(RecordPath(), token).body["record"]["coins"], 6);
}

TEST_F(BadInput, ChunkedBodiesAndAnnouncedOversizeBodiesWithExpectAreRefusedAndClosed) {
    // The chunks are well formed ({"coi is 5 bytes) but no length is announced, and the size limit
    // is judged from that length. The request has no Authorization header either, yet gets 411 and
    // not 401: the framing is judged before the session.
    const RawExchange chunked =
        SendRaw(server.port(), "PUT " + RecordPath() +
                                   " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"coi\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.received.rfind("HTTP/1.1 411", 0), 0u) << chunked.received;
    EXPECT_TRUE(chunked.closed);

    // A client that sends Expect holds its body back until it reads 100 Continue. The refusal must
    // come in place of that invitation, or the client would go on to send the full 1 MiB.
    const RawExchange expect =
        SendRaw(server.port(), Headers("PUT", RecordPath(), 1 << 20, "Expect: 100-continue\r\n"));
    EXPECT_EQ(expect.received.rfind("HTTP/1.1 413", 0), 0u) << expect.received;
    EXPECT_EQ(expect.received.find("100 Continue"), std::string::npos);
    EXPECT_NE(expect.received.find("\"code\":106"), std::string::npos) << expect.received;
    EXPECT_TRUE(expect.closed);

    // The body is 12 bytes, which agrees with the first length and not the second. Picking either
    // one would leave it open where the next request begins, so the request is refused.
    const RawExchange twoLengths = SendRaw(
        server.port(), "PUT " + RecordPath() +
                           " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                           "Content-Length: 12\r\nContent-Length: 13\r\n\r\n{\"coins\": 7}");
    EXPECT_EQ(twoLengths.received.rfind("HTTP/1.1 400", 0), 0u) << twoLengths.received;
    // Still the 5 from SetUp, so none of the three requests reached the record.
    EXPECT_EQ(api.Get(RecordPath(), token).body["record"]["coins"], 5);
}

TEST_F(BadInput, UnknownRoutesAndMethodsAnswerInJson) {
    const Reply unknown = api.Get("/v1/nothing-here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.Code(), 130);
    const Reply method = api.Send("DELETE", "/v1/accounts");
    // The path exists but not for this method, hence 405 rather than 404, and Allow names the
    // method it does take.
    EXPECT_EQ(method.status, 405);
    EXPECT_EQ(method.Code(), 131);
    EXPECT_EQ(method.Header("Allow"), "POST");
    // What cpp-httplib answers itself comes in the same form.
    const RawExchange options =
        SendRaw(server.port(), "OPTIONS /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", 500);
    // Only the shape of the error is checked here, not its status or code.
    EXPECT_NE(options.received.find("{\"error\":{\"code\":"), std::string::npos)
        << options.received;
    const RawExchange garbage = SendRaw(server.port(), "NOT HTTP AT ALL\r\n\r\n", 500);
    EXPECT_EQ(garbage.received.rfind("HTTP/1.1 400", 0), 0u) << garbage.received;
    EXPECT_NE(garbage.received.find("\"code\":100"), std::string::npos) << garbage.received;
    // A fresh request after the garbage shows that the server still works. The whole body is
    // compared, so an added field or another schema number fails here.
    const Reply health = api.Get("/v1/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, json({{"status", "ok"}, {"schema", 3}}));
}

}  // namespace
}  // namespace kelp::testing
