/*
 * Builds each view by parsing the part's fields in the initialiser list and then checking the
 * disposition, so a view that exists has passed its checks. A type or disposition that does not
 * parse is reported with the view's own fixed text instead of the parser's.
 */
#include "mail/attachment.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Norvander::Mail
{

namespace
{

Mime::ContentType typeOf(const Mime::Object *part, const char *refusal)
{
    const Mime::Value &value = part->header.get("content-type");
    try
    {
        return Mime::ContentType(value.data, value.size, true);
    }
    catch (const std::exception &)
    {
        throw std::runtime_error(refusal);
    }
}

Mime::ContentDisposition dispositionOf(const Mime::Object *part, const char *refusal)
{
    const Mime::Value &value = part->header.get("content-disposition");
    try
    {
        return Mime::ContentDisposition(value.data, value.size);
    }
    catch (const std::exception &)
    {
        throw std::runtime_error(refusal);
    }
}

/// The bracketed identifier, which must be the first thing of the value after blanks; anything behind it is ignored.
Mime::ContentID idOf(const Mime::Object *part)
{
    const Mime::Value &value = part->header.get("content-id");
    size_t at = 0;
    while (at < value.size && isspace(static_cast<unsigned char>(value.data[at])))
        ++at;
    // The size is tested first, so a blank value is not read past its end. " <a@b> x" passes;
    // "a@b" and "<a@b" are refused.
    if (at == value.size || value.data[at] != '<' || memchr(value.data + at, '>', value.size - at) == nullptr)
        throw std::runtime_error("Invalid content-id: " + value.string());
    return Mime::ContentID(value.data + at, value.size - at);
}

const std::string &filenameOf(const Mime::ContentType &type, const Mime::ContentDisposition &disposition)
{
    // An empty "filename" counts as a missing one.
    const std::string &filename = disposition.params.get("filename");
    return filename.empty() ? type.params.get("name") : filename;
}

const char *const notAttachment = "This is not an attachment";
const char *const notEmbedded = "This is not an embedded object";

} // namespace

Attachment::Attachment(const Mime::Object *part)
    : _part(part), _type(typeOf(part, notAttachment)), _disposition(dispositionOf(part, notAttachment))
{
    // "inline" is accepted too, so a named inline part can be viewed as an attachment as well as
    // an embedded part.
    if (!_disposition.setting.equals("attachment") && !_disposition.setting.equals("inline"))
        throw std::runtime_error(notAttachment);
    if (filename().empty()) throw std::runtime_error("Attachment without a filename");
}

const std::string &Attachment::filename() const
{
    return filenameOf(_type, _disposition);
}

// Members are built in the order of their declaration, so a bad content-id is reported before the
// type or disposition is looked at.
Embedded::Embedded(const Mime::Object *part)
    : _part(part), _id(idOf(part)), _type(typeOf(part, notEmbedded)), _disposition(dispositionOf(part, notEmbedded))
{
    if (!_disposition.setting.equals("inline")) throw std::runtime_error(notEmbedded);
}

const std::string &Embedded::filename() const
{
    return filenameOf(_type, _disposition);
}

} // namespace Norvander::Mail
