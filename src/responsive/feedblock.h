#pragma once
#include "responsive/element.h"
#include "responsive/generator.h"
#include "responsive/template.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Responsive
{

class Container;
class Resource;

/// Nested downloads stop here: a document that imports itself would otherwise never complete.
inline constexpr unsigned maximumImportDepth = 8;

/// The context of blocks made from a download: the block's own one, one download deeper.
class ImportedContext : public Context
{
public:
    explicit ImportedContext(std::shared_ptr<const Context> parent)
        : _parent(std::move(parent)), _depth(_parent->depth() + 1)
    {
    }

    bool nested() const override { return _parent->nested(); }
    int width() const override { return _parent->width(); }
    const Version &version() const override { return _parent->version(); }
    unsigned depth() const override { return _depth; }

private:
    std::shared_ptr<const Context> _parent;
    unsigned _depth;
};

/**
 * What feed and import generators share: the container made from the download,
 * the generator of that container (prepare mode), and an expansion waiting for
 * the container. Without content (a failed download under 0x08) it writes and
 * adds nothing.
 */
class DownloadGenerator : public Generator
{
public:
    using Pending = std::function<void(const std::shared_ptr<const Container> &)>;

    explicit DownloadGenerator(unsigned flags) : _flags(flags) {}

    void prepare(MIME &mime) const override;
    void outerrow(Html::Dom::Element &parent) const override;
    void row(Html::Dom::Element &table) const override;
    void cell(Html::Dom::Element &parent, size_t width) const override;

    /// Stores the container of the download's blocks, runs the pending expansion, and in prepare mode prepares
    /// the container.
    void content(std::shared_ptr<const Container> content, Resources *resources, bool prepareMode);
    const std::shared_ptr<const Container> &content() const { return _content; }
    void pending(Pending pending) { _pending = std::move(pending); }
    unsigned flags() const { return _flags; }

private:
    unsigned _flags;
    std::shared_ptr<const Container> _content;
    std::shared_ptr<const Generator> _inner;
    Pending _pending;
};

/// Shared by feed and import blocks: the address, the download and both ways of placing its blocks.
class DownloadBlock : public Element
{
public:
    DownloadBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json, const char *kind);
    DownloadBlock(const DownloadBlock &other, const Tessarin::Data *data);

    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    void expand(Resources *resources, const Callback &callback) const override;
    bool compile(bool quiet) const override;

    const Template &address() const { return *_address; }

protected:
    /// The block objects of a download (null: none); throws the block's failure texts.
    virtual JSON::Value blocks(const Resource &resource, const std::string &address) const = 0;
    /// "Unable to retrieve feed " or "Unable to retrieve json ".
    virtual const char *missing() const = 0;

private:
    std::shared_ptr<DownloadGenerator> generator(Resources *resources, unsigned flags, bool prepareMode,
                                                 DownloadGenerator::Pending pending) const;

    std::shared_ptr<const Template> _address;
    const char *_kind;
};

/// The items of an RSS 2.0 feed as heading, image and HTML blocks, with separators between items.
class FeedBlock : public DownloadBlock
{
public:
    class ReadOnly
    {
    public:
        explicit ReadOnly(const JSON::Value &json);
        virtual ~ReadOnly() = default;

        std::vector<std::string> order;
        JSON::Value separator;
        JSON::Value heading;
        JSON::Value image;
        JSON::Value html;
    };

    FeedBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    FeedBlock(const FeedBlock &other, const Tessarin::Data *data);

    const char *type() const override { return "feed"; }
    Pointer personalize(const Tessarin::Data *data) const override;

    const ReadOnly &feedReadOnly() const { return *_feed; }

protected:
    JSON::Value blocks(const Resource &resource, const std::string &address) const override;
    const char *missing() const override { return "Feed: Unable to retrieve feed "; }

private:
    std::shared_ptr<const ReadOnly> _feed;
};

/// The blocks of a downloaded JSON document: one block object or an array of them.
class ImportBlock : public DownloadBlock
{
public:
    ImportBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    ImportBlock(const ImportBlock &other, const Tessarin::Data *data) : DownloadBlock(other, data) {}

    const char *type() const override { return "import"; }
    Pointer personalize(const Tessarin::Data *data) const override;

protected:
    JSON::Value blocks(const Resource &resource, const std::string &address) const override;
    const char *missing() const override { return "Import: Unable to retrieve json "; }
};

} // namespace Norvander::Responsive
