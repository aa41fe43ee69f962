#include "responsive/element.h"

#include "responsive/buttonblock.h"
#include "responsive/columns.h"
#include "responsive/elements.h"
#include "responsive/feedblock.h"
#include "responsive/headingblock.h"
#include "responsive/htmlblock.h"
#include "responsive/imageblock.h"
#include "responsive/jsontext.h"
#include "responsive/linkblock.h"
#include "responsive/modifier.h"
#include "responsive/separatorblock.h"
#include "responsive/socialblock.h"
#include "responsive/spacerblock.h"
#include "responsive/textblock.h"
#include "responsive/videoblock.h"

#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace Norvander::Responsive
{

namespace
{

/// A non-negative JSON number as a side; negative gives 0.
uint32_t side(const JSON::Value &value)
{
    int64_t number = value.numeric();
    if (number < 0) return 0;
    if (number > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(number);
}

struct Less
{
    bool operator()(const char *a, const char *b) const { return strcmp(a, b) < 0; }
};

using FactoryFunction = Element::Pointer (*)(const std::shared_ptr<const Context> &, const JSON::Value &);

const std::map<const char *, FactoryFunction, Less> &factories()
{
    static const std::map<const char *, FactoryFunction, Less> map = {
        {"text", Factory<TextBlock>},           {"html", Factory<HtmlBlock>},      {"image", Factory<ImageBlock>},
        {"separator", Factory<SeparatorBlock>}, {"columns", Factory<Columns>},     {"button", Factory<ButtonBlock>},
        {"spacer", Factory<SpacerBlock>},       {"link", Factory<LinkBlock>},      {"unsubscribe", Factory<LinkBlock>},
        {"webversion", Factory<LinkBlock>},     {"video", Factory<VideoBlock>},    {"heading", Factory<HeadingBlock>},
        {"feed", Factory<FeedBlock>},           {"container", Factory<Container>}, {"import", Factory<ImportBlock>},
        {"follow", Factory<FollowBlock>},       {"share", Factory<ShareBlock>},
    };
    return map;
}

} // namespace

Paddings::Paddings(const JSON::Value &json)
{
    switch (json.type())
    {
    case fjson_type_int:
        left = right = top = bottom = side(json);
        break;
    case fjson_type_object:
        left = side(json.get("left"));
        right = side(json.get("right"));
        top = side(json.get("top"));
        bottom = side(json.get("bottom"));
        break;
    default:
        break;
    }
}

ModifiedAttributes::ModifiedAttributes(const JSON::Value &base, const JSON::Value &changed)
    : JSON::Value(fjson_type_object)
{
    changed.members(
        [&](const char *name, const JSON::Value &value)
        {
            if (!base.contains(name) || !base.get(name).equals(value)) set(name, value);
        });
}

Visibility::Visibility(const Version &version, const JSON::Value &visibility)
{
    if (visibility.type() != fjson_type_object) return;
    JSON::Value conditions = visibility.get("conditions");
    if (conditions.type() == fjson_type_object) _conditions = Conditions(version, conditions);
    // Three names for one rule; each recognised value overwrites the one before.
    for (const char *name : {"client", "output", "render"})
    {
        JSON::Value value = visibility.get(name);
        if (value.type() != fjson_type_string) continue;
        if (strcmp(value.c_str(), "mailonly") == 0) _client = MailOnly;
        if (strcmp(value.c_str(), "webonly") == 0) _client = WebOnly;
    }
    JSON::Value device = visibility.get("device");
    if (device.type() == fjson_type_string)
    {
        if (strcmp(device.c_str(), "desktop") == 0) _device = Desktop;
        if (strcmp(device.c_str(), "mobile") == 0) _device = Mobile;
    }
}

const char *Visibility::classname(const Context &context) const
{
    switch (_device)
    {
    case Desktop:
        return "hide-for-small";
    case Mobile:
        return context.nested() ? "show-for-small hide-from-gmail" : "show-for-small";
    default:
        return nullptr;
    }
}

Element::ReadOnly::ReadOnly(std::shared_ptr<const Context> context, const JSON::Value &json)
    : context(std::move(context)), background(json), json(json),
      visibility(this->context->version(), json.get("visibility"))
{
}

Element::Element(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : _readOnly(std::make_shared<const ReadOnly>(context, json))
{
}

Element::Element(const Element &other, const Tessarin::Data *data) : _readOnly(other._readOnly), _data(data) {}

JSON::Value Element::json() const
{
    return _readOnly->json;
}

Element::Pointer Element::modifyImage(ImageModifier &) const
{
    return {};
}

Element::Pointer Element::modifyLink(LinkModifier &) const
{
    return {};
}

Element::Pointer Element::modify(Modifier &modifier) const
{
    Pointer result;
    const Element *current = this;
    if (modifier.isBlockModifier())
    {
        JSON::Value replaced = dynamic_cast<BlockModifier &>(modifier).replaceBlock(current->json());
        Pointer block = create(_readOnly->context, replaced);
        // A column cannot hold columns: the old block stays.
        if (!(context().nested() && strcmp(block->type(), "columns") == 0))
        {
            result = std::move(block);
            current = result.get();
        }
    }
    if (modifier.isImageModifier())
    {
        if (Pointer changed = current->modifyImage(dynamic_cast<ImageModifier &>(modifier)))
        {
            result = std::move(changed);
            current = result.get();
        }
    }
    if (modifier.isLinkModifier())
    {
        if (Pointer changed = current->modifyLink(dynamic_cast<LinkModifier &>(modifier))) result = std::move(changed);
    }
    return result;
}

void Element::expand(Resources *, const Callback &callback) const
{
    callback(shared_from_this());
}

bool Element::compile(bool) const
{
    return true;
}

Element::Pointer Element::create(const std::shared_ptr<const Context> &context, const JSON::Value &json)
{
    JSON::Value member = json.get("type");
    if (member.type() == fjson_type_null) return Factory<Dummy>(context, json);
    std::string type = compactText(member);
    if (context->version().number() <= 14 && type == "text") type = "html";
    const auto &map = factories();
    auto found = map.find(type.c_str());
    if (found == map.end()) return Factory<Dummy>(context, json);
    return found->second(context, json);
}

Block::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : container(json.get("container").get("css"), json.get("container").get("attributes")), margin(json.get("margin")),
      padding(json.get("padding"))
{
    // Old documents meant the padding when they wrote "margin".
    if (version.number() <= 16)
    {
        padding = margin;
        margin = Paddings();
    }
}

Block::Block(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Element(context, json), _blockReadOnly(std::make_shared<const Block::ReadOnly>(version(), json))
{
}

Block::Block(const Block &other, const Tessarin::Data *data)
    : Element(other, data), _blockReadOnly(other._blockReadOnly)
{
}

Element::Pointer Dummy::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<Dummy>(*this, data);
}

} // namespace Norvander::Responsive
