#include "responsive/linkcontainer.h"

#include "html/element.h"
#include "html/url.h"
#include "responsive/linksettings.h"
#include "responsive/nonempty.h"
#include "responsive/properties.h"

#include <cstring>

namespace Norvander::Responsive
{

namespace
{

/// "url" wins over "href" as soon as the member exists, even as null.
JSON::Value urlMember(const JSON::Value &json)
{
    if (json.type() == fjson_type_string) return json;
    return json.contains("url") ? json.get("url") : json.get("href");
}

} // namespace

void LinkContainer::ReadOnly::css(Html::Dom::Element &element) const
{
    AdvancedProperties(_css, JSON::Value()).css(element);
}

std::string LinkContainer::Link::url(const Tessarin::Data *data) const
{
    std::string text = _url.process(data, true);
    if (_params.type() != fjson_type_object || _params.size() == 0) return text;
    try
    {
        Html::Url url(text.data(), text.size());
        bool failed = false;
        _params.members(
            [&](const char *name, const JSON::Value &value)
            {
                auto textOf = memberText(value);
                if (!textOf || failed) return;
                for (auto entry = url.vars.find(name); entry != url.vars.index().end() && entry->first == name;)
                    entry = url.vars.erase(entry);
                if (!url.vars.add(name, *textOf)) failed = true;
            });
        return failed ? text : url.str();
    }
    catch (const std::exception &)
    {
        // mailto:, relative and unparsable addresses keep their parameters out.
        return text;
    }
}

bool LinkContainer::Link::valid(const Tessarin::Data *data) const
{
    return !_url.process(data, true).empty();
}

LinkContainer::LinkContainer(const Version &version, const JSON::Value &json, const Tessarin::Data *data)
    : _readOnly(std::make_shared<const ReadOnly>(version, json.get("css"))),
      _title(std::make_shared<const Template>(version, json.get("title"))),
      _url(std::make_shared<const Link>(Template(version, urlMember(json)), json.get("params"))),
      _attributes(json.get("attributes")), _data(data)
{
}

LinkContainer::LinkContainer(const LinkContainer &other, const Tessarin::Data *data)
    : _readOnly(other._readOnly), _title(other._title), _url(other._url), _attributes(other._attributes), _data(data)
{
}

std::shared_ptr<LinkContainer> LinkContainer::writable() const
{
    auto copy = std::make_shared<LinkContainer>(*this, _data);
    copy->_attributes = _attributes.clone(true);
    return copy;
}

const char *LinkContainer::keep(std::string text) const
{
    return _strings.emplace_front(std::move(text)).c_str();
}

const char *LinkContainer::attribute(const char *name) const
{
    if (strcmp(name, "href") == 0) return keep(url());
    if (strcmp(name, "title") == 0) return keep(title());
    JSON::Value value = _attributes.get(name);
    if (value.type() == fjson_type_null) return nullptr;
    return value.c_str();
}

void LinkContainer::attribute(const char *name, const char *value)
{
    const Version &version = _readOnly->version();
    if (strcmp(name, "href") == 0)
        _url = std::make_shared<const Link>(Template(version.syntax(), value != nullptr ? value : ""), JSON::Value());
    else if (strcmp(name, "title") == 0)
        _title = std::make_shared<const Template>(version.syntax(), value != nullptr ? value : "");
    else
        _attributes.set(name, value != nullptr ? JSON::Value(value) : JSON::Value());
}

void LinkContainer::removeAttribute(const char *name)
{
    if (strcmp(name, "href") == 0 || strcmp(name, "title") == 0) attribute(name, "");
    if (_attributes.type() == fjson_type_object) _attributes.remove(name);
}

void LinkContainer::attributes(Html::Dom::Element &element) const
{
    AdvancedProperties(JSON::Value(), _attributes).attributes(element);
    element.attribute("href", url().c_str());
    element.attribute("title", title().c_str());
}

void LinkContainer::attributes(const std::function<void(const char *, const char *)> &callback) const
{
    callback("href", attribute("href"));
    callback("title", attribute("title"));
    _attributes.members(
        [&callback](const char *name, const JSON::Value &value)
        {
            if (value.type() == fjson_type_string) callback(name, value.c_str());
        });
}

JSON::Value LinkContainer::json() const
{
    NonEmpty json{JSON::Value(fjson_type_object)};
    json.set("url", url());
    if (_url->params().type() == fjson_type_object) json.set("params", _url->params());
    json.set("title", title());
    if (_attributes.type() == fjson_type_object) json.set("attributes", _attributes);
    return json.value();
}

LinkContainer &ContainerLink::writable()
{
    if (!_copy) _copy = _container->writable();
    return *_copy;
}

std::shared_ptr<const LinkContainer> rewritten(const std::shared_ptr<const LinkContainer> &container,
                                               const std::string &label, LinkModifier &modifier,
                                               const LinkSettings *own)
{
    return rewritten(container, label.c_str(), modifier, own);
}

std::shared_ptr<const LinkContainer> rewritten(const std::shared_ptr<const LinkContainer> &container, const char *label,
                                               LinkModifier &modifier, const LinkSettings *own)
{
    ContainerLink writable(container);
    Link link(&writable, label);
    if (!link) return {};
    modifier.replaceLink(link);
    if (own != nullptr) own->replaceLink(link);
    return writable.copy();
}

} // namespace Norvander::Responsive
