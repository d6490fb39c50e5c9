/*
 * Hands out calls that answer from a poll count alone: the first Poll gives Waiting, later ones
 * Answered, and none reports Failed.
 */
#include "platform/embedded/local_probe.h"

namespace kelp {
namespace {

class LocalCall final : public ProbeCall {
  public:
    ProbeStatus Poll() override {
        return polls_++ == 0 ? ProbeStatus::Waiting : ProbeStatus::Answered;
    }
    std::string error() const override { return {}; }

  private:
    int polls_ = 0;
};

}  // namespace

std::unique_ptr<ProbeCall> LocalProbe::Start() {
    ++started;
    return std::make_unique<LocalCall>();
}

}  // namespace kelp
