/*
 * Reads everything from the head once, at construction.
 */
#include "httpd/features.h"

#include "httpd/header.h"

namespace Norvander::Httpd
{

Features::Features(const Header &header)
    : _method(header.method().method), _major(header.version().major), _minor(header.version().minor),
      _ifModifiedSince(header.ifModifiedSince()), _etags(header, "if-none-match")
{
    // Versions 1.1 and 2.0 set the bit, 1.0 and 0.9 do not.
    if (_major > 1 || (_major == 1 && _minor != 0)) _flags |= http11;
    if (header.keepalive()) _flags |= keepalive;
}

} // namespace Norvander::Httpd
