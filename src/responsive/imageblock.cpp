#include "responsive/imageblock.h"

#include "html/element.h"
#include "responsive/jsonimage.h"
#include "responsive/mime.h"
#include "responsive/nonempty.h"
#include "responsive/resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

/// A pixel size of the member: only a text holding "px" counts.
int64_t pixels(const JSON::Value &value)
{
    auto text = memberText(value);
    if (!text || text->find("px") == std::string::npos) return 0;
    return leadingInteger(*text);
}

/// A wide value clamped to 0..available (which may itself be negative: then 0).
int32_t saturated(long double value, int64_t available)
{
    if (available <= 0 || value <= 0) return 0;
    if (value >= static_cast<long double>(available))
        return static_cast<int32_t>(std::min<int64_t>(available, INT32_MAX));
    return static_cast<int32_t>(value);
}

} // namespace

int64_t leadingInteger(const std::string &text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int64_t>::max();
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    {
        int digit = text[at] - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

ImageBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(json), version(version), source(version, json.contains("src") ? json.get("src") : json.get("source")),
      alt(version, json.get("alt")), settings(version, json.get("rewrite").get("links")),
      image(json.get("img").get("css"), json.get("img").get("attributes")),
      anchor(json.get("a").get("css"), json.get("a").get("attributes")), _width(pixels(json.get("width"))),
      _height(pixels(json.get("height")))
{
}

ImageBlock::ImageBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _image(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<const LinkContainer>(version(), json.get("link"), nullptr))
{
}

ImageBlock::ImageBlock(const ImageBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> link)
    : Block(other, data), _image(other._image), _link(std::move(link))
{
}

JSON::Value ImageBlock::json() const
{
    NonEmpty json(_image->json.clone(true));
    json.set("link", _link->json());
    json.set("src", _image->source.process(data(), true));
    json.set("alt", _image->alt.process(data(), true));
    return json.value();
}

Element::Pointer ImageBlock::modifyImage(ImageModifier &modifier) const
{
    JsonImage impl(json());
    Image image(&impl);
    modifier.replaceImage(image);
    if (!impl.changed()) return {};
    ImageBlock changed(readOnly()->context, impl.json());
    return changed.personalize(data());
}

Element::Pointer ImageBlock::modifyLink(LinkModifier &modifier) const
{
    auto changed = rewritten(_link, nullptr, modifier, &_image->settings);
    if (!changed) return {};
    return std::make_shared<ImageBlock>(*this, data(), std::move(changed));
}

std::shared_ptr<const Generator> ImageBlock::prepare(Resources *resources, unsigned flags) const
{
    bool quiet = flags & Flags::ignoreErrors;
    auto generator = std::make_shared<ImageGenerator>(this, flags, _image->source.process(data(), quiet),
                                                      _image->alt.process(data(), quiet));
    // The generator lives in the callback until the answer, which comes before the page is built.
    if (generator->embed())
    {
        resources->image(generator->source().c_str(),
                         [generator](const std::shared_ptr<const Resource> &resource)
                         {
                             if (!resource)
                                 throw std::runtime_error("Image: Unable to retrieve image " + generator->source());
                             generator->resource(resource);
                             Dimension size = measure(resource);
                             generator->setImageDimensions(size.width, size.height);
                         });
    }
    else
    {
        resources->dimension(generator->source().c_str(), [generator](const Dimension &size)
                             { generator->setImageDimensions(size.width, size.height); });
    }
    return generator;
}

Element::Pointer ImageBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<ImageBlock>(*this, data, std::make_shared<const LinkContainer>(*_link, data));
}

bool ImageBlock::compile(bool quiet) const
{
    bool result = _image->source.compile(quiet);
    result = _image->alt.compile(quiet) && result;
    result = _link->link().templ().compile(quiet) && result;
    return _link->titleTemplate().compile(quiet) && result;
}

ImageBlock::ImageGenerator::ImageGenerator(const ImageBlock *block, unsigned flags, std::string source, std::string alt)
    : BlockGenerator(block, flags), _embed((flags & Flags::embedImages) && !(flags & Flags::webVersion)),
      _id(static_cast<unsigned long>(std::hash<std::string>()(source))), _source(std::move(source)),
      _alt(std::move(alt)),
      _width(saturated(static_cast<long double>(block->imageReadOnly().width()), contentWidth(*block)))
{
}

void ImageBlock::ImageGenerator::setImageDimensions(uint64_t width, uint64_t height)
{
    // An unreadable picture measures 0 by 0; its ratio is no number.
    if (width == 0 || height == 0) throw std::runtime_error("Image: Invalid image " + _source);
    const ReadOnly &readOnly = image().imageReadOnly();
    int64_t available = contentWidth(block());
    if (readOnly.width() != 0)
    {
        _width = saturated(static_cast<long double>(readOnly.width()), available);
        return;
    }
    if (readOnly.height() != 0)
    {
        long double scaled = static_cast<long double>(readOnly.height()) / height * width;
        _width = saturated(std::floor(scaled), available);
        return;
    }
    int64_t percent = 100;
    auto text = memberText(readOnly.json.get("width"));
    if (text && text->find('%') != std::string::npos) percent = std::max<int64_t>(100, leadingInteger(*text));
    // Past the available width the exact product no longer matters; below it, it fits in 64 bits.
    long double estimate = static_cast<long double>(width) * static_cast<long double>(percent) / 100;
    if (estimate >= static_cast<long double>(available) + 1)
        _width = saturated(estimate, available);
    else
        _width = saturated(static_cast<long double>(width * static_cast<uint64_t>(percent) / 100), available);
}

void ImageBlock::ImageGenerator::prepare(MIME &mime) const
{
    if (!_embed) return;
    if (_resource)
        mime.embedOnce(_id, *_resource);
    else if (!(flags() & Flags::ignoreErrors))
        throw std::runtime_error("Image: Unable to retrieve image " + _source);
}

void ImageBlock::ImageGenerator::generate(Html::Dom::Element &cell) const
{
    const ReadOnly &readOnly = image().imageReadOnly();
    cell.css("border", "none");
    cell.attribute("align", memberText(readOnly.json.get("align")).value_or("left").c_str());
    const LinkContainer &link = image().link();
    Html::Dom::Element img(cell);
    if (link.link().valid(link.data()))
    {
        Html::Dom::Element anchor = cell.append("a");
        link.readOnly().css(anchor);
        link.attributes(anchor);
        readOnly.anchor.css(anchor);
        readOnly.anchor.attributes(anchor);
        img = anchor.append("img");
    }
    else
    {
        img = cell.append("img");
    }
    readOnly.image.css(img);
    img.attribute("alt", _alt.c_str());
    img.attribute("src", _embed ? _id.cid().c_str() : _source.c_str());
    const std::string &border = img.css("border");
    if (border.empty() || border.find("none") != std::string::npos) img.css("border", "none");
    bool old = readOnly.version.number() <= 26;
    if (readOnly.width() != 0)
        img.css("width", std::to_string(_width) + "px");
    else if (old)
        img.css("width", "auto");
    if (readOnly.height() != 0)
        img.css("height", std::to_string(readOnly.height()) + "px");
    else if (old)
        img.css("height", "auto");
    img.attribute("width", std::to_string(_width).c_str());
    if (readOnly.height() != 0) img.attribute("height", std::to_string(readOnly.height()).c_str());
}

} // namespace Norvander::Responsive
