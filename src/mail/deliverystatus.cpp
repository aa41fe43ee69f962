/*
 * Reads bounces of several mail systems into recipients, a reporting server and the returned
 * message. NormalDeliveryStatus walks the structured blocks of a delivery-status part, and
 * MSExchangeDeliveryStatus digs such a part out of a nested message. The others look for one
 * system's fixed phrases, or in Rediff's case an odd header, and cut the address and sometimes a
 * code out behind them. A provider constructor throws when a marker it needs is absent, so a
 * finished object means the format was recognised.
 */
#include "mail/deliverystatus.h"

#include "mime/contenttype.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace Norvander::Mail
{

namespace
{

// Returns `end` when only blanks are left, so a caller must compare before reading the character.
const char *skipSpace(const char *position, const char *end)
{
    while (position < end && std::isspace(static_cast<unsigned char>(*position)) != 0)
        ++position;
    return position;
}

const char *skipUntilSpace(const char *position, const char *end)
{
    while (position < end && std::isspace(static_cast<unsigned char>(*position)) == 0)
        ++position;
    return position;
}

/// The first occurrence of `marker` in [begin, end), or null.
const char *find(const char *begin, const char *end, std::string_view marker)
{
    // A null `begin` and a search starting right at the end both count as not found, so callers
    // have one result to test.
    if (begin == nullptr || end <= begin) return nullptr;
    std::string_view text(begin, static_cast<size_t>(end - begin));
    size_t found = text.find(marker);
    return found == std::string_view::npos ? nullptr : begin + found;
}

/// The run of digits and dots at `position`; empty unless it is a three-part enhanced code.
Mime::Value enhancedCode(const char *position, const char *end)
{
    // Takes the whole run and then counts its dots: "5.1.1 unknown user" gives "5.1.1", while
    // "550" with no dot and "5.1.1." with three give an empty value. Empty is no error; the
    // recipient is then made without a code.
    const char *stop = position;
    while (stop < end && (std::isdigit(static_cast<unsigned char>(*stop)) != 0 || *stop == '.'))
        ++stop;
    if (stop == position || std::count(position, stop, '.') != 2) return {};
    return {position, static_cast<size_t>(stop - position)};
}

/// `text` is the extracted address up to its end marker (null: the end).
Mime::Value between(const char *begin, const char *stop)
{
    return {begin, static_cast<size_t>(stop - begin)};
}

const Mime::Value &failed()
{
    static const Mime::Value value("failed");
    return value;
}

} // namespace

NormalDeliveryStatus::NormalDeliveryStatus(const Mime::Object *part) : ExtractedMime(part)
{
    const char *position = entity().body.data;
    const char *end = position + entity().body.size;
    // Each round gives the recipient parser the whole rest of the body and moves on by the
    // length() it reports. The limit bounds what a very long report can cost.
    while (position != nullptr && position < end && _recipients.size() < maximumRecipients)
    {
        position = skipSpace(position, end);
        if (position == end) break;
        try
        {
            auto block = std::make_unique<NormalDeliveryRecipient>(position, static_cast<size_t>(end - position));
            // a block that took no text would be read again and again
            if (block->length() == 0) break;
            // The length is read before the move, which leaves `block` null.
            position += block->length();
            _recipients.push_back(std::move(block));
        }
        catch (const std::exception &)
        {
            // a block that does not parse ends the list; those before it stand
            break;
        }
    }
}

Mime::Value ProviderDeliveryRecipient::action() const
{
    return failed();
}

// The blanks go first because a header that began with an empty line would read as already ended.
// A copy that does not parse throws out of here and fails the whole constructor, unlike in
// QmailDeliveryStatus.
void ProviderDeliveryStatus::returnFrom(const char *position)
{
    position = skipSpace(position, end());
    _returned = std::make_unique<Mime::Object>(position, static_cast<size_t>(end() - position));
}

EximDeliveryStatus::EximDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const std::string_view separator = "address(es) failed:";
    const char *position = find(begin(), end(), separator);
    if (position == nullptr) throw std::runtime_error("No address seperator found");
    const char *text = skipSpace(position + separator.size(), end());

    const std::string_view full = "------ This is a copy of the message, including all the headers. ------";
    const std::string_view headers = "------ This is a copy of the message's headers. ------";
    // The marker of a full copy is tried before the one for headers alone, and only the second
    // sets _headersOnly. `length` has to follow the marker that matched, since returnFrom() starts
    // that many bytes behind `copy`.
    const char *copy = find(text, end(), full);
    size_t length = full.size();
    if (copy == nullptr)
    {
        copy = find(text, end(), headers);
        length = headers.size();
        _headersOnly = copy != nullptr;
    }
    if (copy == nullptr) throw std::runtime_error("No original message?");

    // This is the end of the address, not its start: the address runs from `text` to the first
    // blank.
    const char *address = skipUntilSpace(text, end());
    Mime::Value code;
    // The code is optional. Without a "550", or with one that no three-part code follows, it stays
    // empty and the recipient is still made.
    if (const char *reply = find(address, end(), "550"); reply != nullptr)
        code = enhancedCode(skipSpace(reply + 3, end()), end());
    _recipient = std::make_unique<EximDeliveryRecipient>(between(text, address), code);
    returnFrom(copy + length);
}

