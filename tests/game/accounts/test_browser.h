#pragma once
// A browser for tests: records every address it is asked to open and, when it is to visit
// them, goes there as a browser would (on a thread of its own): the authorize page's redirect
// is followed to the game's listener.
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/url_opener.h"

namespace kelp::testing {

class TestBrowser final : public UrlOpener {
  public:
    ~TestBrowser() override {
        for (auto& t : visits_) t.join();
    }
    std::string_view kind() const override { return "test"; }
    bool Open(const std::string& url, std::string& error) override {
        std::lock_guard lock(mutex_);
        opened.push_back(url);
        if (!opens) {
            error = "no browser in this test";
            return false;
        }
        if (visit) visits_.emplace_back([url] { Visit(url); });
        return true;
    }
    /// Open answers true (a browser started).
    bool opens = true;
    /// Goes to the page and follows one redirect; off: the player never answers.
    bool visit = true;
    std::vector<std::string> opened;

  private:
    // GET `url` ("http://host:port/path?query"); the Location it redirects to, or "".
    static std::string Get(const std::string& url) {
        const std::size_t start = url.find("//") + 2;
        const std::size_t slash = url.find('/', start);
        httplib::Client c(url.substr(0, slash));
        c.set_follow_location(false);
        auto res = c.Get(url.substr(slash).c_str());
        return res && res->has_header("Location") ? res->get_header_value("Location") : "";
    }
    static void Visit(const std::string& url) {
        const std::string location = Get(url);
        if (!location.empty()) Get(location);
    }
    std::mutex mutex_;
    std::vector<std::thread> visits_;
};

}  // namespace kelp::testing
