#pragma once
/*
 * The files a document's message carries as attachments: given inline as base64
 * ("data") or by URL ("url"), with a file name that is a personalisation
 * template. Built once from the document's JSON and shared by every copy of the
 * document; personalising gives a cheap copy that points at the copy's data.
 * Preparing one for a rendering starts its download and gives the generator
 * that adds the part once every download of the rendering is in.
 */
#include "foundation/json/value.h"
#include "responsive/generator.h"
#include "responsive/itemlist.h"
#include "responsive/template.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

class Resource;
class Resources;
class Version;

class Attachment
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        JSON::Value json;
        Template name;
    };

    Attachment(std::shared_ptr<const ReadOnly> readOnly, const Tessarin::Data *data)
        : _readOnly(std::move(readOnly)), _data(data)
    {
    }
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;
    virtual ~Attachment() = default;

    /// Template errors throw "Personalization: ..." unless `silent`, which gives false.
    virtual bool compile(bool silent) const;
    /// A copy that uses only `data` (not owned) for its templates.
    virtual std::shared_ptr<const Attachment> personalize(const Tessarin::Data *data) const = 0;
    /// May start a download through `resources`; throws std::runtime_error for an item that cannot be made.
    virtual std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const = 0;

    /// A raw attachment for a string "data", else an online one for a string "url", else none.
    static std::shared_ptr<const Attachment> create(const Version &version, const JSON::Value &value);

    /// The file name for this recipient; a template error throws "Personalization: ...".
    std::string name() const { return _readOnly->name.process(_data, false); }
    const std::shared_ptr<const ReadOnly> &readOnly() const { return _readOnly; }
    const Tessarin::Data *data() const { return _data; }

private:
    std::shared_ptr<const ReadOnly> _readOnly;
    const Tessarin::Data *_data;
};

class RawAttachment : public Attachment
{
public:
    using ReadOnly = ItemType;

    class RawAttachmentGenerator : public Generator
    {
    public:
        RawAttachmentGenerator(unsigned flags, const RawAttachment *attachment) : _flags(flags), _attachment(attachment)
        {
        }
        void prepare(MIME &mime) const override;

    private:
        unsigned _flags;
        const RawAttachment *_attachment;
    };

    RawAttachment(const Version &version, const JSON::Value &json);
    RawAttachment(const RawAttachment &other, const Tessarin::Data *data);

    std::shared_ptr<const Attachment> personalize(const Tessarin::Data *data) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;

    const std::string &content() const { return _content; }
    const char *type() const { return _raw->type(); }

private:
    std::string _content;
    std::shared_ptr<const ReadOnly> _raw;
};

class OnlineAttachment : public Attachment
{
public:
    using ReadOnly = ItemUrl;

    class OnlineAttachmentGenerator : public Generator
    {
    public:
        OnlineAttachmentGenerator(unsigned flags, const OnlineAttachment *attachment)
            : _flags(flags), _attachment(attachment)
        {
        }
        void prepare(MIME &mime) const override;

        /// The download's answer; throws "Attachment: Unable to retrieve attachment ..." for none.
        void downloaded(const std::shared_ptr<const Resource> &resource, const std::string &url) const;

    private:
        unsigned _flags;
        const OnlineAttachment *_attachment;
        mutable std::shared_ptr<const Resource> _resource;
    };

    OnlineAttachment(const Version &version, const JSON::Value &json);
    OnlineAttachment(const OnlineAttachment &other, const Tessarin::Data *data);

    bool compile(bool silent) const override;
    std::shared_ptr<const Attachment> personalize(const Tessarin::Data *data) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;

    /// The URL for this recipient; a template error gives the unprocessed text.
    std::string url() const { return _online->url.process(data(), true); }

private:
    std::shared_ptr<const ReadOnly> _online;
};

/// A document's attachments, in document order.
class Attachments : public ItemList<Attachment>
{
public:
    using ItemList::ItemList;
};

} // namespace Norvander::Responsive
