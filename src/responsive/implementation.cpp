#include "responsive/implementation.h"

#include "responsive/camelcase.h"
#include "responsive/nonempty.h"

#include <cstring>

namespace Norvander::Responsive
{

namespace
{

Version versionOf(const JSON::Value &json)
{
    return Version(json.contains("version") ? json.get("version").numeric() : 28);
}

JSON::Value textOf(const JSON::Value &json)
{
    if (json.contains("text")) return json.get("text");
    return CamelCase(json).get("textVersion");
}

std::string nameOf(const JSON::Value &json)
{
    JSON::Value name = json.contains("name") ? json.get("name") : CamelCase(json).get("templateName");
    const char *text = name.c_str();
    return text != nullptr ? std::string(text, name.type() == fjson_type_string ? name.size() : strlen(text))
                           : std::string("null");
}

/// The headers' values personalised; a member that personalises to nothing keeps its template.
JSON::Value personalHeaders(const JSON::Value &headers, int64_t syntax, const Tessarin::Data *data)
{
    JSON::Value copy = headers.clone(true);
    if (copy.type() != fjson_type_object) return copy;
    std::vector<std::pair<std::string, std::string>> personal;
    copy.members(
        [&](const char *name, const JSON::Value &value)
        {
            if (value.type() == fjson_type_null) return;
            std::string text = Template(syntax, value.c_str()).process(data, true);
            if (!text.empty()) personal.emplace_back(name, std::move(text));
        });
    for (const auto &[name, text] : personal)
        copy.set(name.c_str(), JSON::Value(text));
    return copy;
}

} // namespace

DocumentImplementation::ReadOnly::ReadOnly(const JSON::Value &json)
    : _version(versionOf(json)), _subject(_version, json.get("subject")),
      _pageProperties(json.get("css"), json.get("attributes")), _pageBackground(json),
      _contentBackground(json.get("content")), _font(&_version, json.get("font")), _headers(json.get("headers")),
      _text(_version, textOf(json)),
      _contentProperties(json.get("content").get("css"), json.get("content").get("attributes")),
      _from(_version, CamelCase(json).get("from")), _to(_version, json, "to"), _cc(_version, json, "cc"),
      _bcc(_version, json, "bcc"), _replyTo(_version, CamelCase(json).get("replyTo")), _name(nameOf(json)),
      _source(json), _dkimKeys(json.get("dkim")), _content(_version, json.get("content"))
{
}

bool DocumentImplementation::ReadOnly::responsive() const
{
    return _source.get("content").type() == fjson_type_object;
}

JSON::Value DocumentImplementation::ReadOnly::json(const Tessarin::Data *data) const
{
    if (data == nullptr) return _source;
    NonEmpty result(_source.clone(true));
    result.set("subject", _subject.process(data, true));
    result.set("text", _text.process(data, true));
    result.set("from", _from.json(data, true));
    result.set("to", _to.json(data, true));
    result.set("cc", _cc.json(data, true));
    result.set("bcc", _bcc.json(data, true));
    result.set("replyTo", _replyTo.json(data, true));
    result.set("headers", personalHeaders(_headers, _version.syntax(), data));
    if (!responsive()) result.set("content", _content.process(data, true));
    return result.value();
}

DocumentImplementation::DocumentImplementation(const JSON::Value &json)
    : _readOnly(std::make_shared<const ReadOnly>(json)),
      _elements(_readOnly, json.contains("content") ? json.get("content") : json.get("rows")),
      _attachments(_readOnly->version(), json.get("attachments")),
      _embedded(_readOnly->version(), json.get("embedded")),
      _tracking(std::make_shared<Tracking>(json.get("tracking"))),
      _linkSettings(_readOnly->version(), json.get("rewrite").get("links"))
{
}

DocumentImplementation::DocumentImplementation(const DocumentImplementation &other, Elements elements)
    : _readOnly(other._readOnly), _data(other._data), _elements(std::move(elements)), _attachments(other._attachments),
      _embedded(other._embedded), _tracking(other._tracking), _linkSettings(other._linkSettings),
      _rawHtml(other._rawHtml)
{
}

void DocumentImplementation::compile() const
{
    const ReadOnly &ro = *_readOnly;
    ro.subject().compile(false);
    ro.text().compile(false);
    auto address = [](const Address &one)
    {
        one.name().compile(false);
        one.address().compile(false);
    };
    address(ro.from());
    for (const Addresses *list : {&ro.to(), &ro.cc(), &ro.bcc()})
        for (const auto &one : list->list())
            address(one);
    address(ro.replyTo());
    for (const auto &element : _elements)
        element->compile(false);
    for (const auto &attachment : _attachments)
        attachment->compile(false);
    for (const auto &item : _embedded)
        item->compile(false);
    for (const auto &setting : _linkSettings.settings())
        for (const auto &[name, param] : setting.params())
            param.compile(false);
}

JSON::Value DocumentImplementation::json() const
{
    JSON::Value source = _readOnly->json(_data.get());
    NonEmpty result(source.clone(true));
    result.set("tracking", _tracking->json());
    if (_readOnly->responsive())
    {
        JSON::Value content = result.value().get("content");
        if (content.type() != fjson_type_object) content = JSON::Value(fjson_type_object);
        content.set("blocks", _elements.json());
        result.set("content", content);
    }
    return result.value();
}

void DocumentImplementation::traverse(const std::function<void(const Element &)> &callback) const
{
    for (const auto &element : _elements)
        callback(*element);
}

void DocumentImplementation::traverse(const std::function<void(const Attachment &)> &callback) const
{
    for (const auto &attachment : _attachments)
        callback(*attachment);
}

void DocumentImplementation::traverse(const std::function<void(const EmbeddedItem &)> &callback) const
{
    for (const auto &item : _embedded)
        callback(*item);
}

int DocumentImplementation::images() const
{
    // Summed as 32-bit integers that wrap, never as signed overflow.
    uint32_t sum = 0;
    for (const auto &element : _elements)
        sum += static_cast<uint32_t>(element->images());
    return static_cast<int>(sum);
}

std::string DocumentImplementation::subject() const
{
    return _readOnly->subject().process(_data.get(), false);
}

std::string DocumentImplementation::text() const
{
    return _readOnly->text().process(_data.get(), false);
}

std::string DocumentImplementation::from() const
{
    return _readOnly->from().mailbox(_data.get(), false);
}

std::string DocumentImplementation::fromAddress() const
{
    return _readOnly->from().address().process(_data.get(), true);
}

} // namespace Norvander::Responsive