// A fixed name for the format the constructor recognised, not read from the bounce; the other
// classes built on ProviderDeliveryStatus answer the same way.
Mime::Value EximDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("Exim");
    return value;
}

TOnlineDeliveryStatus::TOnlineDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const std::string_view separator = "|------------------------- Failed addresses follow: ---------------------|";
    const char *position = find(begin(), end(), separator);
    if (position == nullptr) throw std::runtime_error("No address seperator found");
    const char *text = skipSpace(position + separator.size(), end());

    const std::string_view header = "|------------------------- Message header follows: ----------------------|";
    const char *copy = find(text, end(), header);
    if (copy == nullptr) throw std::runtime_error("No original message?");

    const char *address = skipSpace(text, end());
    if (address == end() || *address != '<') throw std::runtime_error("No recipient?");
    ++address;
    const char *close = std::find(address, end(), '>');
    Mime::Value code;
    if (close != end())
    {
        const char *reply = skipSpace(close + 1, end());
        while (reply < end() && std::isdigit(static_cast<unsigned char>(*reply)) != 0)
            ++reply;
        code = enhancedCode(skipSpace(reply, end()), end());
    }
    _recipient = std::make_unique<TOnlineDeliveryRecipient>(between(address, close), code);
    returnFrom(copy + header.size());
}

Mime::Value TOnlineDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("t-online.de");
    return value;
}

YahooDeliveryStatus::YahooDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const std::string_view notice = "Sorry, we were unable to deliver your message to the following address.";
    const char *position = find(begin(), end(), notice);
    if (position == nullptr) throw std::runtime_error("Unable to find the message about undelivered messages");
    const char *section = skipSpace(position + notice.size(), end());

    const std::string_view separator = "--- Below this line is a copy of the message.";
    const char *copy = find(section, end(), separator);
    if (copy == nullptr) throw std::runtime_error("Unable to find the line seperating the original message");
    if (section == copy || *section != '<') throw std::runtime_error("First character should be a <");
    // The search stops at the separator, so an address missing its ">" cannot reach into the
    // copied message. No code is taken from this format.
    const char *close = std::find(section + 1, copy, '>');
    _recipient = std::make_unique<YahooDeliveryRecipient>(between(section + 1, close));
    returnFrom(copy + separator.size());
}

Mime::Value YahooDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("Yahoo");
    return value;
}

GmailDeliveryStatus::GmailDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const std::string_view failedPermanently = "Delivery to the following recipient failed permanently:";
    const std::string_view delayed = "Delivery to the following recipient has been delayed:";
    const char *position = find(begin(), end(), failedPermanently);
    size_t length = failedPermanently.size();
    // A notice of delay is accepted where the failure phrase is absent. `length` must change with
    // the phrase, or the address would be cut at the wrong place.
    if (position == nullptr)
    {
        position = find(begin(), end(), delayed);
        length = delayed.size();
    }
    if (position == nullptr) throw std::runtime_error("No delivery failures?");
    const char *address = skipSpace(position + length, end());
    const char *stop = skipUntilSpace(address, end());

    const std::string_view separator = "----- Original message -----";
    const char *copy = find(begin(), end(), separator);
    if (copy == nullptr) throw std::runtime_error("There's no original message?");
    _recipient = std::make_unique<GmailDeliveryRecipient>(between(address, stop));
    returnFrom(copy + separator.size());
}

Mime::Value GmailDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("Gmail");
    return value;
}

RediffDeliveryStatus::RediffDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const Mime::Value &value = bounce.header.get("content-type");
    if (Mime::ContentType(value.data, value.size, true).type.equals("multipart/mixed") == false)
        throw std::runtime_error("Not a multipart mixed");
    if (_bounce.body.parts.empty()) throw std::runtime_error("No parts? That's odd");
    const Mime::Header &section = _bounce.body.parts.front()->header;
    if (section.size() != 1) throw std::runtime_error("We were expecting a total of 1 headers");
    Mime::String name = section.begin().key();
    if (name.size == 0 || name.data[0] != '<') throw std::runtime_error("First character should be a <");
    const char *stop = name.data + name.size;
    _recipient = std::make_unique<RediffDeliveryRecipient>(between(name.data + 1, std::find(name.data + 1, stop, '>')));
}

Mime::Value RediffDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("Rediff");
    return value;
}

