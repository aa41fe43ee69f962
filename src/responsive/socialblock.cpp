/*
 * Turns the JSON of a follow or share block into a bar of icon buttons, and back into JSON. A
 * block parses its JSON into a read-only part that owns the platforms and keeps one link per
 * platform in a map keyed by the platform's address. Personalized and link-modified copies share
 * the read-only part, so those keys stay valid, but hold links of their own. The block's `prepare`
 * makes a generator, which requests the icons if they are to be embedded; the generator's
 * `prepare` then attaches them, and `generate` writes the label and rows, leaving each cell to
 * `button`.
 */
#include "responsive/socialblock.h"

#include "html/element.h"
#include "responsive/mime.h"
#include "responsive/nonempty.h"
#include "responsive/resources.h"

#include <algorithm>
#include <functional>

#include <stdexcept>

namespace Norvander::Responsive
{

// Only the pointer `defaultIcon` is kept, so it must outlive this object; both derived classes
// pass a string literal.
SocialReadOnly::SocialReadOnly(const Version &version, const JSON::Value &json, const char *defaultIcon)
    : json(json), version(&version), font(&version, json.get("font")), label(version, json.get("label")),
      _defaultIcon(defaultIcon)
{
}

// The platforms are owned raw pointers, which is why copying is deleted. The blocks' link maps use
// them as keys, and the blocks declare the read-only part before the links so that the links are
// destroyed first.
SocialReadOnly::~SocialReadOnly()
{
    for (const auto *platform : platforms)
        delete platform;
}

std::string SocialReadOnly::align() const
{
    return memberText(json.get("align")).value_or("left");
}

int64_t SocialReadOnly::size() const
{
    JSON::Value icon = json.get("icon");
    // Only a missing "size" gives 32. A present one is passed on as it is, also when zero or
    // negative, so callers that divide by it must clamp it.
    if (!icon.contains("size")) return 32;
    return icon.get("size").numeric();
}

std::string SocialReadOnly::iconType() const
{
    return memberText(json.get("icon").get("type")).value_or(_defaultIcon);
}

void SocialReadOnly::add(const char *name, const JSON::Value &settings)
{
    // Room is made before the platform is created, so `push_back` cannot fail on allocation and
    // leak it. If a later `add` throws in a derived constructor, this base is already complete and
    // its destructor frees the platforms added so far.
    platforms.reserve(platforms.size() + 1);
    const Platform::Base *platform = Platform::Base::create(*version, name, settings);
    platforms.push_back(platform != nullptr ? platform : new Platform::Dummy(*version, name, settings));
}

// The content ID is hashed from the member `icon`, since the parameter has been moved from by
// then; this needs `icon` to be declared before `contentId`. Equal icon addresses give equal IDs,
// so buttons with the same icon refer to the same embedded image.
SocialGenerator::PlatformGenerator::PlatformGenerator(const Platform::Base *platform, bool embed, bool lenient,
                                                      std::string icon, const char *kind)
    : platform(platform), embed(embed), lenient(lenient), icon(std::move(icon)),
      contentId(static_cast<unsigned long>(std::hash<std::string>()(this->icon))), kind(kind)
{
}

// Cannot be called from the constructor: `shared_from_this` needs a `shared_ptr` that already owns
// the object. An empty answer throws out of the callback, lenient or not, and `resource` stays
// null for `prepare` to find.
void SocialGenerator::PlatformGenerator::initEmbed(Resources *resources)
{
    if (!embed) return;
    // the generator lives in the callback until the answer
    resources->raw(icon.c_str(),
                   [self = shared_from_this()](const std::shared_ptr<const Resource> &answer)
                   {
                       if (!answer)
                           throw std::runtime_error(std::string(self->kind) + ": Unable to retrieve image " +
                                                    self->icon);
                       self->resource = answer;
                   });
}

Html::Dom::Element SocialGenerator::PlatformGenerator::image(Html::Dom::Element &parent, int64_t size) const
{
    Html::Dom::Element img = parent.append("img");
    img.attribute("src", embed ? contentId.cid().c_str() : icon.c_str());
    img.css("width", std::to_string(size) + "px");
    img.css("height", "auto");
    img.attribute("width", std::to_string(size).c_str());
    img.attribute("alt", platform->alt());
    return img;
}

SocialGenerator::SocialGenerator(const Block *block, const SocialReadOnly &readOnly, const char *kind,
                                 Resources *resources, unsigned flags)
    : BlockGenerator(block, flags), _readOnly(readOnly)
{
    // The web version refers to icons by address even when the flags ask for embedding, so nothing
    // is downloaded for it.
    bool embed = (flags & Flags::embedImages) && !(flags & Flags::webVersion);
    std::string type = readOnly.iconType();
    for (const auto *platform : readOnly.platforms)
    {
        auto one = std::make_shared<PlatformGenerator>(platform, embed, (flags & Flags::ignoreErrors) != 0,
                                                       platform->icon(type.c_str()), kind);
        _platforms.push_back(one);
        one->initEmbed(resources);
    }
}

// Must run after the icon requests have been answered. An icon that did not arrive is skipped when
// errors are ignored and otherwise stops the message with an exception.
void SocialGenerator::prepare(MIME &mime) const
{
    for (const auto &platform : _platforms)
    {
        if (!platform->embed) continue;
        if (platform->resource)
            mime.embedOnce(platform->contentId, *platform->resource);
        else if (!platform->lenient)
            throw std::runtime_error(std::string(platform->kind) + ": Unable to retrieve image " + platform->icon);
    }
}

void SocialGenerator::container(Html::Dom::Element &cell) const
{
    BlockGenerator::container(cell);
    std::string align = _readOnly.align();
    cell.css("text-align", align);
    cell.attribute("align", align.c_str());
}

void SocialGenerator::generate(Html::Dom::Element &cell) const
{
    // margins and paddings wider than the room leave none
    uint64_t available = static_cast<uint64_t>(std::max<int64_t>(0, contentWidth(block())));
    std::string align = _readOnly.align();
    Html::Dom::Element table = cell.append("table");
    table.attribute("class", "socialmedia");
    table.css("text-align", align);
    table.attribute("align", align.c_str());
    Html::Dom::Element label = table.append("tr").append("td");
    appendText(label, _readOnly.label.process(block().data(), (flags() & Flags::ignoreErrors) != 0));
    // at least one button per row, and an icon of at least one pixel in the divisor
    uint64_t slot = static_cast<uint64_t>(std::max<int64_t>(1, _readOnly.size())) + 5;
    // The 5 added to the size is the right-hand spacing of a button. With 300 available and icons
    // of 32, a slot is 37 and 8 buttons fit in a row. Ten platforms then give a label spanning 8
    // columns, a row of 8 and a row of 2.
    uint64_t perRow = std::max<uint64_t>(1, available / slot);
    label.attribute("colspan", std::to_string(std::min<uint64_t>(perRow, _platforms.size())).c_str());
    _readOnly.font.css(label);
    Html::Dom::Element row = table.append("tr");
    for (size_t i = 0; i < _platforms.size(); ++i)
    {
        Html::Dom::Element td = row.append("td");
        button(*_platforms[i], td);
        // The first condition avoids an empty last row when the buttons fill their rows exactly,
        // as with 8 platforms at 8 per row.
        if (i + 1 < _platforms.size() && (i + 1) % perRow == 0) row = table.append("tr");
    }
}

namespace
{

void linkAttributes(const SocialLink &link, Html::Dom::Element &anchor)
{
    link.attributes([&anchor](const char *name, const char *value) { anchor.attribute(name, value); });
}

} // namespace

class FollowBlock::FollowGenerator : public SocialGenerator
{
public:
    FollowGenerator(const FollowBlock *block, Resources *resources, unsigned flags)
        : SocialGenerator(block, block->followReadOnly(), "Follow", resources, flags)
    {
    }

protected:
    void button(const PlatformGenerator &platform, Html::Dom::Element &cell) const override
    {
        const auto &follow = static_cast<const FollowBlock &>(block());
        cell.attribute("align", _readOnly.align().c_str());
        // `at` throws for an unknown platform, but the block's constructors make a link for every
        // platform in the read-only part, and the generator takes its platforms from there.
        const FollowLink &link = follow.links().at(platform.platform);
        std::string url = link.url();
        // From version 26 the icon sits in a table of its own and its spacing is padding on the
        // inner cell; before that it is a margin on the image. The left side gets none in either
        // case.
        bool nested = _readOnly.version->number() >= 26;
        Html::Dom::Element target = nested ? cell.append("table").append("tr").append("td") : cell;
        Html::Dom::Element parent = target;
        // A link without an address gives a bare image, with no anchor around it.
        if (!url.empty())
        {
            parent = target.append("a");
            parent.attribute("href", url.c_str());
            linkAttributes(link, parent);
        }
        Html::Dom::Element img = platform.image(parent, _readOnly.size());
        Html::Dom::Element &spaced = nested ? target : img;
        const char *prefix = nested ? "padding-" : "margin-";
        for (const char *side : {"top", "right", "bottom"})
            spaced.css(std::string(prefix) + side, "5px");
    }
};

class ShareBlock::ShareGenerator : public SocialGenerator
{
public:
    ShareGenerator(const ShareBlock *block, Resources *resources, unsigned flags)
        : SocialGenerator(block, block->shareReadOnly(), "Share", resources, flags)
    {
    }

protected:
    void button(const PlatformGenerator &platform, Html::Dom::Element &cell) const override
    {
        const auto &share = static_cast<const ShareBlock &>(block());
        cell.attribute("align", _readOnly.align().c_str());
        const ShareLink &link = share.links().at(platform.platform);
        Html::Dom::Element anchor = cell.append("a");
        anchor.attribute("href", link.url());
        linkAttributes(link, anchor);
        Html::Dom::Element img = platform.image(anchor, _readOnly.size());
        for (const char *side : {"right", "top", "bottom"})
            img.css(std::string("margin-") + side, "5px");
    }
};

FollowBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : SocialReadOnly(version, json, "Rounded")
{
    JSON::Value list = json.get("platforms");
    // Here member names are the platforms' names and the values their settings, unlike the share
    // block's array. Any other type leaves the bar without platforms.
    if (list.type() == fjson_type_object)
        list.members([this](const char *name, const JSON::Value &settings) { add(name, settings); });
}

FollowBlock::FollowBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _follow(std::make_shared<const ReadOnly>(version(), json))
{
    for (const auto *platform : _follow->platforms)
        _links.emplace(platform, FollowLink(platform));
}

FollowBlock::FollowBlock(const FollowBlock &other, const Tessarin::Data *data)
    : Block(other, data), _follow(other._follow)
{
    for (const auto &[platform, link] : other._links)
        _links.emplace(platform, FollowLink(link, data));
}

FollowBlock::FollowBlock(const FollowBlock &other, LinkModifier &modifier)
    : Block(other, other.data()), _follow(other._follow)
{
    for (const auto &[platform, link] : other._links)
        _links.emplace(platform, FollowLink(link));
    // Goes through the vector, not the map, so the modifier meets the links in the order of the
    // document instead of the order of addresses in memory. The handle points at this copy's own
    // link, so the block copied from is left alone.
    for (const auto *platform : _follow->platforms)
    {
        Link handle(&_links.at(platform), nullptr);
        modifier.replaceLink(handle);
    }
}

JSON::Value FollowBlock::json() const
{
    // The read-only JSON is shared between copies of the block, so the changes go into a clone.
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
        // A platform given as a plain value is widened to make room for the attributes: "abc"
        // becomes an object with "identifier" set to "abc" and the link's "attributes" beside it.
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

// The generator keeps a reference to this block's read-only part and calls back into the block for
// its links, so the block must outlive it.
std::shared_ptr<const Generator> FollowBlock::prepare(Resources *resources, unsigned flags) const
{
    return std::make_shared<FollowGenerator>(this, resources, flags);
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
        // The array holds only names; the settings of a platform stand under its name at the top
        // level of the block's JSON. Entries that are not strings are skipped.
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

// The links hold a raw pointer to the container, so a copy makes its own container first and binds
// its links to that one.
ShareBlock::ShareBlock(const ShareBlock &other, const Tessarin::Data *data)
    : Block(other, data), _share(other._share), _link(std::make_shared<LinkContainer>(*other._link, data))
{
    for (const auto &[platform, link] : other._links)
        _links.emplace(platform, ShareLink(link, _link.get(), data));
}

ShareBlock::ShareBlock(const ShareBlock &other, LinkModifier &modifier)
    : Block(other, other.data()), _share(other._share), _link(other._link->writable())
{
    // Each link keeps the data it was personalized with and only changes its container. All links
    // exist before the modifier sees the first.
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
        // What is stored for a platform is the outcome of comparing its attributes with those of
        // the common link. If that is empty, an older "attributes" member is removed and no entry
        // is created for a platform that had none.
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
        // Unlike in the follow block, an entry that is not an object is replaced outright and its
        // value is not kept as an identifier.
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

std::shared_ptr<const Generator> ShareBlock::prepare(Resources *resources, unsigned flags) const
{
    return std::make_shared<ShareGenerator>(this, resources, flags);
}

Element::Pointer ShareBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<ShareBlock>(*this, data);
}

} // namespace Norvander::Responsive
