#pragma once
#include "mime/contentid.h"
#include "responsive/blockgenerator.h"
#include "responsive/linkcontainer.h"
#include "responsive/linksettings.h"
#include "responsive/modifier.h"
#include "responsive/template.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Resource;

/// The leading decimal integer of a text ("12px" is 12), saturated to the int64 range; 0 without digits.
int64_t leadingInteger(const std::string &text);

/// One picture, optionally linked, sized from the picture itself and the block's "width" and "height".
class ImageBlock : public Block
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        /// A pixel size: the leading integer of a text holding "px", else 0 (a JSON number is no pixel size).
        int64_t width() const { return _width; }
        int64_t height() const { return _height; }

        JSON::Value json;
        const Version &version;
        Template source;
        Template alt;
        LinkSettings settings;
        AdvancedProperties image;
        AdvancedProperties anchor;

    private:
        int64_t _width;
        int64_t _height;
    };

    /**
     * Holds what one rendering of the picture needs: its personalised source and
     * alternative text, its Content-ID, the downloaded file when embedding and the
     * width to write, which the size or the download answer sets before the page
     * is built.
     */
    class ImageGenerator : public BlockGenerator
    {
    public:
        ImageGenerator(const ImageBlock *block, unsigned flags, std::string source, std::string alt);

        /// Adds the downloaded picture as an inline part, unless the message already has its Content-ID.
        void prepare(MIME &mime) const override;
        void generate(Html::Dom::Element &cell) const override;

        /// Sets the width from the measured size; a zero side throws "Image: Invalid image <source>".
        void setImageDimensions(uint64_t width, uint64_t height);
        void resource(std::shared_ptr<const Resource> resource) { _resource = std::move(resource); }

        bool embed() const { return _embed; }
        const Mime::ContentID &id() const { return _id; }
        const std::string &source() const { return _source; }
        int32_t width() const { return _width; }

    private:
        const ImageBlock &image() const { return static_cast<const ImageBlock &>(block()); }

        bool _embed;
        Mime::ContentID _id;
        std::string _source;
        std::string _alt;
        std::shared_ptr<const Resource> _resource;
        int32_t _width;
    };

    ImageBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    ImageBlock(const ImageBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> link);

    /// The stored JSON with the link, "src" and "alt" as personalised (errors tolerated), each when not empty.
    JSON::Value json() const override;
    const char *type() const override { return "image"; }
    Pointer modifyImage(ImageModifier &modifier) const override;
    Pointer modifyLink(LinkModifier &modifier) const override;
    /// A new generator every time; asks for the picture's size, or its bytes when embedding.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    int images() const override { return 1; }
    /// Source, alternative text, link URL and title, all four also after a failure.
    bool compile(bool quiet) const override;

    const ReadOnly &imageReadOnly() const { return *_image; }
    const LinkContainer &link() const { return *_link; }

private:
    std::shared_ptr<const ReadOnly> _image;
    std::shared_ptr<const LinkContainer> _link;
};

} // namespace Norvander::Responsive
