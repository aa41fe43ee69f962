/*
 * Parses the type in place from the finished text, then adds the boundary as a parameter.
 */
#include "mail/multiparttype.h"

#include "mime/randomboundary.h"

namespace Norvander::Mail
{

MultipartType::MultipartType(const char *subtype)
    : text(std::string("multipart/") + subtype), type(text.data(), text.size(), false)
{
    type.params.set("boundary", Mime::RandomBoundary());
}

} // namespace Norvander::Mail
