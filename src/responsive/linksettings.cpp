#include "responsive/linksettings.h"

#include "html/url.h"

#include <boost/regex.hpp>

#include <fnmatch.h>

namespace Norvander::Responsive
{

namespace
{

/// "unique" and "last": true, any string, or a number whose integer part is not 0.
bool truth(const JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
        return value.boolean();
    case fjson_type_string:
        return true;
    case fjson_type_int:
    case fjson_type_double:
        return value.numeric() != 0;
    default:
        return false;
    }
}

/// Null for an expression that cannot be compiled.
std::shared_ptr<const boost::regex> compiled(const char *expression)
{
    try
    {
        return std::make_shared<const boost::regex>(expression, boost::regex::perl | boost::regex::icase);
    }
    catch (...)
    {
        return nullptr;
    }
}

/// An expression that cannot be compiled or matched never blocks a setting.
bool regexMatches(const boost::regex *regex, const std::string &text)
{
    if (regex == nullptr) return true;
    try
    {
        return boost::regex_match(text, *regex);
    }
    catch (...)
    {
        return true;
    }
}

} // namespace

LinkSetting::LinkSetting(const Version &version, const JSON::Value &json) : _json(json)
{
    json.get("params").members([&](const char *name, const JSON::Value &value)
                               { _params.emplace(name, Template(version, value)); });
    // Every link of every recipient is checked against the same few expressions.
    auto expressions = std::make_shared<Expressions>();
    for (const JSON::Value &condition : {json, json.get("url"), json.get("domain"), json.get("path")})
    {
        const char *regex = condition.get("regex").c_str();
        if (regex != nullptr) expressions->emplace_back(condition.object(), compiled(regex));
    }
    _expressions = std::move(expressions);
}

LinkSetting::LinkSetting(const LinkSetting &other, const Tessarin::Data *data)
    : _json(other._json), _params(other._params), _data(data), _expressions(other._expressions)
{
}

bool LinkSetting::check(const JSON::Value &condition, const std::string &text) const
{
    // A condition that is not an object has none of the members and therefore holds.
    const char *contains = condition.get("contains").c_str();
    if (contains != nullptr && text.find(contains) == std::string::npos) return false;
    const char *match = condition.get("match").c_str();
    if (match != nullptr && fnmatch(match, text.c_str(), 0) != 0) return false;
    const char *equals = condition.get("equals").c_str();
    if (equals != nullptr && text != equals) return false;
    const char *regex = condition.get("regex").c_str();
    if (regex == nullptr) return true;
    for (const auto &[object, expression] : *_expressions)
        if (object == condition.object()) return regexMatches(expression.get(), text);
    // A condition from elsewhere than this setting's own members.
    auto expression = compiled(regex);
    return regexMatches(expression.get(), text);
}

bool LinkSetting::matches(const Html::Url &url) const
{
    if (!check(_json, url.host)) return false;
    if (_json.contains("url") && !check(_json.get("url"), url.str())) return false;
    if (_json.contains("domain") && !check(_json.get("domain"), url.host)) return false;
    if (_json.contains("path") && !check(_json.get("path"), url.path)) return false;
    return true;
}

void LinkSetting::apply(Html::Url &url) const
{
    for (const auto &[name, value] : _params)
    {
        try
        {
            std::string text = value.process(_data, true);
            for (auto entry = url.vars.find(name); entry != url.vars.index().end() && entry->first == name;)
                entry = url.vars.erase(entry);
            url.vars.add(name, text);
        }
        catch (const std::exception &)
        {
            // One parameter that cannot be added leaves the others.
        }
    }
    const char *protocol = _json.get("protocol").c_str();
    if (protocol != nullptr) url.protocol = protocol;
}

LinkSettings::LinkSettings(const Version &version, const JSON::Value &links)
{
    if (links.type() != fjson_type_array) return;
    _settings.reserve(links.size());
    for (size_t i = 0, size = links.size(); i < size; ++i)
        _settings.emplace_back(version, links.get(int(i)));
}

LinkSettings::LinkSettings(const LinkSettings &other, const Tessarin::Data *data)
{
    _settings.reserve(other._settings.size());
    for (const auto &setting : other._settings)
        _settings.emplace_back(setting, data);
}

void LinkSettings::replaceLink(Link &link) const
{
    try
    {
        const char *text = link.url();
        std::string address = text != nullptr ? text : "";
        Html::Url url(address.data(), address.size());
        bool applied = false;
        for (const auto &setting : _settings)
        {
            if (applied && truth(setting.json().get("unique"))) continue;
            if (!setting.matches(url)) continue;
            setting.apply(url);
            applied = true;
            if (truth(setting.json().get("last"))) break;
        }
        if (applied) link.url(url.str().c_str());
    }
    catch (...)
    {
        // The new address is written only at the end, so a failure leaves the link as it was.
    }
}

} // namespace Norvander::Responsive
