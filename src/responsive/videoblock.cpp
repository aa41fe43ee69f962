#include "responsive/videoblock.h"

#include "html/element.h"
#include "mime/contentid.h"
#include "responsive/hosts.h"
#include "responsive/mime.h"
#include "responsive/nonempty.h"
#include "responsive/properties.h"
#include "responsive/resources.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

/// A host name as a literal part of a regular expression.
std::string literal(const std::string &text)
{
    std::string result;
    for (char c : text)
    {
        if (std::string_view("\\^$.|?*+()[]{}/-").find(c) != std::string_view::npos) result += '\\';
        result += c;
    }
    return result;
}

const std::string scheme = "(https?://)?";
const std::string identifier = "([A-Za-z0-9_-]{11})";
const std::string rest = "([?&/].*)?";

/// The main host, or its cookie-less twin whose first label carries "-nocookie".
std::string youtubeHosts()
{
    std::string host = Hosts::youtube;
    size_t dot = host.find('.');
    return "(" + literal(host.substr(0, dot)) + "(-nocookie)?" + literal(host.substr(dot)) + ")";
}

Mime::ContentID stillId(const Resource &resource)
{
    return Mime::ContentID(static_cast<unsigned long>(std::hash<std::string>()(resource.name())));
}

} // namespace

VideoThumbnail::VideoThumbnail(const VideoProvider *provider, std::string id)
    : _provider(provider), _id(std::move(id)),
      _image("http://" + Hosts::thumbnails + "/" + provider->name() + "/" + _id)
{
}

std::string VideoThumbnail::embed() const
{
    return _provider->embed(_id);
}

int64_t VideoThumbnail::width(int64_t available) const
{
    return std::min(available, _provider->width());
}

int64_t VideoThumbnail::height(int64_t available) const
{
    if (available < _provider->width()) return available * _provider->height() / _provider->width();
    return _provider->height();
}

YouTube::YouTube()
    : VideoProvider("youtube"),
      _long(scheme + "(www\\.)?" + youtubeHosts() + "/(watch\\?v=|v/|e/|embed/)" + identifier + rest),
      _short(scheme + "(" + literal(Hosts::youtubeShort) + ")/" + identifier + rest)
{
}

VideoThumbnail YouTube::parse(const std::string &url) const
{
    boost::smatch match;
    if (boost::regex_match(url, match, _long)) return VideoThumbnail(this, match[6]);
    if (boost::regex_match(url, match, _short)) return VideoThumbnail(this, match[3]);
    throw std::runtime_error("Video: This is not a YouTube video");
}

std::string YouTube::embed(const std::string &id) const
{
    return std::string("https://www.") + Hosts::youtube + "/embed/" + id;
}

Vimeo::Vimeo()
    : VideoProvider("vimeo"),
      _form(scheme + "(www\\.)?" + literal(Hosts::vimeo) + "/((channels/[A-z]+/)|(groups/[A-z]+/videos/))?([0-9]+)")
{
}

VideoThumbnail Vimeo::parse(const std::string &url) const
{
    boost::smatch match;
    if (boost::regex_match(url, match, _form)) return VideoThumbnail(this, match[match.size() - 1]);
    throw std::runtime_error("Video: This is not a Vimeo video");
}

std::string Vimeo::embed(const std::string &id) const
{
    return std::string("https://") + Hosts::vimeoPlayer + "/video/" + id;
}

VideoProviders::VideoProviders() : _providers{std::make_shared<const YouTube>(), std::make_shared<const Vimeo>()} {}

VideoThumbnail VideoProviders::parse(const std::string &url) const
{
    for (const auto &provider : _providers)
    {
        try
        {
            return provider->parse(url);
        }
        catch (const std::runtime_error &)
        {
            // not this provider's: ask the next one
        }
    }
    throw std::runtime_error("Video: Invalid video URL: " + url);
}

const VideoProviders VideoBlock::VideoGenerator::_providers;

VideoBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : url(version, json.contains("url") ? json.get("url") : json.get("source")), json(json),
      settings(version, json.get("rewrite").get("links"))
{
}

