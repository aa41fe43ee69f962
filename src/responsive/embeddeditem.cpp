#include "responsive/embeddeditem.h"

#include "responsive/mime.h"
#include "responsive/resources.h"

#include <stdexcept>

namespace Norvander::Responsive
{

EmbeddedItem::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(json), name(version, json.get("name")), id(valueText(json.get("id")))
{
}

bool EmbeddedItem::compile(bool silent) const
{
    return _readOnly->name.compile(silent);
}

std::shared_ptr<const EmbeddedItem> EmbeddedItem::create(const Version &version, const JSON::Value &value)
{
    if (value.type() != fjson_type_object) return nullptr;
    if (value.get("data").type() == fjson_type_string) return std::make_shared<const RawEmbeddedItem>(version, value);
    if (value.get("url").type() == fjson_type_string) return std::make_shared<const OnlineEmbeddedItem>(version, value);
    return nullptr;
}

RawEmbeddedItem::RawEmbeddedItem(const Version &version, const JSON::Value &json)
    : EmbeddedItem(std::make_shared<const EmbeddedItem::ReadOnly>(version, json), nullptr),
      _content(decodeBase64(json.get("data"))), _raw(std::make_shared<const ReadOnly>(json))
{
}

RawEmbeddedItem::RawEmbeddedItem(const RawEmbeddedItem &other, const Tessarin::Data *data)
    : EmbeddedItem(other.readOnly(), data), _content(other._content), _raw(other._raw)
{
}

std::shared_ptr<const EmbeddedItem> RawEmbeddedItem::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<const RawEmbeddedItem>(*this, data);
}

std::shared_ptr<const Generator> RawEmbeddedItem::prepare(Resources *, unsigned flags) const
{
    return std::make_shared<const RawEmbeddedItemGenerator>(flags, this, contentId());
}

void RawEmbeddedItem::RawEmbeddedItemGenerator::prepare(MIME &mime) const
{
    std::string name = _item->name();
    const std::string &copy = mime.store(_item->content());
    mime.embed(_id, name.c_str(), copy.data(), copy.size(), _item->type());
}

OnlineEmbeddedItem::OnlineEmbeddedItem(const Version &version, const JSON::Value &json)
    : EmbeddedItem(std::make_shared<const EmbeddedItem::ReadOnly>(version, json), nullptr),
      _online(std::make_shared<const ReadOnly>(version, json))
{
}

OnlineEmbeddedItem::OnlineEmbeddedItem(const OnlineEmbeddedItem &other, const Tessarin::Data *data)
    : EmbeddedItem(other.readOnly(), data), _online(other._online)
{
}

bool OnlineEmbeddedItem::compile(bool silent) const
{
    bool name = EmbeddedItem::compile(silent);
    return _online->url.compile(silent) && name;
}

std::shared_ptr<const EmbeddedItem> OnlineEmbeddedItem::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<const OnlineEmbeddedItem>(*this, data);
}

std::shared_ptr<const Generator> OnlineEmbeddedItem::prepare(Resources *resources, unsigned flags) const
{
    std::string address = url();
    // the missing URL is reported before a bad id
    if (address.empty()) throw std::runtime_error("Embedded: Item without url.");
    auto generator = std::make_shared<const OnlineEmbeddedItemGenerator>(flags, this, contentId());
    resources->raw(address.c_str(), [generator, address](const std::shared_ptr<const Resource> &resource)
                   { generator->downloaded(resource, address); });
    return generator;
}

void OnlineEmbeddedItem::OnlineEmbeddedItemGenerator::downloaded(const std::shared_ptr<const Resource> &resource,
                                                                 const std::string &url) const
{
    if (resource)
        _resource = resource;
    else if ((_flags & 0x08) == 0)
        throw std::runtime_error("Embedded: Unable to retrieve item " + url);
}

void OnlineEmbeddedItem::OnlineEmbeddedItemGenerator::prepare(MIME &mime) const
{
    if (!_resource) return;
    std::string name = _item->name();
    const std::string &copy = mime.store(std::string(_resource->data(), _resource->size()));
    mime.embed(_id, name.c_str(), copy.data(), copy.size(), _resource->type());
}

} // namespace Norvander::Responsive
