#include "responsive/result.h"

#include "html/xmlstring.h"
#include "responsive/blockgenerator.h"
#include "responsive/countedresources.h"
#include "responsive/implementation.h"
#include "responsive/mime.h"
#include "responsive/rawhtml.h"
#include "responsive/stylesheet.h"

#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

// Pages declare XHTML 1.0 Strict with both identifiers in the public one, as mail clients have always seen them.
constexpr const char *publicIdentifier =
    "-//W3C//DTD XHTML 1.0 Strict//EN http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd";
constexpr const char *xhtmlNamespace = "http://www.w3.org/1999/xhtml";

Html::Dom::Element newRoot(Html::Dom::Document &page)
{
    XML::xmlNode *root = XML::xmlNewDocNode(page.doc(), nullptr, Html::Dom::xmlString("html"), nullptr);
    XML::xmlAddChild(page.node(), root);
    return Html::Dom::Element(Html::Dom::Node(root));
}

} // namespace

HtmlTag::HtmlTag(Html::Dom::Document &page) : Html::Dom::Element(newRoot(page))
{
    attribute("xmlns", xhtmlNamespace);
}

HeadTag::HeadTag(HtmlTag &html, const std::string &title, const Version &version, unsigned flags)
    : Html::Dom::Element(html.append("head"))
{
    Html::Dom::Element type = append("meta");
    type.attribute("http-equiv", "content-type");
    type.attribute("content", "text/html; charset=utf-8");
    Html::Dom::Element viewport = append("meta");
    viewport.attribute("name", "viewport");
    viewport.attribute("content", "width=device-width");
    // A downlevel-revealed conditional comment: every client but Outlook reads the meta element between.
    appendComment(*this, "[if !mso]><!-- ");
    Html::Dom::Element compatible = append("meta");
    compatible.attribute("http-equiv", "X-UA-Compatible");
    compatible.attribute("content", "IE=edge");
    appendComment(*this, "<![endif]");
    const Stylesheet::Version &sheet = Stylesheet::instance().version(version.number());
    bool whole = sheet.head().compact().empty() || (flags & (Flags::noInlining | Flags::completeStylesheet)) != 0;
    (whole ? sheet.full() : sheet.head()).embed(*this, (flags & Flags::formatted) != 0);
    append("title", title.c_str());
}

BodyTag::BodyTag(HtmlTag &html) : Html::Dom::Element(html.append("body")) {}

void MainTableTag::initialize(BodyTag &body, const AdvancedProperties &properties, const Background &pageBackground,
                              const Background &contentBackground)
{
    Html::Dom::Element frame = body.append("table");
    frame.addClass("body");
    pageBackground.css(frame);
    Html::Dom::Element top = frame.append("tr").append("td");
    top.attribute("valign", "top");
    Html::Dom::Element container = top.append("table");
    container.addClass("container");
    container.attribute("align", "center");
    properties.css(container);
    properties.attributes(container);
    contentBackground.css(container);
    Html::Dom::Element::operator=(container.append("tr").append("td"));
}

Html::Dom::Document emptyPage()
{
    return Html::Dom::Document(nullptr, publicIdentifier);
}

void buildPage(Html::Dom::Document &page, const DocumentImplementation &document, const Generators::List &generators,
               unsigned flags, const Tessarin::Data *data)
{
    const DocumentImplementation::ReadOnly &readOnly = *document.readOnly();
    {
        // The handles write their style attributes when they go, which must be before the rules are inlined.
        HtmlTag html(page);
        std::string title = readOnly.subject().process(data, (flags & Flags::ignoreErrors) != 0);
        HeadTag head(html, title, readOnly.version(), flags);
        BodyTag body(html);
        readOnly.pageBackground().css(body);
        readOnly.font().css(body);
        readOnly.pageProperties().attributes(body);
        readOnly.pageProperties().css(body);
        MainTableTag main(body);
        main.initialize(body, readOnly.contentProperties(), readOnly.pageBackground(), readOnly.contentBackground());
        readOnly.contentProperties().attributes(main);
        readOnly.contentProperties().css(main);
        readOnly.contentBackground().css(main);
        main.css("padding", "0px");
        for (const auto &generator : generators)
            if (generator->enabled(flags)) generator->outerrow(main);
        const Tracking &tracking = *document.tracking();
        if ((flags & Flags::embedImages) != 0 || tracking.forced() || document.images() == 0) tracking.store(body);
    }
    if ((flags & Flags::noInlining) == 0)
        Stylesheet::instance().version(readOnly.version().number()).rules().inlinize(page);
}

