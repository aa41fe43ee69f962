#include "mime/arcauthenticationinstance.h"

#include "mime/authenticationkeyword.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <stdexcept>
#include <string>

namespace Norvander::Mime
{

ArcAuthenticationInstance::ArcAuthenticationInstance(const char *data, size_t size)
{
    auto skip = [&] { position += Whitespace(data + position, size - position, true).size; };
    std::string word;
    skip();
    position += AuthenticationKeyword(word, data + position, size - position).size;
    if (word != "i") throw std::runtime_error("Arc-Authentication-Results header does not start with i");
    skip();
    position += Require(data + position, size - position, '=').size;
    skip();
    position += AuthenticationKeyword(word, data + position, size - position).size;
    instance = std::stoi(word);
    skip();
    position += Require(data + position, size - position, ';').size;
}

} // namespace Norvander::Mime
