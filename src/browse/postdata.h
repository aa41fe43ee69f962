#pragma once
#include <memory>
#include <string>

namespace Norvander::Browse
{

/// A form body: copies share the text until one of them changes it.
class PostData
{
public:
    /// `type` is not copied: it must outlive the post.
    explicit PostData(const char *type = "application/x-www-form-urlencoded")
        : _type(type), _body(std::make_shared<std::string>())
    {
    }
    PostData(const char *type, std::string body) : _type(type), _body(std::make_shared<std::string>(std::move(body))) {}
    virtual ~PostData() = default;

    /// Appends one url-encoded field.
    void add(const char *name, const char *value);

    const char *type() const { return _type; }
    const std::string &body() const { return *_body; }

private:
    const char *_type;
    std::shared_ptr<std::string> _body;
};

} // namespace Norvander::Browse
