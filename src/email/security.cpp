/*
 * Maps a word to a TLS level; null or an unlisted word, "opportunistic" included, keeps the
 * default Opportunistic.
 */
#include "email/security.h"

#include <strings.h>

namespace Email
{

Security::Security(const char *text)
{
    if (text == nullptr) return;
    if (strcasecmp(text, "optional") == 0)
        _level = Optional;
    else if (strcasecmp(text, "required") == 0)
        _level = Required;
    else if (strcasecmp(text, "verified") == 0)
        _level = Verified;
}

} // namespace Email
