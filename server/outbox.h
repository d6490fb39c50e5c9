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

/// The whole message as sent: headers (from the validated addresses and a fixed subject),
/// a blank line and the text, every line ending in CRLF. Throws std::invalid_argument when an
/// address is not a plain well-formed one or the subject holds a control character.
std::string FormatMail(const Mail& mail);

/// Where mail goes: a folder, or an SMTP relay.
class MailTransport {
  public:
    virtual ~MailTransport() = default;
    /// Delivers one message; a short description of where it went (for the log, no
    /// address); throws std::runtime_error on failure.
    virtual std::string Deliver(const Mail& mail) = 0;
};

class Outbox final : public MailTransport {
  public:
    /// Creates the folder (mode 0700) when missing; throws std::runtime_error when it cannot.
    explicit Outbox(std::string dir);

    /// Writes one message; returns the file's path; throws std::runtime_error on failure.
    std::string Write(const Mail& mail);
    std::string Deliver(const Mail& mail) override { return Write(mail); }

    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

/// Sends mail from a thread of its own, so that a request that mails answers as soon as one
/// that does not (a reset request must not tell by its time whether an account exists).
class Mailer {
  public:
    Mailer(MailTransport& transport, JsonLog& log);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    void Send(Mail mail);
    /// Sends what is queued and stops the thread.
    void Stop();

  private:
    void Loop();
    MailTransport& transport_;
    JsonLog& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Mail> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelp::server
