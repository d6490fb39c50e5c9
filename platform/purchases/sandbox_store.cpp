/*
 * Sells by asking an attached dialog, and keeps confirmed purchases in a list that is mirrored to
 * a file when a path was given. Initialize loads that list and queues a redelivery for each entry;
 * Buy opens one numbered question; the dialog's reply comes back through Answer, which stores the
 * purchase before queuing its success; Acknowledge takes it out again. asking_ links these steps:
 * a reply counts only while its number is the one held there.
 */
#include "platform/purchases/sandbox_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kelp {
namespace {

constexpr const char* kHeader = "kelp-sandbox-purchases 1";

// Decides what may stand as one field of the space-separated file: not empty, and without spaces
// or control characters. The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as
// negative and being refused where char is signed.
bool IsWord(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

SandboxStore::SandboxStore(std::string file) : file_(std::move(file)) {}

bool SandboxStore::ReadFile(const std::string& path, std::vector<Unacknowledged>& out,
                            std::string& error) {
    // On a false return the list may be partly filled. Initialize reads into a local vector, so a
    // bad file leaves unacknowledged_ unchanged.
    out.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;  // nothing bought yet
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kHeader) {
                error = path + " is not a sandbox purchase file (its first line is not \"" +
                        kHeader + "\")";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        // Splits at the first space: "t1 gold" gives t1 and gold, while "t1 gold x" leaves "gold
        // x" as the product id, which IsWord refuses. Without a space both fields stay empty and
        // are refused too.
        std::size_t space = line.find(' ');
        Unacknowledged u;
        if (space != std::string::npos) {
            u.transactionId = line.substr(0, space);
            u.productId = line.substr(space + 1);
        }
        if (!IsWord(u.transactionId) || !IsWord(u.productId)) {
            error = path + " line " + std::to_string(number) +
                    ": expected a transaction id and a product id";
            return false;
        }
        out.push_back(std::move(u));
    }
    // WriteFile puts the header in even for an empty list, so a file with no lines at all is not
    // taken for "no purchases".
    if (number == 0) {
        error = path + " is empty";
        return false;
    }
    return true;
}

bool SandboxStore::WriteFile(const std::string& path, const std::vector<Unacknowledged>& list,
                             std::string& error) {
    std::ostringstream text;
    text << kHeader << "\n";
    for (const Unacknowledged& u : list) text << u.transactionId << ' ' << u.productId << "\n";
    const std::string body = text.str();
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < body.size()) {
        // One call may take only part of the buffer, so done counts what went out and the loop
        // goes on from there; an interrupted call is repeated.
        ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The message is built before close and unlink, which may change errno.
            error = "cannot write " + temp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // A confirmed purchase is on the disk before the game hears of it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The temporary file lies in the same directory, so the rename swaps it in as one step: path
    // names either the old list or the whole new one, and a failure before this point leaves the
    // old one in place.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void SandboxStore::Initialize(std::vector<PurchaseProduct> catalogue, PurchaseListener* listener) {
    Begin(std::move(catalogue), listener);
    // Drops a question still open from an earlier start. questions_ keeps counting, so a late
    // reply to it cannot match a newer question.
    asking_ = 0;
    // With no file, the list already in memory stays as it is and is redelivered below.
    if (!file_.empty()) {
        std::string error;
        std::vector<Unacknowledged> read;
        // A file that cannot be read is left as it is: it may hold purchases not yet granted.
        if (!ReadFile(file_, read, error)) {
            Fail(error);
            return;
        }
        unacknowledged_ = std::move(read);
    }
    state_ = State::Ready;
    Post([](PurchaseListener& l) { l.OnInitialized(); });
    for (const Unacknowledged& u : unacknowledged_) {
        PurchaseResult r;
        r.outcome = PurchaseOutcome::Success;
        r.productId = u.productId;
        r.transactionId = u.transactionId;
        r.redelivered = true;
        PostResult(std::move(r));
    }
}

void SandboxStore::Buy(const std::string& productId) {
    if (!CheckBuy(productId)) return;
    PurchaseResult refused;
    refused.outcome = PurchaseOutcome::Failed;
    refused.productId = productId;
    if (asking_ != 0) {
        refused.reason = "another purchase is waiting for an answer";
        PostResult(std::move(refused));
        return;
    }
    if (!dialog_) {
        refused.reason = "the sandbox store has no dialog to ask in";
        PostResult(std::move(refused));
        return;
    }
    const uint64_t question = ++questions_;
    // Set before the dialog is called, because a dialog that answers at once runs Answer inside
    // that call.
    asking_ = question;
    askingProduct_ = productId;
    dialog_->AskToConfirm(productId, [this, question, productId](bool confirmed) {
        Answer(question, productId, confirmed);
    });
}

void SandboxStore::Answer(uint64_t question, const std::string& productId, bool confirmed) {
    if (question != asking_) return;  // answered already, or the dialog went away
    asking_ = 0;
    PurchaseResult r;
    r.productId = productId;
    if (!confirmed) {
        r.outcome = PurchaseOutcome::Cancelled;
        PostResult(std::move(r));
        return;
    }
    Unacknowledged u{NewTransactionId(), productId};
    unacknowledged_.push_back(u);
    if (!file_.empty()) {
        std::string error;
        if (!WriteFile(file_, unacknowledged_, error)) {
            // Not kept, so not taken: a real store would refuse the payment too.
            unacknowledged_.pop_back();
            fileProblem_ = error;
            r.outcome = PurchaseOutcome::Failed;
            r.reason = "the purchase cannot be kept: " + error;
            PostResult(std::move(r));
            return;
        }
        fileProblem_.clear();
    }
    r.outcome = PurchaseOutcome::Success;
    r.transactionId = u.transactionId;
    PostResult(std::move(r));
}

void SandboxStore::Acknowledge(const std::string& transactionId) {
    std::vector<Unacknowledged> kept;
    for (const Unacknowledged& u : unacknowledged_)
        if (u.transactionId != transactionId) kept.push_back(u);
    // Nothing was removed, so the id is unknown or was acknowledged before, and the file need not
    // be rewritten.
    if (kept.size() == unacknowledged_.size()) return;
    unacknowledged_ = std::move(kept);
    if (file_.empty()) return;
    std::string error;
    // Left in the file, the purchase comes again at the next start, where the game finds it
    // granted already and only acknowledges it.
    if (WriteFile(file_, unacknowledged_, error))
        fileProblem_.clear();
    else
        fileProblem_ = error;
}

void SandboxStore::AttachDialog(PurchaseDialog* dialog) {
    // Attaching the same dialog again must not cancel its open question.
    if (dialog == dialog_) return;
    dialog_ = dialog;
    if (asking_ != 0) {
        // The dialog that was asked is gone: its question counts as cancelled.
        asking_ = 0;
        PurchaseResult r;
        r.outcome = PurchaseOutcome::Cancelled;
        r.productId = askingProduct_;
        r.reason = "the purchase dialog closed";
        PostResult(std::move(r));
    }
}

std::string SandboxStore::NewTransactionId() {
    // Unique across runs and data directories: a ledger that outlived its purchase file must
    // never take a new purchase for an old one.
    std::random_device device;
    std::uniform_int_distribution<uint32_t> word;
    char buf[40];
    // The text takes 8 + 3 * 8 = 32 characters plus the terminator, which fits the 40 bytes, and
    // it has no space, so IsWord accepts it when the file is read back.
    std::snprintf(buf, sizeof buf, "sandbox-%08x%08x%08x", word(device), word(device),
                  word(device));
    return buf;
}

}  // namespace kelp
