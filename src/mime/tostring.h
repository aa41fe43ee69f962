#pragma once
#include <string>

namespace Norvander::Mime
{

/// The destination of Encodable::str.
class ToString
{
public:
    virtual ~ToString() = default;

    std::string text;
};

} // namespace Norvander::Mime
