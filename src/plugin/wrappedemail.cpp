#include "plugin/wrappedemail.h"

#include "mail/message.h"
#include "mime/object.h"

#include <cstring>

namespace Plugin
{

namespace
{
/// A message over its own tree, parsed from text that the handle keeps alive and unchanged.
class Replacement : public Norvander::Mail::Message
{
public:
    explicit Replacement(const std::string &text)
        : Norvander::Mail::Message(new Norvander::Mime::Object(text.data(), text.size()))
    {
        ownsTree = true;
    }
};
} // namespace

WrappedEmail::WrappedEmail() = default;
WrappedEmail::~WrappedEmail() = default;

void WrappedEmail::assign(const Email::Deliverable &deliverable)
{
    clear();
    _deliverable = deliverable;
}

void WrappedEmail::clear()
{
    _deliverable = Email::Deliverable();
    _replacement.reset();
    _text.clear();
}

const char *WrappedEmail::mime()
{
    if (_replacement != nullptr) return _text.c_str();
    const char *text = member("mime");
    return text != nullptr ? text : member("body");
}

void WrappedEmail::setMime(const char *mime)
{
    // The new text may be the one mime() handed out: it is copied before the old one goes.
    std::string text = mime != nullptr ? mime : "";
    _replacement.reset();
    _text = std::move(text);
    try
    {
        _replacement = std::make_unique<Replacement>(_text);
    }
    catch (const std::exception &)
    {
        _replacement.reset();
    }
    if (_replacement == nullptr) _text.clear();
}

} // namespace Plugin
