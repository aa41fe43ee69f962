#pragma once
/*
 * The HTML page of a document: the XHTML skeleton (head with the version's
 * style sheet, body, layout tables), one row per enabled block generator, the
 * tracking pixel and, unless the flags say otherwise, the style sheet's rules
 * inlined into style attributes. A non-responsive document's page is its HTML.
 *
 * `Result` asks every block, attachment (unless 0x40) and embedded item for its generator when it is made, which starts
 * the downloads through the resources given; `html` answers once they are in, at once when nothing was downloaded.
 * Everything runs on the thread that runs the resources' event loop; nothing throws: errors reach the callbacks as
 * texts.
 *
 * Rendering a document's HTML page, on the thread that runs its resources: `Generator` (the slots and their
 * defaults: `outerrow` writes a "row" table), `Generators`, `BlockGenerator` (the row nest of tables with margin,
 * padding, background, container properties and device classes; `enabled` by client rule and display conditions; W
 * is the context width less both margins, 0 when they leave none), `IndependentBlock` with its generator cached by
 * the first `prepare`; `Paddings::css`, `Background::color`/`css`, `Font::css`,
 * `AdvancedProperties::css`/`attributes`, `Tracking::store`; `Stylesheet` (`instance()` builds the six generations
 * once, from rule tables where each older set is written as its differences, printing a readable and a minified
 * form; `Version` with `full`, `head` and the parsed `rules`, `Helper::embed`); `HtmlTag`, `HeadTag`, `BodyTag`,
 * `MainTableTag`, `buildPage` (skeleton, rows, tracking pixel, inlining) and `emptyPage()` (XHTML 1.0 Strict
 * document type only); `Result` (prepares every block through `CountedResources`, answers `html` requests in order
 * once the downloads are in, errors as texts, never thrown), `HTMLCreator` (a self-deleting `WrappedResources` that
 * builds into its maker's page document); `RawHtml` (raw HTML parsed by version: libxml2 up to 23, myhtml fragment
 * in 24, myhtml document from 25; `modify` and `modifyLink` work on clones, conditional comments included) with
 * `DomLink`, `DomImage` and `WrappedLinkModifier`.
 *
 * It links: css, html, tessarin.
 */
#include "html/document.h"
#include "html/element.h"
#include "responsive/generator.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Mail
{
class Message;
}

namespace Norvander::Responsive
{

class AdvancedProperties;
class Background;
class DocumentImplementation;
class Resources;
class Version;

/// The "html" root of a page, with the XHTML namespace.
class HtmlTag : public Html::Dom::Element
{
public:
    explicit HtmlTag(Html::Dom::Document &page);
};

/// The head: meta elements, the version's style sheet (chosen by the flags) and the title.
class HeadTag : public Html::Dom::Element
{
public:
    HeadTag(HtmlTag &html, const std::string &title, const Version &version, unsigned flags);
};

class BodyTag : public Html::Dom::Element
{
public:
    explicit BodyTag(HtmlTag &html);
};

/// The innermost layout cell, where the block rows go.
class MainTableTag : public Html::Dom::Element
{
public:
    /// Stands for `body` until initialize().
    explicit MainTableTag(const BodyTag &body) : Html::Dom::Element(body) {}

    /// Builds the body and container tables in `body` and makes this handle stand for the container's cell.
    void initialize(BodyTag &body, const AdvancedProperties &properties, const Background &pageBackground,
                    const Background &contentBackground);
};

/// A new empty page with the XHTML 1.0 Strict document type and no root element.
Html::Dom::Document emptyPage();

/// Builds a responsive document's page into `page`, which holds only its document type. Template errors throw
/// "Personalization: ..." unless the flags ignore errors; what was built by then stays.
void buildPage(Html::Dom::Document &page, const DocumentImplementation &document, const Generators::List &generators,
               unsigned flags, const Tessarin::Data *data);

class Result
{
public:
    using HtmlCallback = std::function<void(Html::Dom::Document &&page, const std::vector<std::string> &errors)>;
    using MimeCallback =
        std::function<void(const std::shared_ptr<Mail::Message> &message, const std::list<std::string> &errors)>;
    using MimeStringCallback = std::function<void(std::string &&message, const std::list<std::string> &errors)>;

    /// Prepares every block through `resources`, which must live until the last download has answered.
    Result(const std::shared_ptr<const DocumentImplementation> &document, Resources *resources, unsigned flags,
           const std::shared_ptr<const Tessarin::Data> &data);
    virtual ~Result() = default;

    /// Calls back exactly once: at once when every download has answered, else from the last answer. With
    /// errors (and the flags not ignoring them) the page is empty.
    void html(const HtmlCallback &callback) const;

    /// The page's message: with errors (and the flags not ignoring them) an empty one; else the items' and blocks'
    /// parts, the Subject and text part, the page as HTML part (also when empty), the headers and the keys.
    void mime(const MimeCallback &callback) const;
    /// The same message as text, signed with its keys.
    void mimeString(const MimeStringCallback &callback) const;

    bool ready() const;

    /// Shared by copies, queued requests and the counting resources' final callback.
    struct Members;

private:
    std::shared_ptr<Members> _members;
};

} // namespace Norvander::Responsive
