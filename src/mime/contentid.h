#pragma once
#include "mime/headerfield.h"

#include <cstddef>
#include <string>
#include <utility>

namespace Norvander::Mime
{

/// An identifier in angle brackets, as Content-ID and Message-ID carry it.
class ContentID : public HeaderField
{
public:
    /// Keeps the text from the first "<" through the next ">"; throws std::runtime_error "Invalid content-id: ...".
    ContentID(const char *text, size_t size);
    /// The same seed always gives the same identifier.
    explicit ContentID(unsigned long seed);
    ContentID(const ContentID &) = default;
    ContentID &operator=(const ContentID &) = default;

    /// The bracketed part of a Content-ID value (the position of "<" and the size through ">"); throws as above.
    static std::pair<size_t, size_t> locate(const char *text, size_t size);

    const std::string &id() const { return _id; }
    /// "cid:" and the identifier without its brackets, for HTML references; filled on first use.
    const std::string &cid() const;

    bool operator==(const ContentID &other) const { return _id == other._id; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;

private:
    std::string _id;
    mutable std::string _cid;
};

} // namespace Norvander::Mime
