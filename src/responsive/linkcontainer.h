#pragma once
#include "foundation/json/value.h"
#include "responsive/modifier.h"
#include "responsive/template.h"

#include <forward_list>
#include <memory>
#include <string>

namespace Tessarin
{
class Data;
}

namespace Norvander::Html::Dom
{
class Element;
}

namespace Norvander::Responsive
{

class LinkSettings;

/**
 * The one hyperlink of a link, heading, button or image block: URL and title
 * templates, query parameters merged into the URL, the anchor's style and extra
 * attributes. Made once per block; personalised and modified blocks hold new
 * containers that share the unchanged parts. The texts handed out by
 * `attribute` stay valid as long as the container, so a container must not be
 * read from two threads at once.
 */
class LinkContainer
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, JSON::Value css) : _version(version), _css(std::move(css)) {}
        virtual ~ReadOnly() = default;

        const Version &version() const { return _version; }
        const JSON::Value &css() const { return _css; }
        /// The link's "css" as the anchor's style properties.
        void css(Html::Dom::Element &element) const;

    private:
        const Version &_version;
        JSON::Value _css;
    };

    /// The URL template with the parameters merged into it after personalisation.
    class Link
    {
    public:
        Link(Template url, JSON::Value params) : _url(std::move(url)), _params(std::move(params)) {}
        virtual ~Link() = default;

        /// Personalised (template errors give the source text), then "params" merged into an http or https URL;
        /// a URL that does not parse is used as personalised.
        std::string url(const Tessarin::Data *data) const;
        /// Whether the personalised URL is not empty.
        bool valid(const Tessarin::Data *data) const;

        const Template &templ() const { return _url; }
        const JSON::Value &params() const { return _params; }

    private:
        Template _url;
        JSON::Value _params;
    };

    /// From a link's JSON: a URL string, or an object with "url" (else "href"), "title", "params", "css" and
    /// "attributes". `data` is not owned.
    LinkContainer(const Version &version, const JSON::Value &json, const Tessarin::Data *data);
    /// The personalised container: the same parts and the same attributes object, other data.
    LinkContainer(const LinkContainer &other, const Tessarin::Data *data);
    LinkContainer(const LinkContainer &) = delete;
    LinkContainer &operator=(const LinkContainer &) = delete;
    virtual ~LinkContainer() = default;

    /// "href" and "title" personalised, any other name from the extra attributes (null when absent). The text
    /// lives as long as the container.
    const char *attribute(const char *name) const;
    void attribute(const char *name, const char *value);
    void removeAttribute(const char *name);
    /// Extra attributes, then "href", then "title" (also an empty one).
    void attributes(Html::Dom::Element &element) const;
    /// ("href", url), ("title", title), then the extra attributes that are strings.
    void attributes(const std::function<void(const char *, const char *)> &callback) const;
    /// "url", "params", "title" and "attributes", each only when not empty.
    JSON::Value json() const;

    /// The personalised URL, parameters merged.
    std::string url() const { return _url->url(_data); }
    std::string title() const { return _title->process(_data, true); }

    const ReadOnly &readOnly() const { return *_readOnly; }
    const Link &link() const { return *_url; }
    const Template &titleTemplate() const { return *_title; }
    const Tessarin::Data *data() const { return _data; }
    /// The "attributes" value, as given or as changed.
    const JSON::Value &extraAttributes() const { return _attributes; }

    /// The copy a modifier writes to: the same parts, its own deep copy of the extra attributes.
    std::shared_ptr<LinkContainer> writable() const;

private:
    const char *keep(std::string text) const;

    std::shared_ptr<const ReadOnly> _readOnly;
    std::shared_ptr<const Template> _title;
    std::shared_ptr<const Link> _url;
    JSON::Value _attributes;
    // Stable addresses for the texts handed out; never shrinks. A list, since most containers hand out none and an
    // empty deque already holds a block of its own.
    mutable std::forward_list<std::string> _strings;
    const Tessarin::Data *_data = nullptr;
};

/**
 * A block's link as a modifier sees it: reads go to the container, the first
 * write makes a copy that later reads and writes use. Lives on the stack of one
 * modification; the block made from the copy keeps it.
 */
class ContainerLink : public LinkImpl
{
public:
    explicit ContainerLink(std::shared_ptr<const LinkContainer> container) : _container(std::move(container)) {}

    const char *url() const override { return current().attribute("href"); }
    void url(const char *text) override { attribute("href", text); }
    const char *attribute(const char *name) const override { return current().attribute(name); }
    void attribute(const char *name, const char *value) override { writable().attribute(name, value); }
    void removeAttribute(const char *name) override { writable().removeAttribute(name); }
    void attributes(const std::function<void(const char *, const char *)> &callback) const override
    {
        current().attributes(callback);
    }

    /// Null when nothing was written.
    const std::shared_ptr<LinkContainer> &copy() const { return _copy; }

private:
    const LinkContainer &current() const { return _copy ? *_copy : *_container; }
    LinkContainer &writable();

    std::shared_ptr<const LinkContainer> _container;
    std::shared_ptr<LinkContainer> _copy;
};

/// Offers a block's link, labelled `label`, to `modifier` and then to the block's own settings (when given), unless
/// it has no address or one of the page or a mailto: address. The changed copy, or null when nothing changed.
std::shared_ptr<const LinkContainer> rewritten(const std::shared_ptr<const LinkContainer> &container,
                                               const std::string &label, LinkModifier &modifier,
                                               const LinkSettings *own = nullptr);
/// The same with a link that has no label (null).
std::shared_ptr<const LinkContainer> rewritten(const std::shared_ptr<const LinkContainer> &container, const char *label,
                                               LinkModifier &modifier, const LinkSettings *own = nullptr);

} // namespace Norvander::Responsive