namespace
{
const std::string_view originalHeaders = "--- The header of the original message is following. ---";
}

WebDEDeliveryStatus::WebDEDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    // The phrase is wrapped over two lines, so it is searched with either line ending; the lengths
    // differ by the one "\r".
    const std::string_view crlf = "The following address(es)\r\nfailed:";
    const std::string_view lf = "The following address(es)\nfailed:";
    const char *position = find(begin(), end(), crlf);
    size_t length = crlf.size();
    if (position == nullptr)
    {
        position = find(begin(), end(), lf);
        length = lf.size();
    }
    if (position == nullptr) throw std::runtime_error("No delivery failures?");
    const char *address = skipSpace(position + length, end());
    const char *stop = address;
    while (stop < end() && std::isspace(static_cast<unsigned char>(*stop)) == 0 && *stop != ':')
        ++stop;

    const char *copy = find(begin(), end(), originalHeaders);
    if (copy == nullptr)
        throw std::runtime_error("Didn't find a separator for the original message headers and the rest.");
    _recipient = std::make_unique<WebDEDeliveryRecipient>(between(address, stop));
    returnFrom(copy + originalHeaders.size());
}

Mime::Value WebDEDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("web.de");
    return value;
}

GmxDeliveryStatus::GmxDeliveryStatus(const Mime::Object &bounce) : ProviderDeliveryStatus(bounce)
{
    const std::string_view separator = "failed:";
    const char *position = find(begin(), end(), separator);
    if (position == nullptr) throw std::runtime_error("No address seperator found");
    position = skipSpace(position + separator.size(), end());
    const char *percent = std::find(position, end(), '%');
    if (percent == end()) throw std::runtime_error("No recipient?");
    const char *stop = std::find(percent + 1, end(), ':');
    const char *copy = find(position, end(), originalHeaders);
    if (copy == nullptr) throw std::runtime_error("No original message?");
    _recipient = std::make_unique<GmxDeliveryRecipient>(between(percent + 1, stop));
    returnFrom(copy + originalHeaders.size());
}

Mime::Value GmxDeliveryStatus::reportingMta() const
{
    static const Mime::Value value("Gmx");
    return value;
}

namespace
{

struct QmailPhrase
{
    std::string_view phrase;
    Mime::Value code;
};

// Order matters: status() takes the first row whose phrase occurs, so where two phrases can occur
// together the one that should win stands higher. The last row is the fallback; new rows go above
// it. Matching is by exact case, and "an't open mailbox for" fits both "Can't" and "can't".
const std::vector<QmailPhrase> &qmailPhrases()
{
    static const std::vector<QmailPhrase> table = []
    {
        const char *const rows[][2] = {
            {"an't open mailbox for", "5.1.1"},
            {"address no longer accepts mail", "5.1.1"},
            {"no mailbox here by that name", "5.1.1"},
            {"is no longer being used as an email domain", "5.1.1"},
            {"couldn't find any host by that name", "5.1.1"},
            {"does not like recipient", "5.1.3"},
            {"can't handle that recipient", "5.1.3"},
            {"can't accept addresses like that", "5.1.3"},
            {"address must include host name", "5.1.3"},
            {"envelope address too long for", "5.1.3"},
            {"reply mode is on but there is no reply text (ignored)", "5.1.7"},
            {"sender was rejected", "5.1.7"},
            {"unacceptable sender", "5.1.7"},
            {"permanent problem", "5.3.0"},
            {"server permanently rejected message", "5.3.0"},
            {"that message size exceeds my databytes limit", "5.3.4"},
            {"couldn't find a mail exchanger or ip address", "5.4.4"},
            {"it isn't in my control/locals file, so i don't treat it as local", "5.4.6"},
            {"too many hops, this message is looping", "5.4.6"},
            {"message is looping: it already has my delivered-To line.", "5.4.6"},
            {"rcpt first", "5.5.1"},
            {"mail first", "5.5.1"},
            {"failure (77) of \"deliverquota\"", "5.5.2"},
            {"is over the allowed quota", "5.5.2"},
            {"is over quota", "5.5.2"},
            {"quota exceeded", "5.5.2"},
            {"syntax error", "5.5.4"},
            {"cannot transfer messages with partial final lines", "5.6.2"},
            {"blocked by the recipient", "5.7.1"},
            {"your envelope sender is in my badmailfrom list", "5.7.1"},
            {"that domain isn't in my list of allowed rcpthosts", "5.7.1"},
            {"", "5.0.0"},
        };
        std::vector<QmailPhrase> phrases;
        for (const auto &row : rows)
            phrases.push_back({row[0], Mime::Value(row[1])});
        return phrases;
    }();
    return table;
}

} // namespace

Mime::Value QmailDeliveryRecipient::action() const
{
    return failed();
}

