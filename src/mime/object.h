#pragma once
/*
 * The MIME message model, one thread per object: `Object` parsed from text it views without copying (header block,
 * then leaf data or a multipart body) and written for a peer's `Capabilities` (`standard()`, `utf8()`),
 * `fix`/`repair` of transfer encodings; `Header` lookups, iterators, removal, ordering and serialisation; `Line`
 * with typed re-encoding of Content-ID, -Type, -Disposition and -Transfer-Encoding, encoded words for Subject and
 * X- fields, word wrapping otherwise; `FieldTypes`, where the address, DKIM, ARC and Authentication-Results types
 * of later libraries register their parsers and writers; the lexical tokens and `Formatting`; `Params` with RFC
 * 2231 sections and charsets (iconv); `ContentType`, `ContentTransferEncoding`, `ContentDisposition`, `ContentID`,
 * `RandomID`, `DateTime`; the `Translator` chains between transfer encodings.
 *
 * It links: foundation_filter, foundation_toolbox, dns.
 */
#include "mime/body.h"
#include "mime/boundary.h"
#include "mime/encodable.h"
#include "mime/header.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/**
 * One MIME entity: a header and a body, parsed from text it views without
 * copying, edited, and written for a peer's capabilities. The text must stay
 * alive and unchanged while the object or a copy of it exists.
 */
class Part;
class Census;

class Object : public Encodable
{
public:
    class ExtHeader : public Header
    {
    public:
        ExtHeader() = default;
        /// Parses the header block, counting every field in the census when there is one (which may stop the
        /// parse); throws FatalError "Empty header" for an empty text.
        ExtHeader(const char *text, size_t size, Census *census = nullptr);
        /// The same with the NUL as the end; does not remember the separator.
        explicit ExtHeader(const char *text);

        /// Bytes of parsed text the header block took, its empty line included.
        uint64_t length = 0;

    private:
        void parse(const char *text, size_t size, bool keepSeparator, Census *census = nullptr);
    };

    class ExtBody : public Body
    {
    public:
        using Body::Body;
        ExtBody(const Body &other) : Body(other) {}
        ExtBody(Body &&other) : Body(std::move(other)) {}

        /// Leaf data over the given bytes (not copied) stored in the given encoding.
        void assign(const char *data, size_t size, const ContentTransferEncoding &encoding);
    };

    /// Throws FatalError "Empty header" for an empty text; malformed header lines are dropped, never fatal. With a
    /// census, every field and part of the tree is counted in it: its Census::Exceeded stops the parse.
    Object(const char *text, size_t size, Census *census = nullptr);
    /// One part of a multipart body; the delimiter line that ended it becomes `boundary`.
    explicit Object(const Part &part);
    /// An empty header and the body, which then reads this object's header.
    explicit Object(const Body &body);
    explicit Object(Body &&body);
    Object(const Object &other);
    Object(Object &&other) noexcept;
    Object &operator=(const Object &) = delete;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    /// Makes the object sendable to the peer; false (and nothing changed) for a DKIM-signed object it cannot take, and
    /// false when re-declaring the leaves was not enough.
    bool fix(const Capabilities &capabilities);
    /// Re-declares the transfer encodings of the leaves for the peer.
    void repair(const Capabilities &capabilities);
    void clear();

    ExtHeader header;
    ExtBody body;
    Boundary boundary;
};

} // namespace Norvander::Mime
