/*
 * Takes the longest run of domain bytes and accepts it only if dots stand inside it.
 */
#include "mime/authenticationdomainpart.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

AuthenticationDomainPart::AuthenticationDomainPart(const char *data, size_t size)
{
    bool dot = false;
    while (this->size < size)
    {
        char c = data[this->size];
        if (c == '.')
            dot = true;
        else if (!isalnum(static_cast<unsigned char>(c)) && c != '-')
            break;
        ++this->size;
    }
    // A dot seen means at least one byte was taken, so testing it first keeps both index reads in
    // bounds.
    if (!dot || data[0] == '.' || data[this->size - 1] == '.') throw std::runtime_error("invalid domain part");
    text.assign(data, this->size);
}

} // namespace Norvander::Mime
