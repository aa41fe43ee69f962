#pragma once
#include "mime/capabilities.h"

namespace Smtp
{

class Answer;
class Credentials;

/**
 * What a receiving server announced in its EHLO reply. The 8-bit flag of the
 * base is 8BITMIME, so the features serve as the peer's capabilities when the
 * message is encoded. AUTH mechanisms are recorded only when the connection has
 * a user name to log in with. Lives on the client's worker.
 */
class Features : public Norvander::Mime::Capabilities
{
public:
    explicit Features(const Credentials &credentials);

    /// One line of a 250 reply to EHLO, continuation lines included.
    void parse(const Answer &answer);
    /// Everything but the user flag: what a server said before TLS no longer counts after it.
    void clear();
    /// STARTTLS was offered but refused: for what the connection can carry, it is not offered.
    void refused() { _starttls = false; }

    bool eightbitmime() const { return eightbit; }
    bool user() const { return _user; }
    bool pipelining() const { return _pipelining; }
    bool starttls() const { return _starttls; }
    bool smtputf8() const { return _smtputf8; }
    bool dsn() const { return _dsn; }
    bool crammd5() const { return _crammd5; }
    bool login() const { return _login; }
    bool plain() const { return _plain; }

private:
    bool _user;
    bool _pipelining = false;
    bool _starttls = false;
    bool _smtputf8 = false;
    bool _dsn = false;
    bool _crammd5 = false;
    bool _login = false;
    bool _plain = false;
};

} // namespace Smtp
