#include "responsive/socialblock.h"

#include "responsive/nonempty.h"

#include <stdexcept>

namespace Norvander::Responsive
{

SocialReadOnly::SocialReadOnly(const Version &version, const JSON::Value &json, const char *defaultIcon)
    : json(json), version(&version), font(&version, json.get("font")), label(version, json.get("label")),
      _defaultIcon(defaultIcon)
{
}

SocialReadOnly::~SocialReadOnly()
{
    for (const auto *platform : platforms) delete platform;
}

std::string SocialReadOnly::align() const
{
    return memberText(json.get("align")).value_or("left");
}

int64_t SocialReadOnly::size() const
{
    JSON::Value icon = json.get("icon");
    if (!icon.contains("size")) return 32;
    return icon.get("size").numeric();
}

std::string SocialReadOnly::iconType() const
{
    return memberText(json.get("icon").get("type")).value_or(_defaultIcon);
}

void SocialReadOnly::add(const char *name, const JSON::Value &settings)
{
    platforms.reserve(platforms.size() + 1);
    const Platform::Base *platform = Platform::Base::create(*version, name, settings);
    platforms.push_back(platform != nullptr ? platform : new Platform::Dummy(*version, name, settings));
}

FollowBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : SocialReadOnly(version, json, "Rounded")
{
    JSON::Value list = json.get("platforms");
    if (list.type() == fjson_type_object)
        list.members([this](const char *name, const JSON::Value &settings) { add(name, settings); });
}

FollowBlock::FollowBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _follow(std::make_shared<const ReadOnly>(version(), json))
{
    for (const auto *platform : _follow->platforms) _links.emplace(platform, FollowLink(platform));
}

FollowBlock::FollowBlock(const FollowBlock &other, const Tessarin::Data *data) : Block(other, data), _follow(other._follow)
{
    for (const auto &[platform, link] : other._links) _links.emplace(platform, FollowLink(link, data));
}

FollowBlock::FollowBlock(const FollowBlock &other, LinkModifier &modifier)
    : Block(other, other.data()), _follow(other._follow)
{
    for (const auto &[platform, link] : other._links) _links.emplace(platform, FollowLink(link));
    for (const auto *platform : _follow->platforms)
    {
        Link handle(&_links.at(platform), nullptr);
        modifier.replaceLink(handle);
    }
}

JSON::Value FollowBlock::json() const
{
    NonEmpty json(_follow->json.clone(true));
    json.set("label", _follow->label.process(data(), true));
    JSON::Value result = json.value();
    JSON::Value list = result.get("platforms");
    if (list.type() != fjson_type_object) return result;
    for (const auto &[platform, link] : _links)
    {
        JSON::Value entry = list.get(platform->name.c_str());
        if (entry.type() == fjson_type_object)
        {
            entry.set("attributes", link.attributes().clone(true));
            continue;
        }
        JSON::Value replaced(fjson_type_object);
        replaced.set("identifier", entry);
        replaced.set("attributes", link.attributes().clone(true));
        list.set(platform->name.c_str(), replaced);
    }
    return result;
}

Element::Pointer FollowBlock::modifyLink(LinkModifier &modifier) const
{
    return std::make_shared<FollowBlock>(*this, modifier);
}

std::shared_ptr<const Generator> FollowBlock::prepare(Resources *, unsigned) const
{
    throw std::runtime_error("follow blocks are not available");
}

Element::Pointer FollowBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<FollowBlock>(*this, data);
}

ShareBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : SocialReadOnly(version, json, "rounded"), description(version, json.get("description"))
{
    JSON::Value list = json.get("platforms");
    if (list.type() != fjson_type_array) return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        JSON::Value name = list.get(int(i));
        if (name.type() == fjson_type_string) add(name.c_str(), json.get(name.c_str()));
    }
}

ShareBlock::ShareBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _share(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<LinkContainer>(version(), json.contains("link") ? json.get("link") : json, nullptr))
{
    for (const auto *platform : _share->platforms)
        _links.emplace(platform, ShareLink(platform, _link.get(), &_share->description));
}

ShareBlock::ShareBlock(const ShareBlock &other, const Tessarin::Data *data)
    : Block(other, data), _share(other._share), _link(std::make_shared<LinkContainer>(*other._link, data))
{
    for (const auto &[platform, link] : other._links) _links.emplace(platform, ShareLink(link, _link.get(), data));
}

ShareBlock::ShareBlock(const ShareBlock &other, LinkModifier &modifier)
    : Block(other, other.data()), _share(other._share), _link(other._link->writable())
{
    for (const auto &[platform, link] : other._links)
        _links.emplace(platform, ShareLink(link, _link.get(), link.data()));
    for (const auto *platform : _share->platforms)
    {
        Link handle(&_links.at(platform), nullptr);
        modifier.replaceLink(handle);
    }
}

JSON::Value ShareBlock::json() const
{
    NonEmpty json(_share->json.clone(true));
    json.set("label", _share->label.process(data(), true));
    json.set("description", _share->description.process(data(), true));
    JSON::Value result = json.value();
    JSON::Value base = result.get("link").get("attributes");
    for (const auto &[platform, link] : _links)
    {
        ModifiedAttributes changed(base, link.attributes());
        JSON::Value entry = result.get(platform->name.c_str());
        bool object = entry.type() == fjson_type_object;
        if (changed.size() == 0)
        {
            if (object) entry.remove("attributes");
            continue;
        }
        if (object)
        {
            entry.set("attributes", changed);
            continue;
        }
        JSON::Value replaced(fjson_type_object);
        replaced.set("attributes", changed);
        result.set(platform->name.c_str(), replaced);
    }
    return result;
}

Element::Pointer ShareBlock::modifyLink(LinkModifier &modifier) const
{
    return std::make_shared<ShareBlock>(*this, modifier);
}

std::shared_ptr<const Generator> ShareBlock::prepare(Resources *, unsigned) const
{
    throw std::runtime_error("share blocks are not available");
}

Element::Pointer ShareBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<ShareBlock>(*this, data);
}

} // namespace Norvander::Responsive
