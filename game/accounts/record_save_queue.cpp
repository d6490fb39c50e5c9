/*
 * Moves a save through three stages: Enqueue sends it or parks it in waiting_, Start numbers it
 * and hands it to the record, and Update takes its outcome and starts the next. The user and base
 * revision of the save in flight are kept beside it, since the session may change before it ends.
 * Waiting saves leave only through Update, which also keeps the pending mark in step with the
 * outcomes.
 */
#include "game/accounts/record_save_queue.h"

#include <charconv>

#include "engine/core/log.h"

namespace kelp {

void RecordSaveQueue::BeginSession(const std::string& uid, int64_t revision) {
    sessionUid_ = uid;
    sequence_ = 0;
    knownRevision_ = revision;
}

void RecordSaveQueue::Enqueue(ProgressRecord& record, const Completions& done, std::string uid,
                              std::vector<RecordItem> items) {
    Job job{&record, done, std::move(uid), std::move(items), 0};
    if (inFlight_) {
        // Only a waiting save of the same user goes, and only if the new one has each of its item
        // names; the values are not compared.
        std::erase_if(waiting_, [&](const Job& older) {
            if (older.uid != job.uid) return false;
            return std::all_of(older.items.begin(), older.items.end(), [&](const RecordItem& i) {
                return std::any_of(job.items.begin(), job.items.end(),
                                   [&](const RecordItem& n) { return n.first == i.first; });
            });
        });
        waiting_.push_back(std::move(job));
        return;
    }
    Start(std::move(job));
}

// A save for a user other than the session's goes out with 0 and uses up none of the session's
// numbers.
void RecordSaveQueue::Start(Job job) {
    // Numbered when sent, so that numbers follow the order in which saves reach the service.
    job.sequence = job.uid == sessionUid_ ? NextSequence() : 0;
    inFlightUid_ = job.uid;
    inFlightBase_ = knownRevision_;
    inFlight_ =
        job.record->Save(job.done, job.uid, RecordSave{std::move(job.items), job.sequence, {}});
}

void RecordSaveQueue::Update(KeyValueStore& store) {
    if (!inFlight_ || !inFlight_->done()) return;
    // Moved out and reset first, so that inFlight_ is free for the Start at the end.
    AsyncResult<RecordSaveOutcome> op = std::move(*inFlight_);
    inFlight_.reset();
    if (op.succeeded()) {
        const RecordSaveOutcome& r = op.result();
        // After a change of user, this revision belongs to another record and must not replace the
        // known one.
        if (inFlightUid_ == sessionUid_) knownRevision_ = r.revision;
        // This save carried all of the progress: nothing is owed to the record any more.
        if (auto mark = Pending(store); mark && mark->uid == inFlightUid_) ClearPending(store);
    } else {
        log::Warn("Failed to register task with {0}", op.error());
        // A cancelled or refused save leaves no new mark.
        if (!op.cancelled() && !IsRefusalCode(op.code())) {
            // Keep the oldest base: the record is known to hold this user's progress there.
            auto mark = Pending(store);
            if (!mark || mark->uid != inFlightUid_)
                SetPending(store, {inFlightUid_, inFlightBase_});
        }
    }
    // The next save goes out whether this one succeeded or failed.
    if (!waiting_.empty()) {
        Job next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        Start(std::move(next));
    }
}

std::optional<PendingSave> RecordSaveQueue::Pending(KeyValueStore& store) {
    if (!store.HasKey(PendingUserKey)) return std::nullopt;
    PendingSave mark;
    mark.uid = store.GetString(PendingUserKey);
    const std::string base = store.GetString(PendingRevisionKey, "0");
    // A text that is not a number leaves baseRevision at 0.
    std::from_chars(base.data(), base.data() + base.size(), mark.baseRevision);
    if (mark.uid.empty()) return std::nullopt;
    return mark;
}

void RecordSaveQueue::SetPending(KeyValueStore& store, const PendingSave& mark) {
    store.ApplyChanges(
        {{PendingUserKey, mark.uid}, {PendingRevisionKey, std::to_string(mark.baseRevision)}});
}

void RecordSaveQueue::ClearPending(KeyValueStore& store) {
    store.ApplyChanges(
        {{PendingUserKey, std::monostate{}}, {PendingRevisionKey, std::monostate{}}});
}

}  // namespace kelp
