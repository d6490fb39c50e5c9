#pragma once
// Mail through an SMTP relay with libcurl. Beyond this machine the connection is encrypted
// (STARTTLS required, or implicit TLS) and the relay's certificate verified; the envelope and
// the headers are made only of validated addresses (FormatMail).
#include <string>

#include "server/outbox.h"

namespace kelp::server {

struct SmtpRelay {
    std::string host;
    int port = 25;
    std::string security = "none";  // none, starttls, tls
    std::string user;
    std::string password;
};

class SmtpSender final : public MailTransport {
  public:
    explicit SmtpSender(SmtpRelay relay);
    std::string Deliver(const Mail& mail) override;

  private:
    SmtpRelay relay_;
    std::string url_;
};

}  // namespace kelp::server
