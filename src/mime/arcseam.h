#pragma once
// Stand-ins for the Authentication-Results classes until they are on this branch.
#include "mime/quotedstring.h"
#include "mime/whitespace.h"

#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace Norvander::Mime::Seam
{

inline size_t keyword(std::string &out, const char *data, size_t size)
{
    size_t p = 0;
    while (p < size && (isalnum(static_cast<unsigned char>(data[p])) || data[p] == '-'))
        ++p;
    if (p == 0) throw std::runtime_error("Keyword may not be empty");
    if (data[p - 1] == '-') throw std::runtime_error("Keyword may not end in '-'");
    out.assign(data, p);
    return p;
}

/// The service identifier of a results value; throws when there is none.
inline std::string authservid(const char *data, size_t size)
{
    size_t p = Whitespace(data, size, true).size;
    size_t start = p;
    while (p < size && !isspace(static_cast<unsigned char>(data[p])) && data[p] != ';' && data[p] != '(')
        ++p;
    if (p == start) throw std::runtime_error("Value requires at least one valid character");
    return std::string(data + start, p - start);
}

} // namespace Norvander::Mime::Seam
