/*
 * Parses a field value into entries, turns check statuses into further entries, and writes the
 * whole back as text. The parser moves one cursor through the value: each token gets the remaining
 * bytes and reports how many it took. An `add` that takes a status appends one entry to `items`,
 * and the overloads that take signatures build the status first. The encoders share `write`, so
 * only the sink differs between them.
 */
#include "mime/authenticationresults.h"

#include "dns/spfstatus.h"
#include "foundation/filter/wordwrap.h"
#include "mime/arcstatus.h"
#include "mime/authenticationnoresult.h"
#include "mime/authenticationtext.h"
#include "mime/authenticationvalue.h"
#include "mime/capabilities.h"
#include "mime/digit.h"
#include "mime/dkimsignature.h"
#include "mime/dkimsignatures.h"
#include "mime/dmarcstatus.h"
#include "mime/mess.h"
#include "mime/signaturestatus.h"
#include "mime/whitespace.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

AuthenticationResults::AuthenticationResults(const char *data, size_t size, bool strict)
{
    size_t position = 0;
    auto skip = [&] { position += Whitespace(data + position, size - position, true).size; };
    skip();
    position += AuthenticationValue(authservid, data + position, size - position).size;
    skip();
    Digit digits(data + position, size - position);
    if (digits.size > 0)
    {
        // In "example.org 2; spf=pass" the digits are "2"; without digits `version` keeps its
        // default of 1.
        version = digits.value;
        position += digits.size;
        skip();
    }
    if (AuthenticationNoResult(data + position, size - position).found) return;
    while (position < size)
    {
        try
        {
            // white space and comments after the last entry end the value, they start no entry
            if (position + Whitespace(data + position, size - position, true).size >= size) break;
            // A throw here leaves `position` at the start of the entry, since it moves only after
            // a successful parse; the handler skips on from there.
            AuthenticationResult item(data + position, size - position, strict);
            position += item.size;
            items.push_back(std::move(item));
        }
        catch (const std::runtime_error &)
        {
            if (strict) throw std::runtime_error("error in authentication result");
            // the next entry starts at the next semicolon outside comments and quoted strings
            if (data[position] == ';') ++position;
            // Stepping over the entry's own semicolon first is what makes the loop advance: the
            // search would otherwise stop at that same byte again.
            position += Mess(data + position, size - position, ";").size;
        }
    }
    // A tolerant parse that skipped every entry ends without an error and leaves `items` as empty
    // as "; none" does.
    if (strict && items.empty())
        throw std::runtime_error("no information about results was found, and '; none' was not included");
}

AuthenticationResults &AuthenticationResults::add(const ArcStatus &status)
{
    // The reference points into `items` and holds only until the next entry is appended.
    AuthenticationResult &item = items.emplace_back("arc", status.status);
    if (status.status == cvfail && !status.reason.empty()) item.reason = status.reason;
    return *this;
}

AuthenticationResults &AuthenticationResults::add(const Dns::SpfStatus &status)
{
    AuthenticationResult &item = items.emplace_back("spf", status.result());
    item.reason = status.reason();
    // An empty sender has no at sign either, so it is reported through smtp.helo.
    if (status.sender().find('@') != std::string::npos)
        item.properties.emplace_back("smtp", "mailfrom", status.sender());
    else
        item.properties.emplace_back("smtp", "helo", status.helo());
    return *this;
}

AuthenticationResults &AuthenticationResults::add(const DkimStatus &status)
{
    AuthenticationResult &item = items.emplace_back("dkim", status.status);
    if (status.status != Status::pass && status.reason != nullptr) item.reason = status.reason;
    // Without a signature the entry stands with its result and reason alone, no properties.
    if (status.signature == nullptr) return *this;
    item.properties.emplace_back("header", "i", status.signature->auid());
    // header.b tells apart the signatures of one message, so it is the start of the signature itself (RFC 6008)
    // the b= value keeps the folds it was received with, which are not part of the signature
    std::string b;
    // For "abCd", a fold, then "EfGhIj" the result is "abCdEfGh": the white space is neither
    // copied nor counted towards the eight.
    for (char c : status.signature->signature())
        if (!isspace(static_cast<unsigned char>(c)) && b.size() < signaturePrefix) b.push_back(c);
    item.properties.emplace_back("header", "b", b);
    return *this;
}

AuthenticationResults &AuthenticationResults::add(const DmarcStatus &status)
{
    AuthenticationResult &item = items.emplace_back("dmarc", status.result());
    if (status.result() != Status::pass && status.reason() != nullptr) item.reason = status.reason();
    const char *from = status.hostname().ascii();
    // A null pointer must not reach a std::string, so a missing host name becomes an empty value.
    item.properties.emplace_back("header", "from", from == nullptr ? "" : from);
    return *this;
}

AuthenticationResults &AuthenticationResults::add(Dns::Context &context, const Object &object,
                                                  const DkimSignature &signature)
{
    return add(DkimStatus(context, object, signature));
}

AuthenticationResults &AuthenticationResults::add(Dns::Context &context, const Object &object,
                                                  const DkimSignatures &signatures)
{
    for (const auto &signature : signatures.signatures)
        add(context, object, *signature);
    return *this;
}

uint64_t AuthenticationResults::write(Filter::Result *result, bool persistent) const
{
    uint64_t total = AuthenticationText(authservid).write(result, persistent);
    // The number is left out when it is 1, the value the parser assumes without digits, so the
    // version survives a rewrite.
    if (version != 1)
    {
        total += result->append(" ", 1, true);
        total += result->append(std::to_string(version));
    }
    if (items.empty()) return total + result->append("; none", 6, true);
    for (const AuthenticationResult &item : items)
        total += item.encode(Capabilities::standard(), result, persistent);
    return total;
}

uint64_t AuthenticationResults::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return write(result, persistent);
}

uint64_t AuthenticationResults::encode(const Capabilities &capabilities, Filter::LineLength *result,
                                       bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = encode(capabilities, &wrap, persistent);
    // `wrap` ends with this call, so what it still holds must go to `result` first.
    wrap.flush();
    return total;
}

uint64_t AuthenticationResults::encode(const Capabilities &, Filter::WordWrap *result, bool persistent) const
{
    return write(result, persistent);
}

} // namespace Norvander::Mime
