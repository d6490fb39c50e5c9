/*
 * Hands one mail to an SMTP relay in a blocking libcurl transfer. The constructor fixes the
 * relay's URL once; each delivery formats the message, sets up a fresh curl handle and lets curl
 * pull the text through a read callback. Success returns a short description of the relay, failure
 * throws.
 */
#include "server/smtp_sender.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "server/url_fetch.h"

namespace kelp::server {
namespace {

struct Source {
    const std::string* text;
    std::size_t offset = 0;
};

// Curl calls this until it returns 0, which ends the message. With 100 bytes of text and room for
// 64, the calls return 64, 36 and 0.
std::size_t Supply(char* buffer, std::size_t size, std::size_t n, void* user) {
    auto* src = static_cast<Source*>(user);
    const std::size_t room = size * n;
    const std::size_t left = src->text->size() - src->offset;
    const std::size_t take = left < room ? left : room;
    std::memcpy(buffer, src->text->data() + src->offset, take);
    src->offset += take;
    return take;
}

}  // namespace

SmtpSender::SmtpSender(SmtpRelay relay) : relay_(std::move(relay)) {
    StartCurl();
    const std::string host =
        relay_.host.find(':') != std::string::npos ? "[" + relay_.host + "]" : relay_.host;
    url_ = std::string(relay_.security == "tls" ? "smtps://" : "smtp://") + host + ":" +
           std::to_string(relay_.port);
}

std::string SmtpSender::Deliver(const Mail& mail) {
    const std::string message = FormatMail(mail);  // validates both addresses
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    CURL* c = curl.get();
    const std::string from = "<" + mail.from + ">";
    const std::string to = "<" + mail.to + ">";
    // Curl keeps only a pointer to this list, so it must live until the transfer is over.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt(curl_slist_append(nullptr, to.c_str()),
                                                            curl_slist_free_all);
    Source src{&message};
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, Supply);
    curl_easy_setopt(c, CURLOPT_READDATA, &src);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    // Keeps curl from using signals for timeouts, which would be unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // With CURLUSESSL_ALL the transfer fails if the relay offers no upgrade, instead of going on
    // unencrypted.
    if (relay_.security == "starttls") curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!relay_.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, relay_.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, relay_.password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(rc));
    }
    return "smtp " + relay_.host + ":" + std::to_string(relay_.port);
}

}  // namespace kelp::server
