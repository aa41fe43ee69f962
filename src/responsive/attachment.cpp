/*
 * Turns attachment objects from a document's JSON into inline or downloaded attachments and adds
 * their bytes to the outgoing message. The factory picks the class, and personalised copies then
 * share the parsed name, type and URL parts while carrying their own data pointer. Preparing gives
 * a generator that holds a plain pointer back to its attachment, so the attachment must outlive
 * it. For a URL, the generator has no resource until the download callback delivers one, so its
 * MIME step must run after the downloads.
 */
#include "responsive/attachment.h"

#include "foundation/filter/base64decode.h"
#include "foundation/filter/string.h"
#include "responsive/mime.h"
#include "responsive/resources.h"

#include <stdexcept>

namespace Norvander::Responsive
{

std::string decodeBase64(const JSON::Value &text)
{
    std::string content;
    Filter::String sink(&content);
    {
        // the decoder hands over its last bytes when it goes
        Filter::Base64Decode decoder(false, &sink);
        decoder.process(text.c_str(), text.size(), false);
    }
    return content;
}

ItemType::ItemType(const JSON::Value &json)
    : _type(valueText(json.get("type"))), _hasType(json.get("type").type() == fjson_type_string)
{
}

std::string valueText(const JSON::Value &value)
{
    const char *text = value.c_str();
    if (text == nullptr) return std::string();
    // Only a string is copied by its size, which keeps zero bytes inside it; the text of other
    // types is read up to its terminator.
    return value.type() == fjson_type_string ? std::string(text, value.size()) : std::string(text);
}

Attachment::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(json), name(version, json.get("name"))
{
}

bool Attachment::compile(bool silent) const
{
    return _readOnly->name.compile(silent);
}

std::shared_ptr<const Attachment> Attachment::create(const Version &version, const JSON::Value &value)
{
    if (value.type() != fjson_type_object) return nullptr;
    // Only the type is tested, so an object with an empty "data" string and a "url" still becomes
    // a raw attachment and its URL is not used.
    if (value.get("data").type() == fjson_type_string) return std::make_shared<const RawAttachment>(version, value);
    if (value.get("url").type() == fjson_type_string) return std::make_shared<const OnlineAttachment>(version, value);
    return nullptr;
}

RawAttachment::RawAttachment(const Version &version, const JSON::Value &json)
    : Attachment(std::make_shared<const Attachment::ReadOnly>(version, json), nullptr),
      _content(decodeBase64(json.get("data"))), _raw(std::make_shared<const ReadOnly>(json))
{
}

RawAttachment::RawAttachment(const RawAttachment &other, const Tessarin::Data *data)
    : Attachment(other.readOnly(), data), _content(other._content), _raw(other._raw)
{
}

std::shared_ptr<const Attachment> RawAttachment::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<const RawAttachment>(*this, data);
}

std::shared_ptr<const Generator> RawAttachment::prepare(Resources *, unsigned flags) const
{
    return std::make_shared<const RawAttachmentGenerator>(flags, this);
}

void RawAttachment::RawAttachmentGenerator::prepare(MIME &mime) const
{
    std::string name = _attachment->name();
    // The message is handed a pointer and a length, so the bytes go into its store first; the
    // pointer then refers to that copy and not to the attachment.
    const std::string &copy = mime.store(_attachment->content());
    mime.attach(name.c_str(), copy.data(), copy.size(), _attachment->type());
}

OnlineAttachment::OnlineAttachment(const Version &version, const JSON::Value &json)
    : Attachment(std::make_shared<const Attachment::ReadOnly>(version, json), nullptr),
      _online(std::make_shared<const ReadOnly>(version, json))
{
}

OnlineAttachment::OnlineAttachment(const OnlineAttachment &other, const Tessarin::Data *data)
    : Attachment(other.readOnly(), data), _online(other._online)
{
}

bool OnlineAttachment::compile(bool silent) const
{
    // The name is compiled into a variable first, so a silent failure there does not keep the URL
    // template from being compiled.
    bool name = Attachment::compile(silent);
    return _online->url.compile(silent) && name;
}

std::shared_ptr<const Attachment> OnlineAttachment::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<const OnlineAttachment>(*this, data);
}

std::shared_ptr<const Generator> OnlineAttachment::prepare(Resources *resources, unsigned flags) const
{
    std::string address = url();
    if (address.empty()) throw std::runtime_error("Attachment: Attachment without url.");
    auto generator = std::make_shared<const OnlineAttachmentGenerator>(flags, this);
    // The callback shares ownership of the generator, which keeps it alive until the answer comes,
    // and holds its own copy of the address for the error text.
    resources->raw(address.c_str(), [generator, address](const std::shared_ptr<const Resource> &resource)
                   { generator->downloaded(resource, address); });
    return generator;
}

void OnlineAttachment::OnlineAttachmentGenerator::downloaded(const std::shared_ptr<const Resource> &resource,
                                                             const std::string &url) const
{
    // With flag bit 0x08 set, a failed download leaves the resource null and the message is built
    // without this attachment; otherwise it throws.
    if (resource)
        _resource = resource;
    else if ((_flags & 0x08) == 0)
        throw std::runtime_error("Attachment: Unable to retrieve attachment " + url);
}

void OnlineAttachment::OnlineAttachmentGenerator::prepare(MIME &mime) const
{
    if (!_resource) return;
    std::string name = _attachment->name();
    const std::string &copy = mime.store(std::string(_resource->data(), _resource->size()));
    // The media type is the one the download reported, not one from the JSON.
    mime.attach(name.c_str(), copy.data(), copy.size(), _resource->type());
}

} // namespace Norvander::Responsive
