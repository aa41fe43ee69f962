#pragma once
#include "mime/contentid.h"
#include "responsive/blockgenerator.h"
#include "responsive/element.h"
#include "responsive/linkcontainer.h"
#include "responsive/platform.h"
#include "responsive/properties.h"
#include "responsive/template.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Responsive
{

/// What the follow and share blocks read alike: the JSON, the label and font, and the platforms they own.
class SocialReadOnly
{
public:
    SocialReadOnly(const Version &version, const JSON::Value &json, const char *defaultIcon);
    SocialReadOnly(const SocialReadOnly &) = delete;
    SocialReadOnly &operator=(const SocialReadOnly &) = delete;
    virtual ~SocialReadOnly();

    /// "align" as text, "left" when missing or null.
    std::string align() const;
    /// "icon"."size" as a number when present, else 32.
    int64_t size() const;
    /// "icon"."type" as text, else the block's default.
    std::string iconType() const;

    /// Adds the registered platform of the name, or the fallback one.
    void add(const char *name, const JSON::Value &settings);

    JSON::Value json;
    const Version *version;
    Font font;
    Template label;
    std::vector<const Platform::Base *> platforms;

private:
    const char *_defaultIcon;
};

class Resource;

/**
 * The bar of a follow or share block: a label row over rows of icon buttons, as
 * many per row as fit. Icons are downloaded only to be embedded.
 */
class SocialGenerator : public BlockGenerator
{
public:
    class PlatformGenerator : public std::enable_shared_from_this<PlatformGenerator>
    {
    public:
        PlatformGenerator(const Platform::Base *platform, bool embed, bool lenient, std::string icon, const char *kind);
        virtual ~PlatformGenerator() = default;

        void initEmbed(Resources *resources);
        /// The icon's "img" inside `parent`.
        Html::Dom::Element image(Html::Dom::Element &parent, int64_t size) const;

        const Platform::Base *const platform;
        const bool embed;
        const bool lenient;
        const std::string icon;
        const Mime::ContentID contentId;
        const char *const kind;
        std::shared_ptr<const Resource> resource;
    };

    /// `kind` is "Follow" or "Share", the start of the error texts.
    SocialGenerator(const Block *block, const SocialReadOnly &readOnly, const char *kind, Resources *resources,
                    unsigned flags);

    void prepare(MIME &mime) const override;
    void container(Html::Dom::Element &cell) const override;
    void generate(Html::Dom::Element &cell) const override;

    const std::vector<std::shared_ptr<PlatformGenerator>> &platforms() const { return _platforms; }

protected:
    virtual void button(const PlatformGenerator &platform, Html::Dom::Element &cell) const = 0;

    const SocialReadOnly &_readOnly;

private:
    std::vector<std::shared_ptr<PlatformGenerator>> _platforms;
};

/// A bar of buttons to the sender's accounts on social networks.
class FollowBlock : public Block
{
public:
    class ReadOnly : public SocialReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
    };
    class FollowGenerator;

    FollowBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    FollowBlock(const FollowBlock &other, const Tessarin::Data *data);
    FollowBlock(const FollowBlock &other, LinkModifier &modifier);

    JSON::Value json() const override;
    const char *type() const override { return "follow"; }
    Pointer modifyLink(LinkModifier &modifier) const override;
    /// A new generator every time; starts the icon downloads when embedding.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    int images() const override { return static_cast<int>(_follow->platforms.size()); }

    const ReadOnly &followReadOnly() const { return *_follow; }
    const std::map<const Platform::Base *, FollowLink> &links() const { return _links; }

private:
    std::shared_ptr<const ReadOnly> _follow;
    std::map<const Platform::Base *, FollowLink> _links;
};

/// A bar of buttons that share a page on social networks.
class ShareBlock : public Block
{
public:
    class ReadOnly : public SocialReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        Template description;
    };
    class ShareGenerator;

    ShareBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    ShareBlock(const ShareBlock &other, const Tessarin::Data *data);
    ShareBlock(const ShareBlock &other, LinkModifier &modifier);

    JSON::Value json() const override;
    const char *type() const override { return "share"; }
    Pointer modifyLink(LinkModifier &modifier) const override;
    /// A new generator every time; starts the icon downloads when embedding.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    int images() const override { return static_cast<int>(_share->platforms.size()); }

    const ReadOnly &shareReadOnly() const { return *_share; }
    const LinkContainer &link() const { return *_link; }
    const std::map<const Platform::Base *, ShareLink> &links() const { return _links; }

private:
    std::shared_ptr<const ReadOnly> _share;
    // on the heap: the links point at it
    std::shared_ptr<LinkContainer> _link;
    std::map<const Platform::Base *, ShareLink> _links;
};

} // namespace Norvander::Responsive
