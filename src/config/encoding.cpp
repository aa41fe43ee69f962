#include "config/encoding.h"

#include <strings.h>

#include <stdexcept>

namespace Config
{

Encoding::Encoding(const std::string &text)
{
    if (text.empty() || strcasecmp(text.c_str(), "identity") == 0) return;
    if (strcasecmp(text.c_str(), "gzip") == 0)
        _gzip = true;
    else
        throw std::runtime_error("unknown encoding " + text);
}

} // namespace Config
