#pragma once
#include "mime/contenttransferencoding.h"
#include "mime/encodable.h"
#include "mime/string.h"

#include <cstddef>
#include <deque>
#include <memory>

namespace Norvander::Mime
{

class Header;
class Object;

/**
 * The body of an object: leaf data viewed in the transfer encoding it arrived
 * in, or the nested objects of a multipart body. It reads its object's header
 * at parse and at every output, and writes its data in the encoding the header
 * names now. Multipart bodies are kept as leaf data for now: their text is
 * written back as it came.
 */
class Body : public String, public Encodable
{
public:
    Body(const Header *header, const char *data, size_t size);
    Body(const Body &) = default;
    Body &operator=(const Body &) = default;

    void clear();
    bool empty() const { return parts.empty() && size == 0; }
    /// Leaf data in 8bit or binary that holds a byte of 0x80 or above; for multipart, any part's header or body.
    bool eightbit() const;
    bool sevenbit() const { return !eightbit(); }
    bool encodable(const Capabilities &capabilities) const override;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    const Header *header;
    std::deque<std::shared_ptr<Object>> parts;
    ContentTransferEncoding encoding;
};

} // namespace Norvander::Mime
