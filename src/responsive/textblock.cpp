#include "responsive/textblock.h"

#include "html/element.h"
#include "responsive/resources.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Responsive
{

TextBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : content(version, json.contains("content") ? json.get("content") : json.get("source")),
      font(&version, json.get("font")), url(version, json.get("url"))
{
}

TextBlock::TextBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _text(std::make_shared<const ReadOnly>(version(), json))
{
}

TextBlock::TextBlock(const TextBlock &other, const Tessarin::Data *data) : Block(other, data), _text(other._text) {}

JSON::Value TextBlock::json() const
{
    JSON::Value json = Element::json().clone(true);
    std::string url = _text->url.process(data(), true);
    if (!url.empty())
    {
        json.set("url", JSON::Value(url));
        return json;
    }
    std::string content = _text->content.process(data(), true);
    if (!content.empty()) json.set("content", JSON::Value(content));
    return json;
}

std::shared_ptr<const Generator> TextBlock::prepare(Resources *resources, unsigned flags) const
{
    bool quiet = flags & Flags::ignoreErrors;
    auto generator = std::make_shared<TextGenerator>(this, flags);
    generator->text(_text->content.process(data(), quiet));
    if (generator->text().empty())
    {
        std::string url = _text->url.process(data(), quiet);
        if (!url.empty())
        {
            // The generator lives in the callback until the download is answered, which is before the page.
            resources->raw(url.c_str(),
                           [generator, url](const std::shared_ptr<const Resource> &resource)
                           {
                               if (!resource) throw std::runtime_error("HTML: Unable to retrieve content " + url);
                               // A text ends at its first zero byte.
                               const char *data = resource->data();
                               generator->text(data != nullptr ? std::string(data, strnlen(data, resource->size()))
                                                               : std::string());
                           });
        }
    }
    return generator;
}

Element::Pointer TextBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<TextBlock>(*this, data);
}

bool TextBlock::compile(bool quiet) const
{
    return _text->content.compile(quiet) && _text->url.compile(quiet);
}

void TextBlock::TextGenerator::generate(Html::Dom::Element &cell) const
{
    static_cast<const TextBlock &>(block()).textReadOnly().font.css(cell);
    // A line feed at the very end starts no line; a carriage return stays in its line.
    size_t start = 0;
    for (bool first = true;; first = false)
    {
        size_t end = _text.find('\n', start);
        if (!first) cell.append("br");
        appendText(cell, _text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos || end + 1 == _text.size()) break;
        start = end + 1;
    }
}

} // namespace Norvander::Responsive
