/*
 * Lets a test drive a browser through a few page-level calls. The constructor starts the driver,
 * reads its port from the log, connects the HTTP client and opens a session, in that order; a step
 * that fails records a test failure and leaves the session id empty. Page calls go through
 * Command, which adds the session path and unwraps the reply's value, and then through Call, which
 * does the HTTP. A test should check ready() before any page call, because Title, Url and Source
 * throw when the reply holds no string.
 */
#pragma once
// Real Chromium for tests, driven over WebDriver: chromedriver started with --port=0 (it prints
// the port it took), one headless session on a temporary profile, spoken to with the tests'
// HTTP client. The browser and the driver are stopped when the object goes (the session is
// deleted, then the driver stopped by its pid), also when a test failed.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/server/server_process.h"

namespace kelp::testing {

// Owns the driver process and the browser session. The log and the profile have fixed names inside
// dir, so the TempDir must outlive this object, and two browsers need two directories.
class Browser {
  public:
    explicit Browser(const TempDir& dir) : log_(dir / "chromedriver.log") {
        pid_ = ServerProcess::Spawn({"/usr/bin/chromedriver", "--port=0"}, {}, log_, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::regex started("started successfully on port ([0-9]+)");
        // The port is known only once the driver has printed it, so the whole log is read again
        // every 20 ms. The loop also ends when the process could not be spawned or 30 seconds have
        // passed.
        while (pid_ > 0 && port_ <= 0 && std::chrono::steady_clock::now() < deadline) {
            std::smatch m;
            const std::string text = ReadFile(log_);
            if (std::regex_search(text, m, started)) port_ = std::stoi(m[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_ <= 0) {
            ADD_FAILURE() << "chromedriver did not start: " << ReadFile(log_);
            // With no client set, Call answers with an empty object, and the destructor still
            // stops a driver that was spawned.
            return;
        }
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(60, 0);
        // Nested pairs become JSON objects, while args stays an array because its elements are
        // plain strings.
        const json caps = {{"capabilities",
                            {{"alwaysMatch",
                              {{"browserName", "chrome"},
                               {"goog:chromeOptions",
                                {{"binary", "/usr/bin/chromium"},
                                 {"args",
                                  {"--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                                   "--disable-gpu", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--no-first-run",
                                   "--user-data-dir=" + (dir / "profile")}}}}}}}}};
        const json r = Call("POST", "/session", caps);
        if (r.contains("value") && r["value"].contains("sessionId")) {
            session_ = r["value"]["sessionId"];
        } else {
            ADD_FAILURE() << "no WebDriver session: " << r.dump() << ReadFile(log_);
        }
    }
    ~Browser() {
        // The session is deleted while the driver can still answer, so that the driver closes the
        // browser.
        if (!session_.empty()) Call("DELETE", "/session/" + session_, nullptr);
        // A pid of -1 must not reach kill, which would then signal every process this user may
        // signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With WNOHANG, waitpid returns 0 while the driver still runs and its pid once it has been
        // reaped. After 10 seconds it is killed and waited for, so no zombie remains.
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A copy would delete the same session and signal the same pid a second time.
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool ready() const { return !session_.empty(); }

    void Open(const std::string& url) { Command("POST", "/url", {{"url", url}}); }
    std::string Title() { return Command("GET", "/title", nullptr).get<std::string>(); }
    std::string Url() { return Command("GET", "/url", nullptr).get<std::string>(); }
    std::string Source() { return Command("GET", "/source", nullptr).get<std::string>(); }

    /// The element a CSS selector finds first; "" when none.
    std::string Find(const std::string& css) {
        // When nothing matches, the value is an error object without the element key, which gives
        // the empty text. An id belongs to the page it was found on, so find the element again
        // after a navigation.
        const json v = Command("POST", "/element", {{"using", "css selector"}, {"value", css}});
        return v.is_object() && v.contains(kElement) ? v[kElement].get<std::string>() : "";
    }
    void Type(const std::string& element, const std::string& text) {
        Command("POST", "/element/" + element + "/value", {{"text", text}});
    }
    void Click(const std::string& element) {
        // WebDriver wants a JSON object as the body of a POST even when there is nothing to say.
        Command("POST", "/element/" + element + "/click", json::object());
    }
    std::string Attribute(const std::string& element, const std::string& name) {
        // An absent attribute comes back as null, so the empty text stands for both a missing and
        // an empty attribute.
        const json v = Command("GET", "/element/" + element + "/attribute/" + name, nullptr);
        return v.is_string() ? v.get<std::string>() : "";
    }
    void DeleteCookie(const std::string& name) { Command("DELETE", "/cookie/" + name, nullptr); }
    /// Waits until the page's title is `title` (a navigation after a submit); false on timeout.
    bool WaitForTitle(const std::string& title) {
        // A click may return before the next page is there, so the title is polled every 50 ms for
        // up to 15 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Title() == title) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    // The fixed key under which WebDriver puts an element's id in a reply.
    static constexpr const char* kElement = "element-6066-11e4-a52e-4f735466cecf";

    json Command(const std::string& method, const std::string& path, const json& body) {
        const json r = Call(method, "/session/" + session_ + path, body);
        return r.contains("value") ? r["value"] : json();
    }
    // Any method other than GET and DELETE is sent as a POST, and only a POST sends the body. No
    // connection, no response and a reply that is not JSON all give an empty object, so the
    // destructor can call this without an exception from parsing.
    json Call(const std::string& method, const std::string& path, const json& body) {
        if (!client_) return json::object();
        httplib::Result r = method == "GET" ? client_->Get(path.c_str())
                            : method == "DELETE"
                                ? client_->Delete(path.c_str())
                                : client_->Post(path.c_str(), body.dump(), "application/json");
        if (!r) return json::object();
        json j = json::parse(r->body, nullptr, false);
        return j.is_discarded() ? json::object() : j;
    }

    std::string log_;
    pid_t pid_ = -1;
    int port_ = -1;
    std::unique_ptr<httplib::Client> client_;
    std::string session_;
};

}  // namespace kelp::testing
