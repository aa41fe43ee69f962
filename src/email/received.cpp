/*
 * Builds the JSON record of an incoming message around a text that is parsed in place. The
 * constructor writes the first members; extract, forget and add then change the parsed header and
 * mark "mime" as out of date. The json method brings that member up to date on demand, from the
 * received bytes while the header is untouched and by encoding the parsed message otherwise. The
 * envelope, recipients and report methods only read, and treat unreadable headers as absent
 * instead of failing.
 */
#include "email/received.h"

#include "email/extracted.h"
#include "email/kspropertymap.h"
#include "foundation/filter/string.h"
#include "mail/report.h"
#include "mime/capabilities.h"
#include "mime/mailbox.h"
#include "mime/targets.h"

#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace Email
{

namespace
{
const std::string &hostname()
{
    // Asked once per process; a failure is kept too, as an empty name.
    static const std::string name = []
    {
        char buffer[256] = {};
        // One byte is held back so that the zeroed buffer still ends a name that was cut to fit.
        if (gethostname(buffer, sizeof(buffer) - 1) != 0) return std::string();
        return std::string(buffer);
    }();
    return name;
}

bool property(const Norvander::Mime::Line &line)
{
    // The size is tested first because the key is a pointer with a length, not a terminated
    // string.
    return line.key.size >= 5 && strncasecmp(line.key.data, "x-ks-", 5) == 0;
}

/// The service identifier that opens an Authentication-Results value: comments and blanks skipped, quotes removed.
std::string authservid(const char *data, size_t size)
{
    size_t at = 0;
    // Nested comments are counted by depth, and a backslash inside one skips the next character,
    // so "\)" closes nothing. For " (a (b) c) mx.example; spf=pass" the loop stops at the "m", and
    // the name becomes "mx.example". A backslash at the very end can push the index past the size,
    // so later tests use "<".
    for (int depth = 0; at < size; ++at)
    {
        const char c = data[at];
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == '\\' && depth > 0)
            ++at;
        else if (depth == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
    }
    std::string name;
    if (at < size && data[at] == '"')
    {
        for (++at; at < size && data[at] != '"'; ++at)
        {
            // The escaped character is taken literally, so an escaped quote does not end the name;
            // a missing closing quote ends it at the end of the data.
            if (data[at] == '\\' && at + 1 < size) ++at;
            name.push_back(data[at]);
        }
        return name;
    }
    for (; at < size; ++at)
    {
        const char c = data[at];
        if (c == ';' || c == '(' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        name.push_back(c);
    }
    return name;
}

Norvander::JSON::Value first(const Norvander::Mime::Header &header, const char *name)
{
    return Extracted(header.get(name)).value();
}
} // namespace

// The signatures are built from the parsed message, so the member order in the class matters: the
// message must be declared before them.
Received::Received(double time, const char *data, size_t size, Norvander::Mime::Census *census)
    : _data(data), _size(size), _record(fjson_type_object), _message(data, size, census), _signatures(_message)
{
    _record.set("hostname", Norvander::JSON::Value(hostname()));
    _record.set("received", Norvander::JSON::Value(stamp(time)));
}

std::string Received::stamp(double time)
{
    // Rounds down before the cast, which would cut towards zero: -0.5 becomes -1 and gives
    // "1969-12-31 23:59:59", not midnight of the next day.
    time_t seconds = static_cast<time_t>(std::floor(time));
    struct tm parts = {};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    size_t size = strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(buffer, size);
}

bool Received::extract(bool trusted)
{
    static const KsPropertyMap map;

    // the generic rule must not overwrite what the record already holds ("hostname", "received", the caller's)
    KsPropertyMap::Names kept;
    _record.members([&kept](const char *name, const Norvander::JSON::Value &) { kept.insert(name); });

    if (trusted)
    {
        // The properties must be read before the lines are removed below; the first five
        // characters, "x-ks-", are cut from the name.
        for (const Norvander::Mime::Line &line : _message.header.lines)
        {
            if (!property(line)) continue;
            map.process(std::string(line.key.data + 5, line.key.size - 5), line.value.string(), _record, kept);
        }
    }
    size_t before = _message.header.lines.size();
    _message.header.remove(property);
    size_t removed = before - _message.header.lines.size();

    // Written after the removal, so the "x-ks-" lines do not show up among the extracted headers,
    // and written even when no line was removed.
    _record.set("extracted", Extracted(*this).value());
    if (removed == 0) return false;
    _changed = true;
    _current = false;
    return true;
}

size_t Received::forget(const char *ascii, const char *utf8)
{
    auto ours = [&](const Norvander::Mime::Line &line)
    {
        // The exact length keeps longer names that merely start with these 22 characters.
        if (line.key.size != 22 || strncasecmp(line.key.data, "authentication-results", 22) != 0) return false;
        const std::string name = authservid(line.value.data, line.value.size);
        // A field without an identifier is nobody's, so it stays even if a caller passes an empty
        // name.
        if (name.empty()) return false;
        return (ascii != nullptr && strcasecmp(name.c_str(), ascii) == 0) ||
               (utf8 != nullptr && strcasecmp(name.c_str(), utf8) == 0);
    };
    const size_t before = _message.header.lines.size();
    _message.header.remove(ours);
    const size_t removed = before - _message.header.lines.size();
    if (removed == 0) return 0;
    _changed = true;
    _current = false;
    return removed;
}

void Received::add(const Norvander::Mime::AuthenticationResults &results)
{
    _message.header.prepend(results);
    _changed = true;
    // Tells json to put the trace below the first field instead of at the very top.
    _headed = true;
    _current = false;
}

void Received::traced(size_t size)
{
    // The bytes must lie directly before the message in the same buffer, because json reads them
    // from there by stepping back from its start.
    _trace = size;
    _current = false;
}

const Norvander::JSON::Value &Received::json() const
{
    // The flag covers "mime" alone: other members set through record() are already in the value
    // returned here.
    if (_current) return _record;
    if (_changed)
    {
        std::string text;
        // room that is never written costs no memory, while growing by copies would hold the text twice over
        text.reserve(_trace + _size + _size / 4 + 4096);
        Norvander::Filter::String sink(&text);
        _message.encode(Norvander::Mime::Capabilities::utf8(), &sink, false);
        if (_trace > 0)
        {
            // our Authentication-Results field judges what came in, so it stays above our trace of its coming
            size_t at = 0;
            if (_headed)
            {
                // Finds the end of the first field, whose folded lines start with a blank or a
                // tab. In "A: x\r\n y\r\nB: z" the line feed at 5 is followed by a blank, the one
                // at 9 by "B", so the trace goes in at 10. Without such an end it goes after the
                // whole text.
                at = text.find('\n');
                while (at != std::string::npos && at + 1 < text.size() && (text[at + 1] == ' ' || text[at + 1] == '\t'))
                    at = text.find('\n', at + 1);
                at = at == std::string::npos ? text.size() : at + 1;
            }
            text.insert(at, _data - _trace, _trace);
        }
        _record.set("mime", Norvander::JSON::Value(text));
    }
    else
        _record.set("mime", Norvander::JSON::Value(_data - _trace, _trace + _size));
    // Set last, so that a throw while encoding leaves the member marked as out of date and the
    // next call tries again.
    _current = true;
    return _record;
}

Norvander::JSON::Value Received::envelope() const
{
    Norvander::JSON::Value envelope = _record["envelope"];
    // Any string is the answer, even an empty one; other types fall through to the headers.
    if (envelope.type() == fjson_type_string) return envelope;
    for (const char *name : {"return-path", "from", "sender"})
    {
        if (!_message.header.contains(name)) continue;
        const Norvander::Mime::Value &value = _message.header.get(name);
        try
        {
            Norvander::Mime::Mailbox mailbox(value.data, value.size, true);
            return Norvander::JSON::Value(mailbox.address.utf8);
        }
        catch (const std::exception &)
        {
            // an unreadable Return-Path (or From) does not hide the next header
        }
    }
    return {};
}

size_t Received::recipients(const std::function<void(const Norvander::JSON::Value &)> &callback) const
{
    size_t count = 0;
    for (const char *name : {"to", "cc", "bcc"})
    {
        for (const Norvander::Mime::Value &value : _message.header.all(name))
        {
            // Declared outside the first try so that a line that fails to parse and a callback
            // that throws are handled apart.
            std::unique_ptr<Norvander::Mime::Targets> targets;
            try
            {
                targets = std::make_unique<Norvander::Mime::Targets>(value.data, value.size, true);
            }
            catch (const std::runtime_error &)
            {
                // one unreadable line does not hide the addresses of the others
                continue;
            }
            try
            {
                for (const auto &target : targets->items)
                    for (const auto &mailbox : target->members)
                    {
                        callback(Norvander::JSON::Value(mailbox->address.utf8));
                        // Counted after the call returns: if the callback throws on the second of
                        // three addresses, the line adds 1 and the third is not visited.
                        ++count;
                    }
            }
            catch (const std::exception &)
            {
                // a caller that fails on one address gives up the rest of that line only
            }
        }
    }
    return count;
}

bool Received::report() const
{
    try
    {
        // the report reader gives a message without Message-ID one: it works on a copy, so the record never
        // carries an identifier the sender did not write
        Norvander::Mime::Object copy(_message);
        Norvander::Mail::Report report(&copy);
        return report.process(&copy);
    }
    catch (...)
    {
        // A failure of any kind, even while copying, counts as no report.
        return false;
    }
}

// Reads the header as it stands at the call, which is why extract removes its lines first.
Extracted::Extracted(const Received &received) : _value(fjson_type_object)
{
    const Norvander::Mime::Header &header = received.message().header;
    _value.set("subject", first(header, "subject"));
    _value.set("to", first(header, "to"));
    _value.set("from", first(header, "from"));
    _value.set("headers", Extracted(header).value());
}

} // namespace Email