// A text holding "no mailbox here by that name" gives "5.1.1" from the table; a code written in
// the text itself is not read.
Mime::Value QmailDeliveryRecipient::status() const
{
    std::string_view text(_text.data == nullptr ? "" : _text.data, _text.size);
    for (const QmailPhrase &row : qmailPhrases())
        if (text.find(row.phrase) != std::string_view::npos) return row.code;
    return qmailPhrases().back().code;
}

// Asks the report this recipient belongs to through a pointer, so the status must stay alive and
// in place while its recipients are used.
Mime::Value QmailDeliveryRecipient::remoteMta() const
{
    return _status->receivedFromMta();
}

QmailDeliveryStatus::QmailDeliveryStatus(const Mime::Object *bounce) : ExtractedBody(bounce)
{
    const char *begin = text();
    const char *end = begin + size();

    const std::string_view program = "qmail-send program at ";
    if (const char *found = find(begin, end, program); found != nullptr)
    {
        const char *host = found + program.size();
        const char *stop = host;
        while (stop < end && *stop != '\0' && std::isspace(static_cast<unsigned char>(*stop)) == 0)
            ++stop;
        // The host may end a sentence: "mail.example.org." is kept without its dot.
        while (stop > host && stop[-1] == '.')
            --stop;
        _reportingMta = between(host, stop);
    }

    // Starting at the first break skips the introduction. `breakLength` belongs to the break
    // `position` points at, because the loop adds it before reading a paragraph.
    const char *position = find(begin, end, "\r\n\r\n");
    size_t breakLength = 4;
    if (position == nullptr)
    {
        position = find(begin, end, "\n\n");
        breakLength = 2;
    }
    // With "Hi.\n\n<a@b>:\nno such user\n\n--- Below", the first round steps over the break, takes
    // the address "a@b" and the text "no such user" with its break, and leaves `position` on that
    // break. The next paragraph does not begin with "<" and ends the list.
    while (position != nullptr && position < end)
    {
        position += breakLength;
        // the paragraph runs to its break included
        const char *stop = find(position, end, "\r\n\r\n");
        breakLength = 4;
        if (stop == nullptr)
        {
            stop = find(position, end, "\n\n");
            breakLength = 2;
        }
        const char *paragraphEnd = stop == nullptr ? end : stop + breakLength;
        const char *start = skipSpace(position, paragraphEnd);
        if (start == paragraphEnd || *start != '<') break;
        const char *close = find(start + 1, paragraphEnd, ">:");
        if (close == nullptr) break;
        const char *failure = skipSpace(close + 2, paragraphEnd);
        _recipients.emplace_back(this, between(start + 1, close), between(failure, paragraphEnd));
        position = stop;
    }

    const std::string_view separator = "--- Below this line is a copy of the message.";
    // A missing marker does not throw in this class: the recipients may stay empty and the
    // returned message null, so a caller has to check for both.
    if (const char *copy = find(begin, end, separator); copy != nullptr)
    {
        const char *message = skipSpace(copy + separator.size(), end);
        try
        {
            _returned = std::make_unique<Mime::Object>(message, static_cast<size_t>(end - message));
        }
        catch (const std::exception &)
        {
            // a copy that does not parse is no returned message; the recipients stand
        }
    }
}

MSExchangeDeliveryStatus::MSExchangeDeliveryStatus(const Mime::Object &bounce)
{
    if (bounce.body.parts.empty()) throw std::runtime_error("no parts available");
    // The first part that is a message and parses is the only one searched; parts of other types,
    // or with an unreadable type, are passed by.
    for (const Mime::Object &part : bounce.body)
    {
        std::unique_ptr<Mime::Object> message;
        try
        {
            const Mime::Value &value = part.header.get("content-type");
            Mime::ContentType type(value.data, value.size, true);
            if (!type.type.equals("message/rfc822") && !type.type.equals("message/global")) continue;
            message = std::make_unique<Mime::Object>(part.body.data, part.body.size);
        }
        catch (const std::exception &)
        {
            continue;
        }
        for (const Mime::Object &inner : message->body)
        {
            try
            {
                const Mime::Value &value = inner.header.get("content-type");
                Mime::ContentType type(value.data, value.size, true);
                if (type.type.equals("message/delivery-status") || type.type.equals("message/global-delivery-status"))
                    _status = std::make_unique<NormalDeliveryStatus>(&inner);
                else if (type.type.equals("text/rfc822-headers") || type.type.equals("message/global-headers"))
                    _returned = std::make_unique<Mime::Object>(inner);
            }
            catch (const std::exception &)
            {
                // a part we cannot read is passed over
            }
            if (_status && _returned) break;
        }
        break;
    }
    // The status is required; the returned headers are not.
    if (!_status) throw std::runtime_error("report could not be extracted");
}

} // namespace Norvander::Mail
