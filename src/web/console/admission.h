#pragma once
/*
 * What a request must be before any handler sees it.
 *
 * Whole texts: the handlers, the login engines and the database read the decoded fields as C strings, so a field that
 * holds a NUL byte ("%00" in a form or query, "\u0000" in JSON) would reach them cut short, as another value than the
 * one sent: "password=<right>%00anything" would be the right password. Such a request is refused.
 *
 * Own origin: a browser names in "origin" the page that made the request. A page of any other origin (another port
 * of the same host is the same site, so SameSite lets the cookie go along) must not change anything with the user's
 * session cookie. The console's own origin is the one the request was sent to: "https" over TLS and "http"
 * otherwise, then the "host" header (host and port) the browser addressed; ports are compared with the scheme's
 * default filled in, scheme and host without regard to case.
 */
#include <cstddef>

namespace Norvander::Httpd
{
class Decoded;
class Header;
} // namespace Norvander::Httpd

namespace Web
{

/// Whether no name and no value holds a NUL byte.
bool whole(const Norvander::Httpd::Decoded &pairs);
/// Whether the query string's decoded variables hold no NUL byte.
bool whole(const Norvander::Httpd::Header &header);
/// Whether a JSON text (one that parses) holds no NUL byte, raw or as the escape \u0000, in a string or a name.
bool whole(const char *json, size_t size);

/// Whether `origin` (an "origin" header's value) is the origin of a request sent to `host` (its "host" header; null
/// when absent), over TLS when `secure`.
bool same(const char *origin, const char *host, bool secure);

/**
 * Whether a request that carries the session cookie comes from a page of another origin: it has an "origin" header
 * that is not the request's own (see `same`). A request without the cookie, or without "origin" (scripts, older
 * clients), is not.
 */
bool foreign(const Norvander::Httpd::Header &header, bool secure);

} // namespace Web
