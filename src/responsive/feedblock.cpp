#include "responsive/feedblock.h"

#include "html/entity.h"
#include "responsive/columns.h"
#include "responsive/resources.h"
#include "tessarin/template.h"
#include "xml/rss.h"

#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

/// A new object with the members of the settings (none when they are no object).
JSON::Value copyOf(const JSON::Value &settings)
{
    return settings.type() == fjson_type_object ? settings.clone(true) : JSON::Value(fjson_type_object);
}

JSON::Value objectOnly(const JSON::Value &value)
{
    return value.type() == fjson_type_object ? value : JSON::Value();
}

} // namespace

void DownloadGenerator::prepare(MIME &mime) const
{
    if (_inner) _inner->prepare(mime);
}

void DownloadGenerator::outerrow(Html::Dom::Element &parent) const
{
    if (_inner) _inner->outerrow(parent);
}

void DownloadGenerator::row(Html::Dom::Element &table) const
{
    if (_inner) _inner->row(table);
}

void DownloadGenerator::cell(Html::Dom::Element &parent, size_t width) const
{
    if (_inner) _inner->cell(parent, width);
}

void DownloadGenerator::content(std::shared_ptr<const Container> content, Resources *resources, bool prepareMode)
{
    _content = std::move(content);
    // taken out first, so that it runs once even when it leads back here
    Pending pending = std::move(_pending);
    _pending = nullptr;
    if (pending) pending(_content);
    if (prepareMode) _inner = _content->prepare(resources, _flags);
}

DownloadBlock::DownloadBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json, const char *kind)
    : Element(context, json), _address(std::make_shared<const Template>(
                                  context->version(), json.contains("url") ? json.get("url") : json.get("source"))),
      _kind(kind)
{
}

DownloadBlock::DownloadBlock(const DownloadBlock &other, const Tessarin::Data *data)
    : Element(other, data), _address(other._address), _kind(other._kind)
{
}

std::shared_ptr<DownloadGenerator> DownloadBlock::generator(Resources *resources, unsigned flags, bool prepareMode,
                                                            DownloadGenerator::Pending pending) const
{
    if (context().depth() >= maximumImportDepth)
        throw std::runtime_error(std::string(_kind) + ": Too many nested imports");
    auto generator = std::make_shared<DownloadGenerator>(flags);
    // Waiting before the request: an answer given at once then also runs it inside the download's callback,
    // whose failures the resources record.
    generator->pending(std::move(pending));
    std::string address = _address->process(data(), (flags & Flags::ignoreErrors) != 0);
    // Both stay alive in the callback until the download has answered.
    auto self = std::static_pointer_cast<const DownloadBlock>(shared_from_this());
    resources->raw(address.c_str(),
                   [self, generator, resources, prepareMode, address](const std::shared_ptr<const Resource> &resource)
                   {
                       if (!resource) throw std::runtime_error(self->missing() + address);
                       JSON::Value object(fjson_type_object);
                       object.set("type", JSON::Value("container"));
                       object.set("blocks", self->blocks(*resource, address));
                       auto context = std::make_shared<const ImportedContext>(self->readOnly()->context);
                       auto container = Factory<Container>(context, object)->personalize(self->data());
                       generator->content(std::static_pointer_cast<const Container>(container), resources, prepareMode);
                   });
    return generator;
}

std::shared_ptr<const Generator> DownloadBlock::prepare(Resources *resources, unsigned flags) const
{
    return generator(resources, flags, true, nullptr);
}

void DownloadBlock::expand(Resources *resources, const Callback &callback) const
{
    bool fixed = _address->compile(true) && (!_address->compiled() || !_address->compiled()->personalized());
    if (data() == nullptr && !fixed)
    {
        // fetched when prepared, after personalisation
        callback(shared_from_this());
        return;
    }
    generator(resources, 0, false,
              [resources, callback](const std::shared_ptr<const Container> &content)
              { content->expand(resources, callback); });
}

bool DownloadBlock::compile(bool quiet) const
{
    return _address->compile(quiet);
}

FeedBlock::ReadOnly::ReadOnly(const JSON::Value &json)
    : order{"heading", "image", "html"}, separator(objectOnly(json.get("separator"))),
      heading(objectOnly(json.get("heading"))), image(objectOnly(json.get("image"))), html(objectOnly(json.get("html")))
{
    JSON::Value blocks = json.get("blocks");
    if (blocks.size() == 0) return;
    order.clear();
    if (blocks.type() != fjson_type_array) return;
    for (size_t i = 0, size = blocks.size(); i < size; ++i)
    {
        JSON::Value entry = blocks.get(int(i));
        if (entry.type() == fjson_type_string) order.emplace_back(entry.c_str());
    }
}

FeedBlock::FeedBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : DownloadBlock(context, json, "Feed"), _feed(std::make_shared<const ReadOnly>(json))
{
}

FeedBlock::FeedBlock(const FeedBlock &other, const Tessarin::Data *data)
    : DownloadBlock(other, data), _feed(other._feed)
{
}

Element::Pointer FeedBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<FeedBlock>(*this, data);
}

JSON::Value FeedBlock::blocks(const Resource &resource, const std::string &) const
{
    RSS::Document feed(resource.data(), resource.size());
    JSON::Value separator = copyOf(_feed->separator);
    separator.set("type", JSON::Value("separator"));
    JSON::Value result;
    for (size_t i = 0; i < feed.items.size(); ++i)
    {
        const RSS::Item &item = feed.items[i];
        JSON::Value parts(fjson_type_object);
        JSON::Value heading = copyOf(_feed->heading);
        if (!heading.contains("size")) heading.set("size", JSON::Value(int64_t(3)));
        heading.set("type", JSON::Value("heading"));
        heading.set("content", JSON::Value(Html::Dom::Entity::decode(item.title)));
        heading.set("link", JSON::Value(item.link));
        parts.set("heading", heading);
        if (!item.image.type.empty() && !item.image.url.empty())
        {
            JSON::Value image = copyOf(_feed->image);
            image.set("type", JSON::Value("image"));
            image.set("src", JSON::Value(item.image.url));
            image.set("link", JSON::Value(item.link));
            parts.set("image", image);
        }
        if (!item.description.empty())
        {
            JSON::Value html = copyOf(_feed->html);
            html.set("type", JSON::Value("html"));
            html.set("content", JSON::Value(Html::Dom::Entity::decode(item.description)));
            parts.set("html", html);
        }
        // a missing part is a null entry, which becomes an empty element
        for (const auto &name : _feed->order)
            result.append(parts.get(name.c_str()).clone(true));
        if (i + 1 < feed.items.size()) result.append(separator.clone(true));
    }
    return result;
}

ImportBlock::ImportBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : DownloadBlock(context, json, "Import")
{
}

Element::Pointer ImportBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<ImportBlock>(*this, data);
}

JSON::Value ImportBlock::blocks(const Resource &resource, const std::string &) const
{
    // an empty body would be read up to a zero byte that need not be there
    JSON::Value json = resource.size() != 0 ? JSON::parse(resource.data(), resource.size()) : JSON::Value();
    if (json.type() == fjson_type_array && json.size() > 0) return json;
    if (json.type() == fjson_type_object && json.size() > 0)
    {
        JSON::Value array;
        array.append(json);
        return array;
    }
    throw std::runtime_error("Import: Failed to parse the incoming json");
}

} // namespace Norvander::Responsive
