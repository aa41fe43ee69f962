#include "mime/body.h"

#include "mime/capabilities.h"
#include "mime/census.h"
#include "mime/counter.h"
#include "mime/empty.h"
#include "mime/epilogue.h"
#include "mime/header.h"
#include "mime/object.h"
#include "mime/parseerror.h"
#include "mime/part.h"
#include "mime/preamble.h"
#include "mime/separator.h"
#include "mime/translator.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Norvander::Mime
{

namespace
{
bool highBytes(const char *data, size_t size)
{
    return std::any_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool highBytes(const std::shared_ptr<Preamble> &preamble, const std::shared_ptr<Epilogue> &epilogue)
{
    return (preamble && highBytes(preamble->data, preamble->size)) ||
           (epilogue && highBytes(epilogue->data, epilogue->size));
}

/// Whether a run of bytes between line breaks is longer than `limit`.
bool longLine(const char *data, size_t size, size_t limit)
{
    for (size_t i = 0, run = 0; i < size; ++i)
        if (data[i] == '\r' || data[i] == '\n')
            run = 0;
        else if (++run > limit)
            return true;
    return false;
}

/// Whether a line of exactly `line` is one of the delimiter lines of `delimiter`, as parts are cut: the delimiter,
/// "--" when it closes, then blanks only.
bool delimiterLine(const std::string &delimiter, std::string_view line)
{
    if (line.substr(0, delimiter.size()) != delimiter) return false;
    line.remove_prefix(delimiter.size());
    if (line.substr(0, 2) == "--") line.remove_prefix(2);
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

/// The generated delimiter line.
uint64_t delimiter(const Separator &separator, Filter::Result *result, bool closing)
{
    uint64_t total = result->append(separator.delimiter.data(), separator.delimiter.size(), false);
    return total + (closing ? result->append("--\r\n", 4, true) : result->append("\r\n", 2, true));
}

uint64_t delimiter(const Boundary &stored, const Separator &separator, Filter::Result *result, bool closing,
                   bool persistent)
{
    if (stored == separator) return stored.encode(result, closing, persistent);
    return delimiter(separator, result, closing);
}
} // namespace

Separator::Separator(const Header &header)
    : type(header.get("content-type").data, header.get("content-type").size, true),
      delimiter("--" + type.params.get("boundary"))
{
}

Body::Body(const Header *header, const char *data, size_t size, uint32_t depth, const Separator *enclosing,
           Census *census)
    : String(data, size), header(header), encoding(ContentTransferEncoding::extract(*header)), depth(depth)
{
    if (!header->multipart()) return;
    if (depth >= maximumDepth)
        opaque = true;
    else
        parse(enclosing, enclosing != nullptr ? enclosing->census : census);
}

void Body::parse(const Separator *enclosing, Census *census)
{
    Separator separator(*header);
    separator.outer = enclosing;
    separator.census = census;
    // "--" alone would match every delimiter line and its closing form as well: such a body stays as it stands
    if (separator.delimiter.size() <= 2)
    {
        opaque = true;
        return;
    }
    // The enclosing body ended its parts at every line of this boundary (the same one, or one that reads as the
    // enclosing body's closing line), so none is left in here: cut into parts, the text would gain delimiter lines on
    // every rewrite. Where only this body's closing line reads as one of the enclosing body's, the parts stay, but the
    // body can never be closed.
    bool unclosable = false;
    for (const Separator *outer = enclosing; outer != nullptr; outer = outer->outer)
    {
        if (delimiterLine(outer->delimiter, separator.delimiter))
        {
            opaque = reused = true;
            return;
        }
        unclosable = unclosable || delimiterLine(outer->delimiter, separator.delimiter + "--");
    }
    size_t position = 0;
    bool closed = false;
    try
    {
        Part first(separator, data, size);
        _preamble =
            std::make_shared<Preamble>(data, first.size, Boundary(data + first.size, first.consumed - first.size));
        position = first.consumed;
        closed = first.last;
        // A closing delimiter ends the parts: what follows it is the epilogue, even when it holds the delimiter again.
        while (!closed)
        {
            Part part(separator, data + position, size - position, depth + 1);
            if (census != nullptr) census->part();
            parts.push_back(std::make_shared<Object>(part));
            position += part.consumed;
            closed = part.last;
        }
    }
    catch (const ParseError &)
    {
        // No further delimiter: what is left is kept as raw text below.
    }
    if (position == size)
    {
        // A closing line written for this body would end a part of the enclosing one, one more on every rewrite: an
        // empty body stays as it is, one that ends after a delimiter line keeps that line non-closing.
        if (unclosable && !closed)
        {
            if (_preamble)
                _epilogue = std::make_shared<Epilogue>(data + position, 0, true);
            else
                opaque = true;
        }
        return;
    }
    if (_preamble)
        _epilogue = std::make_shared<Epilogue>(data + position, size - position, !closed);
    else
        _preamble = std::make_shared<Preamble>(data + position, size - position, Boundary(), true);
}

const Preamble &Body::preamble() const
{
    return _preamble ? *_preamble : empty_preamble();
}

const Epilogue &Body::epilogue() const
{
    return _epilogue ? *_epilogue : empty_epilogue();
}

Body &Body::preamble(const char *data, size_t size)
{
    _preamble = std::make_shared<Preamble>(data, size);
    return *this;
}

Body &Body::preamble(const char *text)
{
    if (text == nullptr)
        _preamble.reset();
    else
        preamble(text, strlen(text));
    return *this;
}

Body &Body::epilogue(const char *data, size_t size)
{
    _epilogue = std::make_shared<Epilogue>(data, size);
    return *this;
}

Body &Body::epilogue(const char *text)
{
    if (text == nullptr)
        _epilogue.reset();
    else
        epilogue(text, strlen(text));
    return *this;
}

Body &Body::append(const Object &object)
{
    parts.push_back(std::make_shared<Object>(object));
    return *this;
}

Body &Body::append(Object &&object)
{
    parts.push_back(std::make_shared<Object>(std::move(object)));
    return *this;
}

Body &Body::prepend(const Object &object)
{
    parts.push_front(std::make_shared<Object>(object));
    return *this;
}

Body &Body::prepend(Object &&object)
{
    parts.push_front(std::make_shared<Object>(std::move(object)));
    return *this;
}

Body &Body::remove(const std::function<bool(const std::shared_ptr<Object> &)> &predicate)
{
    parts.erase(std::remove_if(parts.begin(), parts.end(), predicate), parts.end());
    return *this;
}

void Body::clear()
{
    parts.clear();
    _preamble.reset();
    _epilogue.reset();
    data = nullptr;
    size = 0;
    encoding = ContentTransferEncoding::SevenBit;
    opaque = reused = false;
}

bool Body::empty() const
{
    return !_preamble && !_epilogue && parts.empty() && size == 0;
}

bool Body::multipart() const
{
    return !opaque && header->multipart();
}

bool Body::eightbit() const
{
    if (opaque) return highBytes(data, size);
    if (multipart())
        return highBytes(_preamble, _epilogue) ||
               std::any_of(parts.begin(), parts.end(),
                           [](const std::shared_ptr<Object> &part)
                           { return part->header.eightbit() || part->body.eightbit(); });
    // Data stored as 7bit that holds 8-bit bytes was mislabelled; it is as 8-bit as data that says so.
    if (encoding.value == ContentTransferEncoding::QuotedPrintable || encoding.value == ContentTransferEncoding::Base64)
        return false;
    return highBytes(data, size);
}

bool Body::overlong(const Capabilities &capabilities) const
{
    if (opaque || multipart()) return false;
    if (encoding.value == ContentTransferEncoding::QuotedPrintable || encoding.value == ContentTransferEncoding::Base64)
        return false;
    ContentTransferEncoding declared(*header);
    if (declared.value != ContentTransferEncoding::SevenBit && declared.value != ContentTransferEncoding::EightBit)
        return false;
    return longLine(data, size, capabilities.lengths.bytes);
}

bool Body::encodable(const Capabilities &capabilities) const
{
    // Nothing inside an opaque body can be re-encoded, so only 7-bit data may pass.
    if (opaque) return capabilities.eightbit || !highBytes(data, size);
    if (multipart())
        return (capabilities.eightbit || !highBytes(_preamble, _epilogue)) &&
               std::all_of(parts.begin(), parts.end(),
                           [&](const std::shared_ptr<Object> &part) { return part->encodable(capabilities); });
    // Lines longer than any peer takes need re-encoding, 8BITMIME or not.
    if (overlong(capabilities)) return false;
    if (capabilities.eightbit) return true;
    ContentTransferEncoding declared(*header);
    if (declared.value == ContentTransferEncoding::SevenBit && eightbit()) return false;
    return capabilities.compatible(declared);
}

bool Body::valid() const
{
    try
    {
        if (header->multipart() && depth < maximumDepth) return !reused && Separator(*header).delimiter.size() > 2;
        return opaque || (parts.empty() && !_preamble && !_epilogue);
    }
    catch (const std::exception &)
    {
        return false;
    }
}

uint64_t Body::decode(Filter::Result *result) const
{
    // Bytes stored raw are the content already; the translator between two equal encodings would end them in CR LF.
    if (encoding.value == ContentTransferEncoding::Binary) return size == 0 ? 0 : result->append(data, size, false);
    Translator translator(encoding, ContentTransferEncoding::Binary, result);
    translator.append(data, size, false);
    return translator.close();
}

uint64_t Body::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    if (multipart()) return encodeParts(capabilities, result, persistent);
    // An empty body adds no line: in a part the line end before the next delimiter is already part of the parsed
    // text, and a message's text ends with the empty line behind its header.
    if (size == 0) return 0;
    Translator translator(encoding, ContentTransferEncoding(*header), result);
    translator.append(data, size, persistent);
    return translator.close();
}

uint64_t Body::encodeParts(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    Counter counter(result);
    try
    {
        Separator separator(*header);
        // After the last piece comes the closing delimiter, unless the epilogue is a last part that never had one.
        bool close = !(_epilogue && _epilogue->unclosed);
        if (_preamble)
        {
            _preamble->encode(capabilities, &counter, persistent);
            if (!_preamble->unclosed || !parts.empty())
                delimiter(_preamble->boundary, separator, &counter, close && parts.empty(), persistent);
        }
        else
            delimiter(separator, &counter, close && parts.empty());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const Object &part = *parts[i];
            part.encode(capabilities, &counter, persistent);
            delimiter(part.boundary, separator, &counter, close && i + 1 == parts.size(), persistent);
        }
        if (_epilogue) _epilogue->encode(capabilities, &counter, persistent);
    }
    catch (const std::exception &)
    {
        // What was written so far stays written; the count tells how much.
    }
    return counter.total;
}

} // namespace Norvander::Mime
