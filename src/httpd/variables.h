#pragma once
#include "httpd/decoded.h"

namespace Norvander::Httpd
{

/// Url-encoded "name=value" pairs separated by "&": query strings and form bodies.
class Variables : public Decoded
{
public:
    Variables() = default;
    Variables(const char *text, size_t size) { parse(text, size); }
    void parse(const char *text, size_t size);
};

} // namespace Norvander::Httpd
