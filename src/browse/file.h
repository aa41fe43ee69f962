#pragma once
#include "browse/header.h"

#include <memory>
#include <string>

namespace Norvander::Browse
{

class PostData;
class Url;

/// A downloaded response: a cheap handle, copies share one record.
class File
{
public:
    class Members
    {
    public:
        /// A response from the download cache: its head (ended by its empty line) and body.
        Members(const Url &url, const char *text, size_t size, bool secure, bool copy);
        /// A live response whose head just arrived; the body is appended to the data.
        Members(const Url &url, const Header &header, bool rebuild);
        virtual ~Members() = default;

        /// The head text (without its empty line) followed by the body.
        std::string data;
        std::string contentType;
        std::string name;
        Header header;

    private:
        void describe(const Url &url);
    };

    File() = default;
    /// Fetches the URL (blocking); throws the failure text.
    explicit File(const Url &url);
    File(const Url &url, PostData &&data);
    virtual ~File() = default;

    bool valid() const { return _members != nullptr; }
    const std::string &data() const { return _members->data; }
    /// The body bytes.
    const char *body() const { return _members->data.data() + _members->header.size(); }
    size_t size() const { return _members->data.size() - _members->header.size(); }
    const std::string &contentType() const { return _members->contentType; }
    const std::string &name() const { return _members->name; }
    const Header &header() const { return _members->header; }
    size_t code() const { return _members->header.code(); }
    const std::shared_ptr<Members> &shared() const { return _members; }

protected:
    std::shared_ptr<Members> _members;
};

/// A file the download builds: its record may be replaced.
class Data : public File
{
public:
    void members(std::shared_ptr<Members> members) { _members = std::move(members); }
    Members *members() const { return _members.get(); }
    void append(const char *data, size_t size) { _members->data.append(data, size); }
};

} // namespace Norvander::Browse
