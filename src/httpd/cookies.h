#pragma once
#include "httpd/decoded.h"

namespace Norvander::Httpd
{

class Header;

/// The cookies of a request: "name=value" pairs separated by ";".
class Cookies : public Decoded
{
public:
    Cookies() = default;
    /// Every "cookie" line of the head.
    explicit Cookies(const Header &header);
    Cookies(const char *text, size_t size) { parse(text, size); }
    void parse(const char *text, size_t size);
};

} // namespace Norvander::Httpd
