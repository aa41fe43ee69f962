/*
 * Turns the tag list of a signature field into an object and back into text. Plain values sit in
 * _tags, the h= and z= lists have members of their own, and _order holds the names in the order
 * they are written. A name in _order other than h and z must also be in _tags, since the writer
 * looks it up with at(), which throws on a missing one. The same strict parser validates fields,
 * re-encodes them and finds a signature's own line in a header.
 */
#include "mime/dkimsignature.h"

#include "foundation/filter/replace.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/dkimcopiedheaderfield.h"
#include "mime/dkimsignaturetype.h"
#include "mime/dkimtagvalue.h"
#include "mime/header.h"
#include "mime/mess.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{

/// The position of the ";" that ends a tag that failed to parse; comments and quoted strings are passed whole.
size_t rest(const char *data, size_t size, size_t position)
{
    return position + Mess(data + position, size - position, ";").size;
}

/// A tag error: thrown on only when the whole text was taken for the tag, or the text is strict.
struct TagError
{
    size_t position;
};
} // namespace

DkimSignature::DkimSignature(const char *data, size_t size, bool strict, bool arc)
{
    size_t p = 0;
    bool finished = false;
    while (p < size)
    {
        p = dkimSkip(data, size, p);
        std::string name;
        p += DkimTagName(name, data + p, size - p).size;
        if (_tags.count(name) != 0)
        {
            _tags.clear();
            throw std::runtime_error("duplicate names");
        }
        p = dkimSkip(data, size, p);
        if (p >= size || data[p] != '=')
        {
            // Text that ends before "=" is an error in both modes while _tags is empty. After an
            // earlier tag, as in "v=1; a", the leftover name passes both checks here and is
            // dropped.
            if (_tags.empty() && p >= size) throw std::runtime_error("missing =");
            if (strict && p < size) throw std::runtime_error("dkim header is invalid");
            p = rest(data, size, p);
            goto separator;
        }
        p = dkimSkip(data, size, p + 1);
        {
            size_t value = p;
            try
            {
                if (name == "h")
                {
                    DkimHeaderFields fields(data + p, size - p);
                    p += fields.size;
                    _headers = std::move(fields);
                }
                else if (name == "z")
                    p += DkimCopiedHeaderFields(_copied, data + p, size - p).size;
                else
                {
                    std::string text;
                    p += DkimTagValue(name, text, data + p, size - p, strict).size;
                    _tags[name] = std::move(text);
                }
                // Reached only when the value parsed, so a tag that is passed over is not written
                // back either.
                _order.push_back(name);
            }
            catch (const std::exception &)
            {
                if (_tags.empty() && value >= size) throw;
                // With text left, strict parsing replaces whatever the lexer threw by one fixed
                // message. Otherwise the tag is dropped and reading goes on at its ";".
                if (strict && value < size) throw std::runtime_error("dkim header is invalid");
                p = rest(data, size, value);
            }
        }
    separator:
        p = dkimSkip(data, size, p);
        if (p >= size) break;
        if (data[p] != ';')
        {
            if (strict) throw std::runtime_error("missing ;");
            // Lenient reading stops at the stray text and keeps the tags so far; the return below
            // then leaves _auid empty.
            finished = true;
            break;
        }
        ++p;
    }
    if (finished) return;
    auto found = _tags.find("i");
    // Without i= the identity is the bare domain: d=example.org gives "@example.org". In ARC, i=
    // is an instance number and so is not taken as an identity.
    if (!arc && found != _tags.end())
        _auid = found->second;
    else
        _auid = "@" + get("d");
    // complete() is virtual, but inside a constructor this class's version runs, even when a
    // derived object is being built.
    if (strict && !arc && !complete()) throw std::runtime_error("header is incomplete");
}

const std::string &DkimSignature::get(const char *name) const
{
    // A missing tag gives this shared empty string, so the accessors can return references without
    // a check. The parser keeps h and z outside _tags, so they are not found here.
    static const std::string empty;
    auto found = _tags.find(name);
    return found == _tags.end() ? empty : found->second;
}

void DkimSignature::set(const char *name, std::string value)
{
    _tags[name] = std::move(value);
    // A known name keeps its place, so a changed value does not reorder the field.
    for (const std::string &known : _order)
        if (known == name) return;
    _order.emplace_back(name);
}

