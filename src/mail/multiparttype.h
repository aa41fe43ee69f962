#pragma once
#include "mime/contenttype.h"

#include <string>

namespace Norvander::Mail
{

/// The Content-Type of a new multipart: "multipart/" + the subtype, with a fresh random boundary.
class MultipartType
{
public:
    explicit MultipartType(const char *subtype);
    // the content type views `text`: a copy would point into the original
    MultipartType(const MultipartType &) = delete;
    MultipartType &operator=(const MultipartType &) = delete;
    virtual ~MultipartType() = default;

    std::string text;
    Mime::ContentType type;
};

} // namespace Norvander::Mail
