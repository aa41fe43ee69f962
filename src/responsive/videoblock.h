#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/linkcontainer.h"
#include "responsive/linksettings.h"
#include "responsive/modifier.h"
#include "responsive/template.h"

#include <boost/regex.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Norvander::Responsive
{

class Resource;
class VideoProvider;

/// One recognised video: its provider, its identifier and the address of its still.
class VideoThumbnail
{
public:
    VideoThumbnail(const VideoProvider *provider, std::string id);

    std::string embed() const;
    int64_t width(int64_t available) const;
    int64_t height(int64_t available) const;

    const VideoProvider &provider() const { return *_provider; }
    const std::string &id() const { return _id; }
    const std::string &image() const { return _image; }

private:
    const VideoProvider *_provider;
    std::string _id;
    std::string _image;
};

/// A video service: the address forms it recognises, its player and the natural size of its videos.
class VideoProvider
{
public:
    explicit VideoProvider(const char *name) : _name(name) {}
    virtual ~VideoProvider() = default;

    /// Throws "Video: This is not a <provider> video" for an address of another kind.
    virtual VideoThumbnail parse(const std::string &url) const = 0;
    virtual std::string embed(const std::string &id) const = 0;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;

    const char *name() const { return _name; }

private:
    const char *const _name;
};

class YouTube : public VideoProvider
{
public:
    YouTube();
    VideoThumbnail parse(const std::string &url) const override;
    std::string embed(const std::string &id) const override;
    int64_t width() const override { return 480; }
    int64_t height() const override { return 360; }

private:
    boost::regex _long;
    boost::regex _short;
};

class Vimeo : public VideoProvider
{
public:
    Vimeo();
    VideoThumbnail parse(const std::string &url) const override;
    std::string embed(const std::string &id) const override;
    int64_t width() const override { return 640; }
    int64_t height() const override { return 360; }

private:
    boost::regex _form;
};

/// The registry of video providers, asked in order.
class VideoProviders
{
public:
    VideoProviders();
    /// The first provider's thumbnail; throws "Video: Invalid video URL: <url>" when none knows the address.
    VideoThumbnail parse(const std::string &url) const;

private:
    std::vector<std::shared_ptr<const VideoProvider>> _providers;
};

/// The still of a YouTube or Vimeo video, linked to the video; the player itself in the web version with "embed".
class VideoBlock : public Block
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        Template url;
        JSON::Value json;
        LinkSettings settings;
    };

    class VideoGenerator : public BlockGenerator
    {
    public:
        VideoGenerator(const VideoBlock *block, unsigned flags, VideoThumbnail thumbnail, std::string url);

        void prepare(MIME &mime) const override;
        void generate(Html::Dom::Element &cell) const override;

        void resource(std::shared_ptr<const Resource> resource) { _resource = std::move(resource); }
        const VideoThumbnail &thumbnail() const { return _thumbnail; }

        static const VideoProviders _providers;

    private:
        const VideoBlock &video() const { return static_cast<const VideoBlock &>(block()); }

        VideoThumbnail _thumbnail;
        // the personalised address of the video
        std::string _url;
        std::shared_ptr<const Resource> _resource;
    };

    VideoBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    VideoBlock(const VideoBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> link);

    /// The stored JSON with the link written back; the address as given.
    JSON::Value json() const override;
    const char *type() const override { return "video"; }
    Pointer modifyLink(LinkModifier &modifier) const override;
    /// A new generator every time; throws "Video: Invalid video URL: <url>" for an unknown address.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    bool compile(bool quiet) const override;

    const ReadOnly &videoReadOnly() const { return *_video; }
    const LinkContainer &link() const { return *_link; }

private:
    std::shared_ptr<const ReadOnly> _video;
    std::shared_ptr<const LinkContainer> _link;
};

/**
 * A video block's link as modifiers see it: without a link of its own, the
 * video's address (personalised leniently once) stands in, so that rewriting it
 * gives the block an explicit link.
 */
class VideoLink : public ContainerLink
{
public:
    VideoLink(std::shared_ptr<const LinkContainer> container, const Template &url, const Tessarin::Data *data)
        : ContainerLink(std::move(container)), _template(url), _data(data)
    {
    }

    const char *url() const override;

private:
    const Template &_template;
    const Tessarin::Data *_data;
    mutable std::string _url;
    mutable bool _made = false;
};

} // namespace Norvander::Responsive
