#pragma once
#include "mime/contenttype.h"

#include <string>

namespace Norvander::Mime
{

class Census;
class Header;

/// The Content-Type of a multipart object and its delimiter text: two hyphens and the boundary parameter.
class Separator
{
public:
    /// Throws std::runtime_error when the header has no multipart Content-Type with a boundary.
    explicit Separator(const Header &header);
    virtual ~Separator() = default;

    ContentType type;
    std::string delimiter;
    /// The separator of the enclosing body, while the parts of this one are parsed; null for a message's body.
    const Separator *outer = nullptr;
    /// What counts the parts of the whole parse, when one does; null otherwise.
    Census *census = nullptr;
};

} // namespace Norvander::Mime
