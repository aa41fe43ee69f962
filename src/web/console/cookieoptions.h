#pragma once
#include <string>

namespace Web
{

/// The attribute text of one "set-cookie" header: "name=value" pairs and bare words, joined by "; ".
class CookieOptions
{
public:
    CookieOptions() = default;
    virtual ~CookieOptions() = default;

    CookieOptions &add(const char *name, const std::string &value)
    {
        separate();
        _text.append(name).append("=").append(value);
        return *this;
    }
    CookieOptions &add(const char *word)
    {
        separate();
        _text.append(word);
        return *this;
    }

    const std::string &text() const { return _text; }

private:
    void separate()
    {
        if (!_text.empty()) _text.append("; ");
    }

    std::string _text;
};

} // namespace Web
