#pragma once
// Mail the service sends, written as .eml files into an outbox folder that a mail transfer
// agent (or a test) picks up. Each file appears whole or not at all (written under a
// temporary name, synced, renamed) and is readable by its owner only: it holds a reset link.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kelp::server {

class JsonLog;

struct Mail {
    std::string from;  // validated addresses only: they become header lines
    std::string to;
    std::string subject;
    std::string text;
};

class Outbox {
  public:
    /// Creates the folder (mode 0700) when missing; throws std::runtime_error when it cannot.
    explicit Outbox(std::string dir);

    /// Writes one message; returns the file's path; throws std::runtime_error on failure.
    std::string Write(const Mail& mail);

    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

/// Sends mail from a thread of its own, so that a request that mails answers as soon as one
/// that does not (a reset request must not tell by its time whether an account exists).
class Mailer {
  public:
    Mailer(Outbox& outbox, JsonLog& log);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    void Send(Mail mail);
    /// Sends what is queued and stops the thread.
    void Stop();

  private:
    void Loop();
    Outbox& outbox_;
    JsonLog& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Mail> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelp::server
