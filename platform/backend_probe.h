#pragma once
// Whether the game's backend answers: the start screen asks once before it offers Play.
// Asking never blocks and never answers in the same call: Start hands back a call that the
// game polls on the main thread, once a frame, until it has answered or failed. An
// implementation that talks to a server (its health address) works on a thread of its own
// and only hands the outcome over to Poll.
#include <memory>
#include <string>

#include "platform/hosted_service.h"

namespace kelp {

enum class ProbeStatus { Waiting, Answered, Failed };

class ProbeCall {
  public:
    virtual ~ProbeCall() = default;
    /// Main thread, once a frame: Waiting until the outcome is in, then always the outcome.
    /// The first poll, in the frame of Start, is always Waiting.
    virtual ProbeStatus Poll() = 0;
    /// Why the call failed, for the log; empty otherwise.
    virtual std::string error() const = 0;
};

class BackendProbe : public HostedService {
  public:
    /// Sends one probe.
    virtual std::unique_ptr<ProbeCall> Start() = 0;
};

}  // namespace kelp