void DkimSignature::headers(const char *data, size_t size, bool oversign)
{
    // Parsed first: a list without a name throws before the signature has changed.
    DkimHeaderFields fields(data, size);
    if (oversign)
    {
        // The copy goes after the last use of a name, not after each run: a verifier hands out the lines of a name
        // (without regard to case) bottom-up, and a copy before a later use would take that use's line. Only a copy
        // among spellings of the one name, with no other name between them, hashes the same lines in the same order.
        auto usedAgain = [&](std::vector<std::string>::const_iterator it)
        {
            bool separated = false;
            for (auto next = it + 1; next != fields.names.end(); ++next)
            {
                if (strcasecmp(next->c_str(), it->c_str()) != 0)
                    separated = true;
                else if (separated || *next == *it)
                    return true;
            }
            return false;
        };
        // "from:to:from" becomes "from:to:to:from:from": the first from is used again after to and
        // gets no copy, the other two do. Once the uses cover the lines present, the extra entry
        // matches none, so a field of that name added later breaks the signature.
        std::vector<std::string> names;
        for (auto it = fields.names.cbegin(); it != fields.names.cend(); ++it)
        {
            names.push_back(*it);
            if (!usedAgain(it)) names.push_back(*it);
        }
        fields.names = std::move(names);
    }
    _headers = std::move(fields);
    for (const std::string &known : _order)
        if (known == "h") return;
    _order.emplace_back("h");
}

void DkimSignature::report(bool value)
{
    if (value) return set("r", "y");
    _tags.erase("r");
    // Both must go: a name left in _order without its tag would make write() throw.
    std::erase(_order, std::string("r"));
}

bool DkimSignature::complete() const
{
    for (const char *name : {"v", "a", "b", "bh", "d", "s"})
        if (_tags.count(name) == 0) return false;
    // h is tested through the list because the parser stores it there and not in _tags.
    return !_headers.names.empty();
}

Key DkimSignature::key() const
{
    return Key("DKIM-Signature");
}

template <class Target> uint64_t DkimSignature::write(Target *result, bool persistent) const
{
    uint64_t total = 0;
    for (const std::string &name : _order)
    {
        if (name != _order.front()) total += result->append("; ", 2, true);
        total += result->append(name.data(), name.size(), persistent);
        total += result->append("=", 1, true);
        if (name == "h")
            total += _headers.encode(Capabilities::standard(), result, persistent);
        else if (name == "z" || name == "q")
        {
            // In z= a bare "|" separates entries, so one inside an entry is written as =7C:
            // "Subject:a|b c" becomes "Subject:a=7Cb=20c". In q= only the blanks are replaced.
            Filter::Replace spaces(result, " ", "=20");
            if (name == "q") total += spaces.append(_tags.at(name).data(), _tags.at(name).size(), persistent);
            for (size_t i = 0; name == "z" && i < _copied.size(); ++i)
            {
                if (i > 0) total += spaces.append("|", 1, true);
                const std::string &entry = _copied[i];
                size_t begin = 0;
                for (size_t bar = entry.find('|'); bar != std::string::npos; bar = entry.find('|', begin))
                {
                    total += spaces.append(entry.data() + begin, bar - begin, persistent);
                    total += spaces.append("=7C", 3, false);
                    begin = bar + 1;
                }
                total += spaces.append(entry.data() + begin, entry.size() - begin, persistent);
            }
        }
        else
        {
            const std::string &value = _tags.at(name);
            total += result->append(value.data(), value.size(), persistent);
        }
    }
    return total;
}

uint64_t DkimSignature::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return write(result, persistent);
}

uint64_t DkimSignature::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = write(static_cast<Filter::Result *>(&wrap), persistent);
    // wrap is local, so what it may still hold back must reach result before it goes out of scope.
    wrap.flush();
    return total;
}

uint64_t DkimSignature::encode(const Capabilities &, Filter::WordWrap *result, bool persistent) const
{
    return write(static_cast<Filter::Result *>(result), persistent);
}

const Value &DkimSignature::original(const Header &header) const
{
    return search(header, false);
}

const Value &DkimSignature::search(const Header &header, bool arc) const
{
    static const Value empty;
    Key name = key();
    for (const Line &line : header.lines)
    {
        if (!(static_cast<const IString &>(line.key) == name)) continue;
        try
        {
            DkimSignature other(line.value.data, line.value.size, true, arc);
            // Compares the plain values, b= among them; the h= and z= lists take no part. The
            // returned reference points into header and lasts only as long as that line.
            if (other._tags == _tags) return line.value;
        }
        catch (const std::exception &)
        {
            // a line that does not parse is not ours
        }
    }
    return empty;
}

std::shared_ptr<const FieldType> DkimSignatureType::instance()
{
    // Built once, on the first call, even with several threads; later calls share it.
    static const auto type = std::make_shared<const DkimSignatureType>();
    return type;
}

uint64_t DkimSignatureType::encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data,
                                   size_t size, bool) const
{
    // the parsed values are copies that end with this call
    return DkimSignature(data, size, true, false).encode(capabilities, result, false);
}

void DkimSignatureType::validate(const char *data, size_t size) const
{
    // The object is dropped at once: the result is whether the strict parse, which here also
    // demands completeness, throws.
    DkimSignature(data, size, true, false);
}

} // namespace Norvander::Mime
