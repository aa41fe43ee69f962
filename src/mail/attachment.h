#pragma once
/*
 * Read-only views of the files a message carries: an attachment in the
 * multipart/mixed, or an embedded part (a picture the HTML shows through its
 * "cid:" URL) in the multipart/related. A view is made for one look at a part
 * (a removal predicate, one entry of a map); it parses the part's fields when it
 * is made and must not outlive the part.
 */
#include "mime/contentdisposition.h"
#include "mime/contentid.h"
#include "mime/contenttype.h"
#include "mime/object.h"

#include <map>
#include <string>

namespace Norvander::Mail
{

class Attachment
{
public:
    /// Throws "This is not an attachment" or "Attachment without a filename".
    explicit Attachment(const Mime::Object *part);
    virtual ~Attachment() = default;

    const Mime::Object *part() const { return _part; }
    const Mime::ContentType &type() const { return _type; }
    const Mime::ContentDisposition &disposition() const { return _disposition; }
    /// The disposition's "filename", else the type's "name".
    const std::string &filename() const;

private:
    const Mime::Object *_part;
    Mime::ContentType _type;
    Mime::ContentDisposition _disposition;
};

class Embedded
{
public:
    /// Throws "Invalid content-id: " and the field's value, or "This is not an embedded object".
    explicit Embedded(const Mime::Object *part);
    virtual ~Embedded() = default;

    const Mime::Object *part() const { return _part; }
    /// With its angle brackets.
    const Mime::ContentID &id() const { return _id; }
    const Mime::ContentType &type() const { return _type; }
    const Mime::ContentDisposition &disposition() const { return _disposition; }
    /// As an attachment's; empty when the part has neither parameter.
    const std::string &filename() const;
    /// "cid:" and the identifier without its brackets.
    const std::string &url() const { return _id.cid(); }

private:
    const Mime::Object *_part;
    Mime::ContentID _id;
    Mime::ContentType _type;
    Mime::ContentDisposition _disposition;
};

/// File names of embedded parts and the URLs that point at them; a later part of the same name wins.
class EmbeddedMap
{
public:
    virtual ~EmbeddedMap() = default;

    void insert(const std::string &filename, const std::string &url) { _urls[filename] = url; }
    /// Null when no part has that name.
    const std::string *find(const std::string &filename) const
    {
        auto it = _urls.find(filename);
        return it == _urls.end() ? nullptr : &it->second;
    }
    bool empty() const { return _urls.empty(); }

private:
    std::map<std::string, std::string> _urls;
};

} // namespace Norvander::Mail
