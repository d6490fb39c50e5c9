#pragma once
// The saves of the progress record, one at a time in the order they were asked for. A save
// asked for while another is on its way waits, and a newer one takes the place of a waiting
// one (each carries every item, so the newer says all the older would). Each save of a
// signed-in session carries the next number of that session, so the service never lets a late
// save overwrite a newer one. A save that does not reach the record leaves a pending mark in
// the local store (the user and the last revision known to hold the user's progress), so that
// the next sign-in of that user can send the local progress before the record is loaded.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/key_value_store.h"
#include "platform/progress_record.h"

namespace kelp {

struct PendingSave {
    std::string uid;
    int64_t baseRevision = 0;
};

class RecordSaveQueue {
  public:
    static inline const std::string PendingUserKey = "PendingRecordSaveUser";
    static inline const std::string PendingRevisionKey = "PendingRecordSaveRevision";

    /// A new signed-in session: save numbers start again from 1 for `uid`, whose record was
    /// last seen at `revision` (0: not known).
    void BeginSession(const std::string& uid, int64_t revision);
    /// The record of the session's user was seen at `revision` (a load).
    void SetKnownRevision(int64_t revision) { knownRevision_ = revision; }
    int64_t knownRevision() const { return knownRevision_; }
    int64_t NextSequence() { return ++sequence_; }

    /// Sends `items` now, or after the saves before it (a waiting save whose items this one
    /// all carries is dropped: this one says everything it would).
    void Enqueue(ProgressRecord& record, const Completions& done, std::string uid,
                 std::vector<RecordItem> items);
    /// Main thread, every frame: takes the outcome of the save on its way and sends the next.
    void Update(KeyValueStore& store);
    /// Nothing on its way and nothing waiting.
    bool Idle() const { return !inFlight_ && waiting_.empty(); }

    /// The mark left by a save that did not arrive; nullopt when there is none.
    static std::optional<PendingSave> Pending(KeyValueStore& store);
    static void SetPending(KeyValueStore& store, const PendingSave& mark);
    static void ClearPending(KeyValueStore& store);

  private:
    struct Job {
        ProgressRecord* record;
        Completions done;
        std::string uid;
        std::vector<RecordItem> items;
        int64_t sequence;
    };
    void Start(Job job);

    std::string sessionUid_;
    int64_t sequence_ = 0;
    int64_t knownRevision_ = 0;
    std::vector<Job> waiting_;
    std::optional<AsyncResult<RecordSaveOutcome>> inFlight_;
    std::string inFlightUid_;
    int64_t inFlightBase_ = 0;
};

}  // namespace kelp
