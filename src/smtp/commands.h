#pragma once
/*
 * The commands an outgoing SMTP session writes, each built whole by its
 * constructor (final CR LF included) so that it goes out in one write. They
 * copy only what a command line may carry: a NOTIFY that is not NEVER or a list
 * of SUCCESS, FAILURE and DELAY is left out, like an ORCPT that is no address,
 * and ENVID and ORCPT are xtext-encoded. A message whose envelope or recipient
 * holds CR, LF or NUL must be refused before any of these is built
 * (`injectable`). Worker thread only, like the client.
 */
#include <string>

namespace Email
{
class Deliverable;
class JsonAddress;
class Message;
} // namespace Email

namespace Smtp
{

class Credentials;
class Features;

/// The text of one command, or of the pipelined block.
class CommandMessage
{
public:
    const std::string &str() const { return _text; }
    const char *data() const { return _text.data(); }
    size_t size() const { return _text.size(); }

protected:
    CommandMessage() = default;
    std::string _text;
};

class EhloMessage : public CommandMessage
{
public:
    explicit EhloMessage(const std::string &name);
};

class HeloMessage : public CommandMessage
{
public:
    explicit HeloMessage(const std::string &name);
};

/// AUTH PLAIN with the initial response: an empty authorisation identity, the user, the password.
class AuthPlainMessage : public CommandMessage
{
public:
    explicit AuthPlainMessage(const Credentials &credentials);
};

/// One line of AUTH LOGIN: the user name or the password; null counts as empty.
class Base64Message : public CommandMessage
{
public:
    explicit Base64Message(const char *text);
};

/// The reply to a CRAM-MD5 challenge, given the base64 text of the server's 334 line.
class AuthResponseMessage : public CommandMessage
{
public:
    AuthResponseMessage(const Credentials &credentials, const char *challenge, size_t size);
};

/// `dsn` is whether the server offered DSN: without it no DSN parameter goes out.
class MailFromMessage : public CommandMessage
{
public:
    MailFromMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn);
};

class RcptToMessage : public CommandMessage
{
public:
    RcptToMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn);
};

/// MAIL FROM, RCPT TO and DATA in one text.
class PipelineMessage : public CommandMessage
{
public:
    PipelineMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn);
};

/// Whether a NOTIFY value may go on the wire: NEVER alone, or a list of SUCCESS, FAILURE and DELAY.
bool notifiable(const char *notify);

/**
 * Whether the mailbox needs SMTPUTF8: its local part is not ASCII. Its ASCII form (an encoded word) names another
 * mailbox, so it goes only to a server that offers SMTPUTF8, and only in its UTF-8 form.
 */
bool unicodeMailbox(const Email::JsonAddress &address);

/**
 * Whether a transaction for the message declares SMTPUTF8 when the server offers it: the envelope sender or the
 * recipient needs it, or the header of the message, once loaded, holds UTF-8 as it is. A message not loaded yet
 * counts by its envelope alone.
 */
bool unicodeMessage(const Email::Message &message);

/// Whether the message's envelope or recipient holds a CR, LF or NUL byte, which would end the command line.
bool injectable(const Email::Message &message);

} // namespace Smtp
