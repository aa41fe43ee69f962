/*
 * Runs text through the UrlEncode filter into a sink that appends to the caller's string, keeping
 * what the string already holds.
 */
#include "browse/encode.h"

#include "foundation/filter/urlencode.h"

namespace Norvander::Browse
{

namespace
{

class Target : public Filter::Result
{
public:
    explicit Target(std::string &text) : _text(text) {}
    size_t append(const char *data, size_t size, bool stable) override
    {
        (void)stable;
        _text.append(data, size);
        return size;
    }

private:
    // Borrowed: the string must outlive the filter, which still writes during flush().
    std::string &_text;
};

} // namespace

void encode(const char *text, size_t size, std::string &target)
{
    Target result(target);
    Filter::UrlEncode filter(&result);
    filter.append(text, size, false);
    filter.flush();
}

} // namespace Norvander::Browse
