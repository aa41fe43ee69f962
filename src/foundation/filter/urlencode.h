#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Percent-escapes bytes of a form or URL: letters, digits and "-._~" pass, a space becomes "+".
class UrlEncode : public Filter
{
public:
    explicit UrlEncode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    static constexpr const char *_hex = "0123456789abcdef";
};

} // namespace Norvander::Filter
