#include "mime/object.h"

#include "mime/capabilities.h"
#include "mime/census.h"
#include "mime/emptyline.h"
#include "mime/fatalerror.h"
#include "mime/parseerror.h"
#include "mime/part.h"
#include "mime/separator.h"

#include <cstring>

namespace Norvander::Mime
{

Object::ExtHeader::ExtHeader(const char *text)
{
    parse(text, text == nullptr ? 0 : strlen(text), false);
}

Object::ExtHeader::ExtHeader(const char *text, size_t size, Census *census)
{
    parse(text, size, true, census);
}

void Object::ExtHeader::parse(const char *text, size_t size, bool keepSeparator, Census *census)
{
    if (size == 0 || text == nullptr) throw FatalError("Empty header");
    while (true)
    {
        const char *at = text + length;
        if (uint64_t blank = 0; EmptyLine::starts(at, size - length, blank))
        {
            length += blank;
            if (keepSeparator && blank == 2) separator = at;
            return;
        }
        // counted before it is built: the field that passes the maximum is never made
        if (census != nullptr) census->field();
        try
        {
            lines.emplace_back(at, size - length);
            length += lines.back().size;
        }
        catch (const ParseError &error)
        {
            length += error.position;
        }
    }
}

void Object::ExtBody::assign(const char *data, size_t size, const ContentTransferEncoding &encoding)
{
    clear();
    this->data = data;
    this->size = size;
    this->encoding = encoding;
}

Object::Object(const char *text, size_t size, Census *census)
    : header(text, size, census), body(&header, text + header.length, size - header.length, 0, nullptr, census)
{
}

namespace
{
/// A part with no text at all (two delimiter lines in a row) has an empty header rather than failing the message.
Object::ExtHeader partHeader(const Part &part)
{
    return part.size == 0 ? Object::ExtHeader() : Object::ExtHeader(part.data, part.size, part.enclosing->census);
}
} // namespace

Object::Object(const Part &part)
    : header(partHeader(part)),
      body(&header, part.data + header.length, part.size - header.length, part.depth, part.enclosing),
      boundary(part.data + part.size, part.consumed - part.size)
{
}

Object::Object(const Body &body) : body(body)
{
    this->body.header = &header;
}

Object::Object(Body &&body) : body(std::move(body))
{
    this->body.header = &header;
}

Object::Object(const Object &other) : Encodable(), header(other.header), body(other.body)
{
    body.header = &header;
}

Object::Object(Object &&other) noexcept : Encodable(), header(std::move(other.header)), body(std::move(other.body))
{
    body.header = &header;
}

uint64_t Object::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    // A part that was parsed from no text and is still empty is written as no text: it never had an empty line.
    if (!boundary.empty() && header.length == 0 && header.lines.empty() && body.empty()) return 0;
    uint64_t total = header.encode(capabilities, result, persistent);
    return total + body.encode(capabilities, result, persistent);
}

bool Object::encodable(const Capabilities &capabilities) const
{
    return body.encodable(capabilities);
}

bool Object::fix(const Capabilities &capabilities)
{
    if (encodable(capabilities)) return true;
    // Re-encoding the body would break the signature.
    if (header.contains("DKIM-Signature")) return false;
    repair(capabilities);
    // Repair re-declares leaves only: 8-bit text in a preamble, an epilogue or a body nested past the limit stays.
    return encodable(capabilities);
}

void Object::repair(const Capabilities &capabilities)
{
    if (header.multipart())
    {
        for (auto &part : body.parts)
            part->repair(capabilities);
        return;
    }
    switch (ContentTransferEncoding(header).value)
    {
    case ContentTransferEncoding::SevenBit:
        if (header.eightbit() || body.eightbit() || body.overlong(capabilities))
            header.set("Content-Transfer-Encoding", ContentTransferEncoding(ContentTransferEncoding::QuotedPrintable));
        break;
    case ContentTransferEncoding::EightBit:
        header.set("Content-Transfer-Encoding", ContentTransferEncoding(ContentTransferEncoding::QuotedPrintable));
        break;
    case ContentTransferEncoding::Binary:
        header.set("Content-Transfer-Encoding", ContentTransferEncoding(ContentTransferEncoding::Base64));
        break;
    default:
        break;
    }
}

void Object::clear()
{
    header.clear();
    header.length = 0;
    body.clear();
    boundary = Boundary();
}

} // namespace Norvander::Mime
