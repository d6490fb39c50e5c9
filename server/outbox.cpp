/*
 * Formats mail and stores it as files, and runs the thread that delivers queued mail. Mailer::Send
 * only queues; Loop takes one mail at a time and hands it to the transport, logging success or
 * failure. With an Outbox as transport, Deliver leads to Write, which formats the message, fills a
 * temporary file and renames it into place. The queue and the stop flag are shared under the
 * mailer's mutex, while delivery runs outside it.
 */
#include "server/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "server/email_address.h"
#include "server/json_log.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

// Reads errno as it stands, so call it right after the failed system call, before any cleanup.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// "Sun, 01 Mar 2026 14:05:09 +0000"
std::string MailDate() {
    const time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    // Mail dates need the English names; the tables keep them independent of the process locale.
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[t.tm_wday],
                  t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Lines end in CRLF as mail wants; a bare LF or CR in the text becomes one.
std::string CrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Skips the LF of a CRLF pair so that it counts as one line end: "a\r\nb\nc" becomes
            // "a\r\nb\r\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A write may take only part of the data, so it goes on from `done`; an interrupted call is
// repeated.
void WriteAll(int fd, const std::string& data, const std::string& path) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(Errno("writing " + path));
        }
        done += std::size_t(n);
    }
}

}  // namespace

Outbox::Outbox(std::string dir) : dir_(std::move(dir)) {
    if (dir_.empty()) throw std::runtime_error("no outbox folder given");
    // An existing folder is accepted and keeps its own mode. EEXIST is also reported for a plain
    // file of that name, which the stat below sorts out.
    if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error(Errno("creating the outbox " + dir_));
    }
    struct stat st {};
    if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw std::runtime_error("the outbox " + dir_ + " is not a folder");
    }
}

std::string FormatMail(const Mail& mail) {
    // Header lines are made only of values that cannot start another header line.
    if (!IsWellFormedEmail(mail.from) || !IsWellFormedEmail(mail.to))
        throw std::invalid_argument("a mail address is not a plain, well-formed one");
    for (char c : mail.subject) {
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
        // negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw std::invalid_argument("the mail subject holds a control character");
    }
    // The sender's domain completes the Message-ID; the address check above guarantees an '@' to
    // find.
    const std::string domain = mail.from.substr(mail.from.rfind('@') + 1);
    std::string message;
    message += "From: " + mail.from + "\r\n";
    message += "To: " + mail.to + "\r\n";
    message += "Subject: " + mail.subject + "\r\n";
    message += "Date: " + MailDate() + "\r\n";
    message += "Message-ID: <" + RandomHex(16) + "@" + domain + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=utf-8\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    message += CrLf(mail.text);
    return message;
}

// Formatting comes first, so a mail with bad headers throws before any file exists.
std::string Outbox::Write(const Mail& mail) {
    const std::string message = FormatMail(mail);
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::string name = std::to_string(ms) + "-" + RandomHex(8);
    // Lies in the same folder as the final name, because a rename is atomic only within one file
    // system; the leading dot and the .tmp ending set it apart from finished mail.
    const std::string temp = dir_ + "/." + name + ".tmp";
    const std::string final = dir_ + "/" + name + ".eml";
    // O_EXCL makes a name that already exists an error, so no other message is overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error(Errno("creating " + temp));
    try {
        // The mode asked for at creation is narrowed by the umask, never widened; say it again.
        if (::fchmod(fd, 0600) != 0) throw std::runtime_error(Errno("chmod " + temp));
        WriteAll(fd, message, temp);
        // The content must reach the disk before the rename, or a crash could leave the final name
        // on an incomplete file.
        if (::fsync(fd) != 0) throw std::runtime_error(Errno("syncing " + temp));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // If close fails the rename is not tried, and the message never appears under its final name.
    if (::close(fd) != 0 || ::rename(temp.c_str(), final.c_str()) != 0) {
        // Built before the unlink, which may change errno.
        const std::string e = Errno("moving " + temp + " into place");
        ::unlink(temp.c_str());
        throw std::runtime_error(e);
    }
    // The rename is durable once the folder is synced.
    const int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here is not reported: the message is already in place under its final name.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return final;
}

// Keeps references only, so the transport and the log must outlive the mailer. The thread starts
// in the body, when all members it uses are set up.
Mailer::Mailer(MailTransport& transport, JsonLog& log) : transport_(transport), log_(log) {
    thread_ = std::thread([this] { Loop(); });
}

Mailer::~Mailer() {
    Stop();
}

// Returns without waiting for delivery, so the caller never learns of a failure; it goes to the
// log. Call it before Stop(), as nothing empties the queue once the thread has ended.
void Mailer::Send(Mail mail) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(mail));
    }
    wake_.notify_one();
}

void Mailer::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A later call, such as the destructor's after an explicit Stop(), finds the thread joined
        // and returns.
        if (stopping_ && !thread_.joinable()) return;
        // Set under the mutex, so that Loop cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Mailer::Loop() {
    while (true) {
        Mail mail;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping. With three mails queued at Stop(),
            // all three are attempted before the thread ends.
            if (queue_.empty()) return;
            mail = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception leaving the thread would end the process; caught here, a failure costs only
        // this mail, which is not queued again.
        try {
            const std::string where = transport_.Deliver(mail);
            log_.Info("mail_sent", {{"to", log_.Email(mail.to)}, {"via", where}});
        } catch (const std::exception& e) {
            // The path names no address or link; the error text is the system's.
            log_.Error("mail_failed", {{"to", log_.Email(mail.to)}, {"reason", e.what()}});
        }
    }
}

}  // namespace kelp::server