struct Result::Members
{
    std::shared_ptr<const DocumentImplementation> document;
    unsigned flags;
    Generators::List blockGenerators;
    Generators::List itemGenerators;
    std::vector<std::function<void(const std::vector<std::string> &)>> pending;
    std::vector<std::string> errors;
    bool ready = false;
    std::shared_ptr<const Tessarin::Data> data;
};

namespace
{

/// The page for one request, given the errors of the preparation; the callback runs outside the try.
void answer(const Result::HtmlCallback &callback, const std::shared_ptr<Result::Members> &members,
            const std::vector<std::string> &errors)
{
    unsigned flags = members->flags;
    if (!errors.empty() && (flags & Flags::ignoreErrors) == 0)
    {
        callback(emptyPage(), errors);
        return;
    }
    bool quiet = (flags & Flags::ignoreErrors) != 0;
    std::vector<std::string> failed;
    Html::Dom::Document page = emptyPage();
    try
    {
        const DocumentImplementation &document = *members->document;
        if (document.readOnly()->responsive())
            buildPage(page, document, members->blockGenerators, flags, members->data.get());
        else
        {
            std::string text = document.rawHtml() ? document.rawHtml()->html()
                                                  : document.readOnly()->content().process(members->data.get(), quiet);
            page = Html::Dom::Document(text.data(), text.size(), "utf-8", true);
        }
    }
    catch (const std::runtime_error &error)
    {
        failed = errors;
        failed.emplace_back(error.what());
    }
    if (failed.empty())
        callback(std::move(page), errors);
    else
        callback(emptyPage(), failed);
}

} // namespace

Result::Result(const std::shared_ptr<const DocumentImplementation> &document, Resources *resources, unsigned flags,
               const std::shared_ptr<const Tessarin::Data> &data)
    : _members(std::make_shared<Members>())
{
    _members->document = document;
    _members->flags = flags;
    _members->data = data;
    auto *counted = new CountedResources(resources,
                                         [members = _members](const std::vector<std::string> &errors)
                                         {
                                             members->ready = true;
                                             members->errors = errors;
                                             auto pending = std::move(members->pending);
                                             members->pending.clear();
                                             for (const auto &request : pending)
                                                 request(members->errors);
                                         });
    _members->blockGenerators.reserve(document->elements().count());
    for (const auto &element : document->elements())
    {
        try
        {
            if (auto generator = element->prepare(counted, flags))
                _members->blockGenerators.push_back(std::move(generator));
        }
        catch (const std::runtime_error &error)
        {
            counted->append(error);
        }
    }
    auto item = [&](const auto &one)
    {
        try
        {
            if (auto generator = one.prepare(counted, flags)) _members->itemGenerators.push_back(std::move(generator));
        }
        catch (const std::runtime_error &error)
        {
            counted->append(error);
        }
    };
    if ((flags & Flags::webVersion) == 0)
        for (const auto &attachment : document->attachments())
            item(*attachment);
    for (const auto &embedded : document->embedded())
        item(*embedded);
    counted->run();
}

void Result::html(const HtmlCallback &callback) const
{
    auto request = [callback, members = _members](const std::vector<std::string> &errors)
    { answer(callback, members, errors); };
    if (_members->ready)
        request(_members->errors);
    else
        _members->pending.push_back(std::move(request));
}

bool Result::ready() const
{
    return _members->ready;
}

void Result::mime(const MimeCallback &callback) const
{
    html(
        [callback, members = _members](Html::Dom::Document &&page, const std::vector<std::string> &errors)
        {
            auto message = std::make_shared<MIME>();
            std::list<std::string> list = std::list<std::string>(errors.begin(), errors.end());
            unsigned flags = members->flags;
            if (!errors.empty() && (flags & Flags::ignoreErrors) == 0) return callback(message, list);
            Errors prepared;
            for (const auto *generators : {&members->itemGenerators, &members->blockGenerators})
                prepareAll(*generators, flags, *message, prepared);
            list.insert(list.end(), prepared.texts().begin(), prepared.texts().end());
            try
            {
                message->texts(*members->document, flags);
                message->page(page, flags);
                message->fields(*members->document, flags);
            }
            catch (const std::runtime_error &error)
            {
                list.emplace_back(error.what());
            }
            callback(message, list);
        });
}

void Result::mimeString(const MimeStringCallback &callback) const
{
    mime([callback](const std::shared_ptr<Mail::Message> &message, const std::list<std::string> &errors)
         { callback(serialise(*message), errors); });
}

} // namespace Norvander::Responsive
