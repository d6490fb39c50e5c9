#pragma once
// Operations made of other operations, for code that is no routine (the save clients): a
// continuation runs on the main thread, through the completion queue, in the first frame
// after the operation it waits for is done.
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/async_operation.h"

namespace kelp {

namespace detail {
struct DonePoll {
    std::weak_ptr<CompletionQueue> queue;
    AsyncOperation op;
    std::shared_ptr<std::function<void()>> then;
    void operator()() const {
        if (op.done()) {
            (*then)();
        } else if (auto q = queue.lock()) {
            q->Post(*this);
        }
    }
};
}  // namespace detail

/// Runs `then` once `op` is done (checked at each drain of `queue`).
inline void WhenDone(const std::shared_ptr<CompletionQueue>& queue, AsyncOperation op,
                     std::function<void()> then) {
    queue->Post(detail::DonePoll{queue, std::move(op),
                                 std::make_shared<std::function<void()>>(std::move(then))});
}

}  // namespace kelp