VideoBlock::VideoBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _video(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<const LinkContainer>(version(), json.get("link"), nullptr))
{
}

VideoBlock::VideoBlock(const VideoBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> link)
    : Block(other, data), _video(other._video), _link(std::move(link))
{
}

JSON::Value VideoBlock::json() const
{
    NonEmpty json(_video->json.clone(true));
    json.set("link", _link->json());
    return json.value();
}

Element::Pointer VideoBlock::modifyLink(LinkModifier &modifier) const
{
    if (version().number() <= 22 && !_link->link().valid(_link->data())) return {};
    VideoLink impl(_link, _video->url, data());
    Link link(&impl, nullptr);
    if (!link) return {};
    modifier.replaceLink(link);
    _video->settings.replaceLink(link);
    if (!impl.copy()) return {};
    return std::make_shared<VideoBlock>(*this, data(), impl.copy());
}

std::shared_ptr<const Generator> VideoBlock::prepare(Resources *resources, unsigned flags) const
{
    std::string url = _video->url.process(data(), flags & Flags::ignoreErrors);
    auto generator = std::make_shared<VideoGenerator>(this, flags, VideoGenerator::_providers.parse(url), url);
    if ((flags & Flags::embedImages) && !(flags & Flags::webVersion))
    {
        // The generator lives in the callback until the answer, which comes before the page is built.
        resources->raw(generator->thumbnail().image().c_str(),
                       [generator](const std::shared_ptr<const Resource> &resource)
                       {
                           if (!resource)
                               throw std::runtime_error("Video: Unable to retrieve video image " +
                                                        generator->thumbnail().image());
                           generator->resource(resource);
                       });
    }
    return generator;
}

Element::Pointer VideoBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<VideoBlock>(*this, data, std::make_shared<const LinkContainer>(*_link, data));
}

bool VideoBlock::compile(bool quiet) const
{
    bool result = _video->url.compile(quiet);
    result = _link->link().templ().compile(quiet) && result;
    return _link->titleTemplate().compile(quiet) && result;
}

VideoBlock::VideoGenerator::VideoGenerator(const VideoBlock *block, unsigned flags, VideoThumbnail thumbnail,
                                           std::string url)
    : BlockGenerator(block, flags), _thumbnail(std::move(thumbnail)), _url(std::move(url))
{
}

void VideoBlock::VideoGenerator::prepare(MIME &mime) const
{
    if (_resource) mime.embedOnce(stillId(*_resource), *_resource);
}

void VideoBlock::VideoGenerator::generate(Html::Dom::Element &cell) const
{
    const ReadOnly &readOnly = video().videoReadOnly();
    int64_t available = contentWidth(block());
    cell.attribute("align", memberText(readOnly.json.get("align")).value_or("left").c_str());
    std::string width = std::to_string(_thumbnail.width(available));
    std::string height = std::to_string(_thumbnail.height(available));
    if ((flags() & Flags::webVersion) && readOnly.json.get("embed").boolean())
    {
        Html::Dom::Element frame = cell.append("iframe");
        frame.attribute("allowfullscreen", "allowfullscreen");
        frame.attribute("src", _thumbnail.embed().c_str());
        frame.attribute("width", width.c_str());
        frame.attribute("height", height.c_str());
        return;
    }
    Html::Dom::Element anchor = cell.append("a");
    Html::Dom::Element img = anchor.append("img");
    const LinkContainer &link = video().link();
    link.readOnly().css(anchor);
    link.attributes(anchor);
    if (!link.link().valid(link.data())) anchor.attribute("href", _url.c_str());
    img.attribute("src", _resource ? stillId(*_resource).cid().c_str() : _thumbnail.image().c_str());
    img.attribute("width", width.c_str());
    img.css("width", width + "px");
    img.attribute("height", height.c_str());
}

const char *VideoLink::url() const
{
    const char *own = ContainerLink::url();
    if (own != nullptr && *own != '\0') return own;
    if (!_made)
    {
        _url = _template.process(_data, true);
        _made = true;
    }
    return _url.c_str();
}

} // namespace Norvander::Responsive
