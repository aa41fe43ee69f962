/*
 * Names the user of a request, by the session cookie first and by a bearer token after it. The
 * constructor that takes the header delegates to the cookie one, so a valid token overwrites the
 * name the cookie gave while the cookie's flag stays set. Each check that fails returns early and
 * leaves what was found before it. Tokens are looked up by their digest, whereas the cookie's
 * value goes to the sessions as it was decoded.
 */
#include "web/console/authenticated.h"

#include "httpd/cookies.h"
#include "httpd/header.h"
#include "local/tokens.h"
#include "openssl/openssl.h"
#include "web/console/sessions.h"

#include <cstring>

namespace Web
{

Authorization::Authorization(const char *header)
{
    const char *blank = strchr(header, ' ');
    if (blank == nullptr)
    {
        // Without a blank the value stays empty, so a bare "Bearer" names nobody.
        _scheme = header;
        return;
    }
    _scheme.assign(header, blank);
    _value = blank + 1;
}

Authenticated::Authenticated(const Sessions &sessions, const Norvander::Httpd::Cookies &cookies)
{
    // the whole decoded value: one cut short at a "%00" in it would be another session's id
    const auto found = cookies.map().find("session");
    if (found == cookies.map().end() || found->second.empty()) return;
    const auto session = sessions.get(found->second);
    if (!session) return;
    _user = session->username;
    _loggedin = true;
}

Authenticated::Authenticated(const Sessions &sessions, const Local::Tokens *tokens,
                             const Norvander::Httpd::Header &header)
    : Authenticated(sessions, Norvander::Httpd::Cookies(header))
{
    const char *authorization = header.get("authorization");
    if (authorization == nullptr || *authorization == '\0' || tokens == nullptr) return;
    const Authorization parsed(authorization);
    if (parsed.scheme() != "Bearer" || parsed.value().empty()) return;
    const auto &known = tokens->tokens();
    const auto found = known.find(digest(parsed.value()));
    if (found == known.end()) return;
    _user = found->second;
    _token = true;
}

std::string Authenticated::digest(const std::string &token)
{
    unsigned char hash[32];
    Norvander::OpenSSL::SHA256(reinterpret_cast<const unsigned char *>(token.data()), token.size(), hash);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof hash);
    for (unsigned char byte : hash)
    {
        // High half first: the byte 0x3A becomes "3a".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

} // namespace Web
