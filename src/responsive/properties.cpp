#include "responsive/properties.h"

#include "html/element.h"
#include "responsive/camelcase.h"
#include "responsive/version.h"

namespace Norvander::Responsive
{

std::optional<std::string> memberText(const JSON::Value &value)
{
    if (value.type() == fjson_type_null) return std::nullopt;
    if (value.type() == fjson_type_string) return std::string(value.c_str(), value.size());
    return std::string(value.c_str());
}

void AdvancedProperties::css(Html::Dom::Element &element) const
{
    _css.members(
        [&element](const char *name, const JSON::Value &value)
        {
            if (auto text = memberText(value)) element.css(name, std::move(*text));
        });
}

void AdvancedProperties::attributes(Html::Dom::Element &element) const
{
    _attributes.members(
        [&element](const char *name, const JSON::Value &value)
        {
            if (auto text = memberText(value)) element.attribute(name, text->c_str());
        });
}

std::optional<std::string> Background::color() const
{
    JSON::Value color = _json.get("background").get("color");
    if (color.type() != fjson_type_null) return memberText(color);
    return memberText(CamelCase(_json).get("backgroundColor"));
}

void Background::css(Html::Dom::Element &element) const
{
    if (auto text = color()) element.css("background-color", std::move(*text));
}

void Font::css(Html::Dom::Element &element) const
{
    // Versions up to 17 wrote these defaults; later ones leave unset values to the mail client.
    bool old = _version->number() <= 17;
    auto value = [this](const char *name) { return memberText(CamelCase(_json).get(name)); };
    std::optional<std::string> family = value("family"), color = value("color"), lineHeight = value("lineHeight");
    std::optional<std::string> weight, style;
    if (old)
    {
        if (!family) family = "Arial, Helvetica, sans-serif";
        if (!color) color = "#000000";
        if (!lineHeight) lineHeight = "1em";
    }
    else
    {
        weight = value("weight");
        style = value("style");
    }
    std::optional<std::string> size = value("size");
    const std::pair<const char *, std::optional<std::string> *> properties[] = {
        {"font-family", &family}, {"color", &color},      {"line-height", &lineHeight},
        {"font-weight", &weight}, {"font-style", &style}, {"font-size", &size}};
    for (const auto &[name, text] : properties)
        if (*text) element.css(name, std::move(**text));
}

} // namespace Norvander::Responsive
