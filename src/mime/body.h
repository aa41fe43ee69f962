#pragma once
/*
 * Bodies: leaf data written through the `Translator` of its stored and its declared transfer encoding; multipart
 * bodies cut at the delimiter lines (`Part`, `Separator`, `Boundary`) into `Preamble`, child objects and
 * `Epilogue`, written back byte for byte while unchanged, with generated delimiters after appended parts and
 * `RandomBoundary` for new ones; nesting stops at `Body::maximumDepth` (64), deeper multiparts stay opaque leaf
 * data so hostile messages cannot exhaust a worker's stack, and so does a multipart that reuses an enclosing
 * boundary (the outer body took all its delimiter lines); addresses (`LocalPart`, `DomainPart`, `Address` with its
 * UTF-8 and IDNA/encoded-word forms through `dns`'s `Hostname`), `DisplayName`, `Mailbox`, `Mailboxes`, `Target`
 * groups and `Targets`, registered as the address field types of header lines; header editing (`Header::append`,
 * `prepend`, `set` from fields or text, typed parsing by field name, unstructured text folded or as encoded words).
 *
 * It links: as above, dns.
 */
#include "mime/bodyiterator.h"
#include "mime/contenttransferencoding.h"
#include "mime/encodable.h"
#include "mime/string.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace Norvander::Mime
{

class Census;
class Header;
class Object;
class Preamble;
class Epilogue;
class Separator;

/**
 * The body of an object: leaf data viewed in the transfer encoding it arrived
 * in, or, when the header names a multipart type, a preamble, the nested objects
 * and an epilogue cut out at the delimiter lines. It reads its object's header
 * at parse and at every output, writes leaf data in the encoding the header names
 * now, and writes an unchanged multipart body back byte for byte. Bodies nested
 * deeper than `maximumDepth` are kept as opaque leaf data, so that a hostile
 * message cannot exhaust the stack of the thread that parses or writes it.
 */
class Body : public String, public Encodable
{
public:
    /// Multipart levels below the message that are still cut into parts.
    static constexpr uint32_t maximumDepth = 64;

    /// `depth` is how deep this body's object is nested, `enclosing` the separator of the body around it (with its
    /// own outer ones; read during the constructor only); the exceptions of nested objects' parsers leave it. The
    /// census counts the parts and their fields (a nested body takes its enclosing one's).
    Body(const Header *header, const char *data, size_t size, uint32_t depth = 0, const Separator *enclosing = nullptr,
         Census *census = nullptr);
    Body(const Body &) = default;
    Body(Body &&) = default;
    Body &operator=(const Body &) = default;
    Body &operator=(Body &&) = default;

    const Preamble &preamble() const;
    const Epilogue &epilogue() const;
    /// The bytes are viewed, not copied: the caller keeps them alive. A null text removes it.
    Body &preamble(const char *data, size_t size);
    Body &preamble(const char *text);
    Body &epilogue(const char *data, size_t size);
    Body &epilogue(const char *text);

    Body &append(const Object &object);
    Body &append(Object &&object);
    Body &prepend(const Object &object);
    Body &prepend(Object &&object);
    Body &remove(const std::function<bool(const std::shared_ptr<Object> &)> &predicate);

    BodyIterator begin() const { return BodyIterator(parts.begin()); }
    BodyIterator end() const { return BodyIterator(parts.end()); }

    void clear();
    bool empty() const;
    /// Leaf data not stored as quoted-printable or base64 that holds a byte of 0x80 or above (7bit data that does
    /// was mislabelled); for multipart, any piece that does.
    bool eightbit() const;
    bool sevenbit() const { return !eightbit(); }
    bool encodable(const Capabilities &capabilities) const override;
    /// Leaf data written as 7bit or 8bit with a line longer than the peer's maximum.
    bool overlong(const Capabilities &capabilities) const;
    bool valid() const;
    /// The data with its transfer encoding undone.
    uint64_t decode(Filter::Result *result) const;
    /// Whether it is written as a multipart body: the header says so and the nesting limit did not make it opaque.
    bool multipart() const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    const Header *header;
    std::deque<std::shared_ptr<Object>> parts;
    ContentTransferEncoding encoding;
    /// A multipart body past the nesting limit, or one that cannot be cut into parts, kept as leaf data.
    bool opaque = false;
    /// A multipart body whose delimiter lines an enclosing body takes for its own (the same boundary, or the enclosing
    /// one followed by "--"): opaque and not valid.
    bool reused = false;
    /// 0 for the body of a message, 1 for the bodies of its parts and so on.
    uint32_t depth = 0;

private:
    void parse(const Separator *enclosing, Census *census);
    uint64_t encodeParts(const Capabilities &capabilities, Filter::Result *result, bool persistent) const;

    std::shared_ptr<Preamble> _preamble;
    std::shared_ptr<Epilogue> _epilogue;
};

} // namespace Norvander::Mime
