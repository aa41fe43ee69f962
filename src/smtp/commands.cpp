#include "smtp/commands.h"

#include "email/message.h"
#include "foundation/filter/string.h"
#include "foundation/filter/utf8addrencode.h"
#include "mail/message.h"
#include "mime/address.h"
#include "mime/object.h"
#include "openssl/base64.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "smtp/hmac.h"
#include "status/base/deliverable.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Smtp
{

namespace
{
const char *orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

/**
 * Only a mailbox whose local part is not ASCII goes out in its UTF-8 form, and only in a transaction that declared
 * SMTPUTF8: an international domain has an ASCII form that names the same mailbox, and no other form is ever
 * written.
 */
const std::string &address(bool unicode, const Email::JsonAddress &address)
{
    return unicode && unicodeMailbox(address) ? address.utf8() : address.ascii();
}

/// The transaction declares SMTPUTF8: the server offers it and the envelope or the message needs it.
bool unicode(const Features &features, const Email::Message &message)
{
    return features.smtputf8() && unicodeMessage(message);
}

/// RFC 3461 xtext: printable ASCII but "+" and "=" as it is, every other byte as "+" and two hex digits.
void xtext(std::string &out, const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char *p = text; *p != '\0'; ++p)
    {
        auto byte = static_cast<unsigned char>(*p);
        if (byte >= '!' && byte <= '~' && byte != '+' && byte != '=')
            out.push_back(static_cast<char>(byte));
        else
        {
            out.push_back('+');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0f]);
        }
    }
}

/// An empty NOTIFY (the configured default when none is set) asks for nothing.
bool notifies(const Email::Message &message)
{
    return message.dsn.notify != nullptr && *message.dsn.notify != '\0';
}

/// The MAIL FROM line without its CR LF.
void mailfrom(std::string &out, const Features &features, const Email::Message &message, bool dsn)
{
    bool utf8 = unicode(features, message);
    out.append("MAIL FROM:<").append(address(utf8, message.envelope)).append(">");
    if (features.eightbitmime()) out.append(" BODY=8BITMIME");
    if (utf8) out.append(" SMTPUTF8");
    if (!dsn || !notifies(message)) return;
    out.append(message.dsn.headersOnly ? " RET=HDRS" : " RET=FULL");
    if (message.dsn.envid == nullptr) return;
    out.append(" ENVID=");
    xtext(out, message.dsn.envid);
}

bool parses(const char *text)
{
    try
    {
        Norvander::Mime::Address(text, strlen(text), true);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// The RCPT TO line without its CR LF.
void rcptto(std::string &out, const Features &features, const Email::Message &message, bool dsn)
{
    bool utf8 = unicode(features, message);
    out.append("RCPT TO:<").append(address(utf8, message.recipient)).append(">");
    if (!dsn || !notifies(message)) return;
    if (notifiable(message.dsn.notify)) out.append(" NOTIFY=").append(message.dsn.notify);
    // the record's own address type went when its options were read: the address says which type it needs
    const char *orcpt = message.dsn.orcpt;
    if (orcpt == nullptr || !parses(orcpt)) return;
    const std::string_view text(orcpt);
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    {
        // the type every DSN server knows: some refuse the other one outright
        out.append(" ORCPT=rfc822;");
        return xtext(out, orcpt);
    }
    out.append(" ORCPT=utf-8;");
    Norvander::Filter::String sink(&out);
    // unitext is UTF-8 on the wire: only in a transaction that declared SMTPUTF8
    Norvander::Filter::Utf8AddrEncode encode(&sink, utf8);
    encode.process(orcpt, false);
}

bool word(const char *begin, const char *end, const char *keyword)
{
    size_t size = static_cast<size_t>(end - begin);
    return size == strlen(keyword) && strncasecmp(begin, keyword, size) == 0;
}

bool clean(const std::string &text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}
} // namespace

bool notifiable(const char *notify)
{
    if (word(notify, notify + strlen(notify), "NEVER")) return true;
    const char *p = notify;
    for (;;)
    {
        const char *comma = strchr(p, ',');
        const char *end = comma != nullptr ? comma : p + strlen(p);
        if (!word(p, end, "SUCCESS") && !word(p, end, "FAILURE") && !word(p, end, "DELAY")) return false;
        if (comma == nullptr) return true;
        p = comma + 1;
    }
}

bool unicodeMailbox(const Email::JsonAddress &address)
{
    if (!address.international()) return false;
    std::string_view local = address.local();
    return std::any_of(local.begin(), local.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool unicodeMessage(const Email::Message &message)
{
    if (unicodeMailbox(message.envelope) || unicodeMailbox(message.recipient)) return true;
    // The header as it lies in the tree, before any signing: raw UTF-8 in it is written as it is.
    if (message.parsed == nullptr) return false;
    const Norvander::Mime::Object *tree = message.parsed->Norvander::Mail::Base::object();
    return tree != nullptr && tree->header.eightbit();
}

bool injectable(const Email::Message &message)
{
    for (const auto *address : {&message.envelope, &message.recipient})
    {
        if (!clean(address->ascii()) || !clean(address->utf8())) return true;
        const auto &value = address->value();
        if (value.type() == fjson_type_string && !clean(std::string(value.c_str(), value.size()))) return true;
    }
    return false;
}

EhloMessage::EhloMessage(const std::string &name)
{
    _text.append("EHLO ").append(name).append("\r\n");
}

HeloMessage::HeloMessage(const std::string &name)
{
    _text.append("HELO ").append(name).append("\r\n");
}

AuthPlainMessage::AuthPlainMessage(const Credentials &credentials)
{
    std::string response(1, '\0');
    response.append(orEmpty(credentials.user())).push_back('\0');
    response.append(orEmpty(credentials.password()));
    _text.append("AUTH PLAIN ").append(Norvander::OpenSSL::Base64::encode(response)).append("\r\n");
}

Base64Message::Base64Message(const char *text)
{
    const char *value = orEmpty(text);
    _text.append(Norvander::OpenSSL::Base64::encode(value, strlen(value))).append("\r\n");
}

AuthResponseMessage::AuthResponseMessage(const Credentials &credentials, const char *challenge, size_t size)
{
    std::string decoded = Norvander::OpenSSL::Base64::decode(challenge, size);
    Hmac digest(credentials.password(), decoded.data(), decoded.size());
    std::string response(orEmpty(credentials.user()));
    response.append(" ").append(digest.text(), digest.size());
    _text.append(Norvander::OpenSSL::Base64::encode(response)).append("\r\n");
}

MailFromMessage::MailFromMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn)
{
    mailfrom(_text, features, *deliverable.message(), dsn);
    _text.append("\r\n");
}

RcptToMessage::RcptToMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn)
{
    rcptto(_text, features, *deliverable.message(), dsn);
    _text.append("\r\n");
}

PipelineMessage::PipelineMessage(const Features &features, const Email::Deliverable &deliverable, bool dsn)
{
    mailfrom(_text, features, *deliverable.message(), dsn);
    _text.append("\r\n");
    rcptto(_text, features, *deliverable.message(), dsn);
    _text.append("\r\nDATA\r\n");
}

} // namespace Smtp
