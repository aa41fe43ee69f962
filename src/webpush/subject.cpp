/*
 * Validates the subject by running it through the address or URL parser, and keeps the text as it
 * was given.
 */
#include "webpush/subject.h"

#include "browse/url.h"
#include "mime/address.h"

#include <strings.h>

#include <stdexcept>

namespace Norvander::WebPush
{

Subject::Subject(const std::string &text) : _text(text)
{
    if (_text.empty()) return;
    constexpr size_t mailto = 7;
    // A bare "mailto:" has 7 characters, is not longer than the prefix and so falls through to the
    // URL check, which refuses it.
    if (_text.size() > mailto && strncasecmp(_text.c_str(), "mailto:", mailto) == 0)
    {
        // the whole rest must be the address: nothing may trail it
        Mime::Address address(_text.data() + mailto, _text.size() - mailto, true);
        (void)address;
        return;
    }
    Browse::Url url(_text);
    if (strncasecmp(url.c_str(), "https://", 8) != 0)
        throw std::runtime_error("VAPID subject URL must be an HTTPS url.");
}

} // namespace Norvander::WebPush
