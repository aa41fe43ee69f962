#pragma once
#include <string>
#include <vector>

namespace DKIM
{

/**
 * The extra header names of a settings key, split at "," and ";". Blanks
 * inside and at the end of a name stay part of it (the signer gets the names as
 * written); blanks and separators before a name are passed over, so "a,,b"
 * gives a and b. The names point into the object's own copy of the text.
 */
class Headers
{
public:
    explicit Headers(const char *text, size_t size);
    explicit Headers(const std::string &text) : Headers(text.data(), text.size()) {}
    Headers(const Headers &) = delete;
    Headers &operator=(const Headers &) = delete;
    virtual ~Headers() = default;

    const std::vector<const char *> &names() const { return _names; }

private:
    std::string _text;
    std::vector<const char *> _names;
};

} // namespace DKIM
