#pragma once
#include "foundation/json/value.h"
#include "responsive/conditionbase.h"
#include "responsive/generator.h"
#include "responsive/properties.h"
#include "responsive/version.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

class Elements;
class ImageModifier;
class LinkModifier;
class Modifier;
class Resources;

/// The rendering flags word that every HTML or MIME rendering passes down; mail delivery passes 0.
namespace Flags
{
inline constexpr unsigned formatted = 0x01;
inline constexpr unsigned noInlining = 0x02;
inline constexpr unsigned embedImages = 0x04;
inline constexpr unsigned ignoreErrors = 0x08;
inline constexpr unsigned completeStylesheet = 0x10;
inline constexpr unsigned typeMarkers = 0x20;
inline constexpr unsigned webVersion = 0x40;
} // namespace Flags

/// Four sides in pixels. A JSON integer gives all four, an object each of "left", "right", "top", "bottom".
class Paddings
{
public:
    Paddings() = default;
    explicit Paddings(const JSON::Value &json);
    virtual ~Paddings() = default;

    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;

    /// Writes the sides as the style properties "padding-left", "-right", "-top" and "-bottom" in px.
    void css(Html::Dom::Element &element) const;
};

/// The members of `changed` that `base` lacks or holds with another value.
class ModifiedAttributes : public JSON::Value
{
public:
    ModifiedAttributes(const JSON::Value &base, const JSON::Value &changed);
};

/// Who sees a block: mail or web version, desktop or mobile, and the display conditions.
class Visibility
{
public:
    enum Client : uint8_t
    {
        AnyClient,
        MailOnly,
        WebOnly
    };
    enum Device : uint8_t
    {
        AnyDevice,
        Desktop,
        Mobile
    };

    Visibility() = default;
    Visibility(const Version &version, const JSON::Value &visibility);
    virtual ~Visibility() = default;

    /// The CSS class of the device rule, null without one.
    const char *classname(const Context &context) const;

    Client client() const { return _client; }
    Device device() const { return _device; }
    const Conditions &conditions() const { return _conditions; }

private:
    Client _client = AnyClient;
    Device _device = AnyDevice;
    Conditions _conditions;
};

/**
 * A block of a responsive document. Every element lives in a shared pointer made
 * by its factory and never changes: personalising, modifying and expanding give
 * new elements that share the read-only state. An empty pointer from those means
 * unchanged (modify) or dropped (personalize). Used by one thread at a time.
 */
class Element : public std::enable_shared_from_this<Element>
{
public:
    using Pointer = std::shared_ptr<const Element>;
    using Callback = std::function<void(Pointer &&)>;

    class ReadOnly
    {
    public:
        ReadOnly(std::shared_ptr<const Context> context, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        std::shared_ptr<const Context> context;
        Background background;
        JSON::Value json;
        Visibility visibility;
    };

    Element(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    /// The personalising copy: shares the read-only state and holds `data` (not owned).
    Element(const Element &other, const Tessarin::Data *data);
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
    virtual ~Element() = default;

    /// The stored JSON, shared.
    virtual JSON::Value json() const;
    virtual const char *type() const = 0;
    virtual Pointer modifyImage(ImageModifier &modifier) const;
    virtual Pointer modifyLink(LinkModifier &modifier) const;
    /// Block, then image, then link modification, each on the result of the one before.
    virtual Pointer modify(Modifier &modifier) const;
    /// May start downloads through `resources`; may throw std::runtime_error. Empty: nothing to render.
    virtual std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const = 0;
    /// Calls back once with the expanded element; by default at once, with this element.
    virtual void expand(Resources *resources, const Callback &callback) const;
    virtual Pointer personalize(const Tessarin::Data *data) const = 0;
    virtual int images() const { return 0; }
    /// Template errors throw "Personalization: ..." unless `quiet`, which gives false.
    virtual bool compile(bool quiet) const;

    /// The block for one JSON object, by its "type"; never empty. Constructor errors pass through.
    static Pointer create(const std::shared_ptr<const Context> &context, const JSON::Value &json);

    const std::shared_ptr<const ReadOnly> &readOnly() const { return _readOnly; }
    const Context &context() const { return *_readOnly->context; }
    const Version &version() const { return _readOnly->context->version(); }
    const Visibility &visibility() const { return _readOnly->visibility; }
    const Tessarin::Data *data() const { return _data; }

private:
    std::shared_ptr<const ReadOnly> _readOnly;
    const Tessarin::Data *_data = nullptr;
};

/// Makes a `T` from the context and the JSON in one allocation; its self reference is set by make_shared.
template <typename T> Element::Pointer Factory(const std::shared_ptr<const Context> &context, const JSON::Value &json)
{
    return std::make_shared<T>(context, json);
}

/// A block holding lists of blocks one level down (a columns block's columns), counted with it.
class Nesting
{
public:
    virtual ~Nesting() = default;
    virtual const std::vector<Elements> &lists() const = 0;
};

/// Base of the content blocks: the container cell's properties, margin and padding.
class Block : public Element
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        AdvancedProperties container;
        Paddings margin;
        Paddings padding;
    };

    Block(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    Block(const Block &other, const Tessarin::Data *data);

    const Block::ReadOnly &blockReadOnly() const { return *_blockReadOnly; }

private:
    std::shared_ptr<const Block::ReadOnly> _blockReadOnly;
};

/// A block of an unrecognised type: renders nothing and keeps its JSON for writing the document back.
class Dummy : public Element
{
public:
    Dummy(const std::shared_ptr<const Context> &context, const JSON::Value &json) : Element(context, json) {}
    Dummy(const Dummy &other, const Tessarin::Data *data) : Element(other, data) {}

    const char *type() const override { return "dummy"; }
    std::shared_ptr<const Generator> prepare(Resources *, unsigned) const override { return {}; }
    Pointer personalize(const Tessarin::Data *data) const override;
};

} // namespace Norvander::Responsive
