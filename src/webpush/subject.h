#pragma once
#include <string>

namespace Norvander::WebPush
{

/// The VAPID subject: empty, a "mailto:" address or an https URL, checked once when made.
class Subject
{
public:
    /**
     * Throws the address parser's error for a "mailto:" text without a valid
     * address, the URL parser's error for other texts that are no URL, and
     * "VAPID subject URL must be an HTTPS url." for URLs of another scheme.
     */
    explicit Subject(const std::string &text = std::string());

    const std::string &text() const { return _text; }
    bool empty() const { return _text.empty(); }

private:
    std::string _text;
};

} // namespace Norvander::WebPush
