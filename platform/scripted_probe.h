#pragma once
// A probe for tests: each call answers or fails as scripted, after a set number of polls.
#include <deque>
#include <memory>
#include <string>

#include "platform/backend_probe.h"

namespace kelp {

class ScriptedProbe final : public BackendProbe {
  public:
    struct Outcome {
        bool answers = true;
        std::string error = "no answer";  // the failure's reason, when it fails
    };

    std::string_view kind() const override { return "scripted"; }

    /// Outcomes for the calls to come, in order; once used up every call has `afterScript`.
    std::deque<Outcome> script;
    Outcome afterScript{true, {}};
    /// Polls that say Waiting before the outcome (at least 1: never in the frame of Start).
    int waitingPolls = 1;
    int started = 0;

    void Answer() { script.push_back({true, {}}); }
    void Fail(std::string why = "no answer") { script.push_back({false, std::move(why)}); }

    std::unique_ptr<ProbeCall> Start() override {
        ++started;
        Outcome o = afterScript;
        if (!script.empty()) {
            o = script.front();
            script.pop_front();
        }
        return std::make_unique<Call>(o, waitingPolls < 1 ? 1 : waitingPolls);
    }

  private:
    class Call final : public ProbeCall {
      public:
        Call(Outcome o, int waiting) : outcome_(std::move(o)), waiting_(waiting) {}
        ProbeStatus Poll() override {
            if (waiting_ > 0) {
                --waiting_;
                return ProbeStatus::Waiting;
            }
            return outcome_.answers ? ProbeStatus::Answered : ProbeStatus::Failed;
        }
        std::string error() const override {
            return waiting_ == 0 && !outcome_.answers ? outcome_.error : std::string();
        }

      private:
        Outcome outcome_;
        int waiting_;
    };
};

}  // namespace kelp
