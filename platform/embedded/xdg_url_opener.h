#pragma once
// Opens web addresses with the desktop's xdg-open, started directly (no shell) with the
// address as its only argument.
#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kelp {

class XdgUrlOpener final : public UrlOpener {
  public:
    /// `program` is looked up on PATH unless it holds a slash.
    explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    ~XdgUrlOpener() override;
    std::string_view kind() const override { return "embedded"; }
    bool Open(const std::string& address, std::string& error) override;

  private:
    void ReapFinished();
    std::string program_;
    std::vector<pid_t> children_;  // started and not yet reaped
};

}  // namespace kelp
