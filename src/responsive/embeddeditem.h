#pragma once
/*
 * The files a document's message carries as inline parts with a Content-ID, so
 * that its HTML shows them from the message: given inline as base64 ("data") or
 * by URL ("url"), with a file name that is a personalisation template and by
 * which the HTML's "src" attributes name them, and a fixed "id". They follow
 * attachments step by step (attachment.h).
 */
#include "foundation/json/value.h"
#include "mime/contentid.h"
#include "responsive/generator.h"
#include "responsive/itemlist.h"
#include "responsive/template.h"

#include <memory>
#include <string>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

class Resource;
class Resources;
class Version;

class EmbeddedItem
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        JSON::Value json;
        Template name;
        /// As written, brackets and all; the same for every recipient.
        std::string id;
    };

    EmbeddedItem(std::shared_ptr<const ReadOnly> readOnly, const Tessarin::Data *data)
        : _readOnly(std::move(readOnly)), _data(data)
    {
    }
    EmbeddedItem(const EmbeddedItem &) = delete;
    EmbeddedItem &operator=(const EmbeddedItem &) = delete;
    virtual ~EmbeddedItem() = default;

    virtual bool compile(bool silent) const;
    virtual std::shared_ptr<const EmbeddedItem> personalize(const Tessarin::Data *data) const = 0;
    /// Throws "Invalid content-id: ..." for an id that is none, and for online items "Embedded: Item without url.".
    virtual std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const = 0;

    static std::shared_ptr<const EmbeddedItem> create(const Version &version, const JSON::Value &value);

    std::string name() const { return _readOnly->name.process(_data, false); }
    Mime::ContentID contentId() const { return Mime::ContentID(_readOnly->id.data(), _readOnly->id.size()); }
    const std::shared_ptr<const ReadOnly> &readOnly() const { return _readOnly; }
    const Tessarin::Data *data() const { return _data; }

private:
    std::shared_ptr<const ReadOnly> _readOnly;
    const Tessarin::Data *_data;
};

class RawEmbeddedItem : public EmbeddedItem
{
public:
    using ReadOnly = ItemType;

    class RawEmbeddedItemGenerator : public Generator
    {
    public:
        RawEmbeddedItemGenerator(unsigned flags, const RawEmbeddedItem *item, Mime::ContentID id)
            : _flags(flags), _item(item), _id(std::move(id))
        {
        }
        void prepare(MIME &mime) const override;

    private:
        unsigned _flags;
        const RawEmbeddedItem *_item;
        Mime::ContentID _id;
    };

    RawEmbeddedItem(const Version &version, const JSON::Value &json);
    RawEmbeddedItem(const RawEmbeddedItem &other, const Tessarin::Data *data);

    std::shared_ptr<const EmbeddedItem> personalize(const Tessarin::Data *data) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;

    const std::string &content() const { return _content; }
    const char *type() const { return _raw->type(); }

private:
    std::string _content;
    std::shared_ptr<const ReadOnly> _raw;
};

class OnlineEmbeddedItem : public EmbeddedItem
{
public:
    using ReadOnly = ItemUrl;

    class OnlineEmbeddedItemGenerator : public Generator
    {
    public:
        OnlineEmbeddedItemGenerator(unsigned flags, const OnlineEmbeddedItem *item, Mime::ContentID id)
            : _flags(flags), _item(item), _id(std::move(id))
        {
        }
        void prepare(MIME &mime) const override;

        /// The download's answer; throws "Embedded: Unable to retrieve item ..." for none.
        void downloaded(const std::shared_ptr<const Resource> &resource, const std::string &url) const;

    private:
        unsigned _flags;
        const OnlineEmbeddedItem *_item;
        Mime::ContentID _id;
        mutable std::shared_ptr<const Resource> _resource;
    };

    OnlineEmbeddedItem(const Version &version, const JSON::Value &json);
    OnlineEmbeddedItem(const OnlineEmbeddedItem &other, const Tessarin::Data *data);

    bool compile(bool silent) const override;
    std::shared_ptr<const EmbeddedItem> personalize(const Tessarin::Data *data) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;

    std::string url() const { return _online->url.process(data(), true); }

private:
    std::shared_ptr<const ReadOnly> _online;
};

/// A document's embedded items, in document order.
class Embedded : public ItemList<EmbeddedItem>
{
public:
    using ItemList::ItemList;
};

} // namespace Norvander::Responsive
