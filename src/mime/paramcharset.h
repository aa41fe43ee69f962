#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Mime
{

/// The charset'language' head of an RFC 2231 value and the percent-encoded text behind it.
class ParamCharset
{
public:
    /// Throws std::runtime_error "no charset found" or "no language found".
    ParamCharset(const char *data, size_t size);
    virtual ~ParamCharset() = default;

    std::string charset;
    const char *text;
    size_t size;
};

} // namespace Norvander::Mime
