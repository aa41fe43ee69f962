/*
 * Takes the longest run of keyword bytes and hands back its text and length.
 */
#include "mime/authenticationkeyword.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

AuthenticationKeyword::AuthenticationKeyword(std::string &out, const char *data, size_t size)
{
    while (this->size < size && (isalnum(static_cast<unsigned char>(data[this->size])) || data[this->size] == '-'))
        ++this->size;
    // The empty case must go first, since size - 1 would wrap below.
    if (this->size == 0) throw std::runtime_error("Keyword may not be empty");
    if (data[this->size - 1] == '-') throw std::runtime_error("Keyword may not end in '-'");
    out.assign(data, this->size);
}

} // namespace Norvander::Mime
