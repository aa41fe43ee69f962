/*
 * Derives new documents from an existing one by personalizing, modifying or expanding it, and
 * renders documents as HTML, as a MIME message or as the text of one. The source stays as it is: a
 * copy shares its read-only part and replaces what differs. Expanding and rendering come in a
 * callback form, which works on the caller's resources, and a blocking form, which runs a private
 * loop until nothing is outstanding and reports failure by throwing. Both rely on
 * shared_from_this(), so the document must be owned by a shared_ptr.
 */
#include "responsive/countedresources.h"
#include "responsive/downloader.h"
#include "responsive/implementation.h"
#include "responsive/mime.h"
#include "responsive/modifier.h"
#include "responsive/rawhtml.h"
#include "responsive/result.h"
#include "tessarin/data.h"

#include <stdexcept>

namespace Norvander::Responsive
{

// Copies the data, so the new document does not depend on the caller's object; the rvalue form
// below moves it instead.
DocumentImplementation::DocumentImplementation(const DocumentImplementation &other, const Tessarin::Data &data)
    : DocumentImplementation(other, std::make_shared<const Tessarin::Data>(data))
{
}

DocumentImplementation::DocumentImplementation(const DocumentImplementation &other, Tessarin::Data &&data)
    : DocumentImplementation(other, std::make_shared<const Tessarin::Data>(std::move(data)))
{
}

// Members are initialised in the order the class declares them, not in the order of this list, so
// _data has to be declared before the members that are given _data.get().
DocumentImplementation::DocumentImplementation(const DocumentImplementation &other,
                                               std::shared_ptr<const Tessarin::Data> data)
    : _readOnly(other._readOnly), _data(std::move(data)), _elements(other._elements, _data.get()),
      _attachments(other._attachments, _data.get()), _embedded(other._embedded, _data.get()),
      _tracking(other._tracking), _linkSettings(other._linkSettings, _data.get()), _rawHtml(other._rawHtml)
{
    compile();
    // The link settings took in the recipient's data above and now act on content that has done so
    // too. A document that is not responsive has its links in raw HTML rather than in elements;
    // for the others, empty settings save building the elements a second time.
    if (!_readOnly->responsive())
        rewriteRawHtml(_linkSettings);
    else if (!_linkSettings.settings().empty())
        _elements = Elements(_elements, _linkSettings);
}

// The modifier reaches the elements, the raw HTML and the tracking pixel; attachments, embedded
// files and link settings are taken over unchanged.
DocumentImplementation::DocumentImplementation(const DocumentImplementation &other, Modifier &modifier)
    : _readOnly(other._readOnly), _data(other._data), _elements(other._elements, modifier),
      _attachments(other._attachments), _embedded(other._embedded), _tracking(other._tracking),
      _linkSettings(other._linkSettings), _rawHtml(other._rawHtml)
{
    if (!_readOnly->responsive())
    {
        rewriteRawHtml(modifier);
        return;
    }
    JSON::Value pixel = _tracking->json().get("pixel");
    if (modifier.isImageModifier() && pixel.type() != fjson_type_null)
    {
        // _tracking is shared with the source document, so the pixel is changed in a deep copy,
        // and the pointer is replaced only if the modifier did change something.
        TrackingImage tracking(_tracking->json().clone(true));
        Image image(&tracking);
        // A dynamic_cast to a reference throws when the type does not match; the isImageModifier()
        // test above guards against that.
        dynamic_cast<ImageModifier &>(modifier).replaceImage(image);
        if (tracking.changed()) _tracking = std::make_shared<Tracking>(tracking.json());
    }
    // A copy without data leaves compiling to the personalizing constructor, which does it in any
    // case.
    if (_data) compile();
}

void DocumentImplementation::rewriteRawHtml(Modifier &modifier)
{
    try
    {
        // The first rewrite fills in the template with the document's data and parses the result;
        // later rewrites start from the tree kept here, which copies take over.
        if (!_rawHtml)
        {
            uint64_t version = _readOnly->version().number();
            RawHtml::Tree tree = RawHtml::wrap(version, _readOnly->content().process(_data.get(), true));
            // content that is no HTML keeps its template, which the page then processes
            if (!tree) return;
            _rawHtml = std::make_shared<const RawHtml>(version, std::move(tree));
        }
        // A null result keeps the present tree. A changed one replaces the pointer instead of
        // editing the tree, so documents that share the old tree do not notice.
        if (auto changed = _rawHtml->modify(modifier)) _rawHtml = std::move(changed);
    }
    catch (const std::exception &)
    {
        // the document keeps the tree it had before the failing step
    }
}

namespace
{

/// The answer of an asynchronous form, filled by its callback.
template <typename Value> struct Held
{
    // Value-initialised, so that a callback that never runs leaves an empty text or a null
    // message.
    Value value{};
    DocumentImplementation::ErrorList errors;
};

DocumentImplementation::ErrorList listOf(const std::vector<std::string> &errors)
{
    return DocumentImplementation::ErrorList(errors.begin(), errors.end());
}

/// Runs an asynchronous form on a private loop until nothing is outstanding, then throws the first error unless
/// the flags ignore errors.
template <typename Value, typename Start>
Value synchronously(const Restrictions &restrictions, unsigned flags, Start start)
{
    // Declared outside the block because the callbacks write to it by reference: it has to outlive
    // the resources, which are gone before the errors are looked at.
    Held<Value> held;
    {
        DefaultResources resources(restrictions);
        start(&resources, held);
        resources.run();
    }
    // With ignoreErrors the caller gets whatever value was made, possibly an empty one, and does
    // not learn of the errors.
    if (!held.errors.empty() && (flags & Flags::ignoreErrors) == 0) throw std::runtime_error(held.errors.front());
    return std::move(held.value);
}

} // namespace

void DocumentImplementation::expand(Resources *resources, const ExpandCallback &callback) const
{
    // Refuses an empty callback at once, before any download is started, rather than when the
    // result is due.
    if (!callback) throw std::bad_function_call();
    auto self = shared_from_this();
    // The elements' answer and the end of the counted work arrive in separate callbacks; this
    // shared slot carries the new document from the first to the second.
    auto expanded = std::make_shared<std::shared_ptr<DocumentImplementation>>();
    // the counted wrapper records what a block's download callback throws instead of letting it escape
    auto *counted = new CountedResources(resources,
                                         [expanded, callback](const std::vector<std::string> &)
                                         {
                                             // The caller hears back only if a document was made;
                                             // the collected errors are not passed on in this
                                             // form.
                                             if (*expanded) callback(std::move(*expanded));
                                         });
    // Holding self keeps this document alive until the elements have answered.
    _elements.expand(counted, [self, expanded](Elements &&elements)
                     { *expanded = std::make_shared<DocumentImplementation>(*self, std::move(elements)); });
    counted->run();
}

std::shared_ptr<DocumentImplementation> DocumentImplementation::expand(const Restrictions &restrictions) const
{
    auto self = shared_from_this();
    // The callbacks write to these two by reference, which works because both outlive the loop
    // that runs in the block below.
    std::shared_ptr<DocumentImplementation> result;
    std::vector<std::string> errors;
    {
        DefaultResources resources(restrictions);
        auto *counted = new CountedResources(&resources, [&errors](const std::vector<std::string> &collected)
                                             { errors = collected; });
        _elements.expand(counted, [&result, self](Elements &&elements)
                         { result = std::make_shared<DocumentImplementation>(*self, std::move(elements)); });
        counted->run();
        resources.run();
    }
    // There is no flag for ignoring errors here: once a document was made it is returned, even if
    // some downloads failed, and only a missing one throws.
    if (!result) throw std::runtime_error(errors.empty() ? "Expansion did not complete" : errors.front());
    return result;
}

void DocumentImplementation::html(Resources *resources, const HtmlCallback &callback, unsigned flags) const
{
    Result result(shared_from_this(), resources, flags, _data);
    result.html(
        [callback, flags](Html::Dom::Document &&page, const std::vector<std::string> &errors)
        {
            ErrorList list = listOf(errors);
            std::string text;
            // Writing the page out can still fail after it was built. The error then joins the
            // list, and the callback runs all the same, with an empty text.
            try
            {
                text = page.html((flags & Flags::formatted) != 0);
            }
            catch (const std::runtime_error &error)
            {
                list.emplace_back(error.what());
            }
            callback(std::move(text), list);
        });
}

std::string DocumentImplementation::html(const Restrictions &restrictions, unsigned flags) const
{
    // Capturing a plain `this` is enough, as the call does not return before the loop has ended.
    return synchronously<std::string>(restrictions, flags,
                                      [this, flags](Resources *resources, Held<std::string> &held)
                                      {
                                          html(
                                              resources,
                                              [&held](std::string &&page, const ErrorList &errors)
                                              {
                                                  held.value = std::move(page);
                                                  held.errors = errors;
                                              },
                                              flags);
                                      });
}

void DocumentImplementation::mime(Resources *resources, const MimeCallback &callback, unsigned flags) const
{
    // A mail is not the web version, so the flag is dropped. The blocking form passes through here
    // and needs no step of its own.
    flags &= ~Flags::webVersion;
    Result(shared_from_this(), resources, flags, _data).mime(callback);
}

std::shared_ptr<Mail::Message> DocumentImplementation::mime(const Restrictions &restrictions, unsigned flags) const
{
    return synchronously<std::shared_ptr<Mail::Message>>(
        restrictions, flags,
        [this, flags](Resources *resources, Held<std::shared_ptr<Mail::Message>> &held)
        {
            mime(
                resources,
                [&held](const std::shared_ptr<Mail::Message> &message, const ErrorList &errors)
                {
                    held.value = message;
                    held.errors = errors;
                },
                flags);
        });
}

void DocumentImplementation::mimeString(Resources *resources, const MimeStringCallback &callback, unsigned flags) const
{
    // Dropped here as well, because this form does not go through mime().
    flags &= ~Flags::webVersion;
    Result(shared_from_this(), resources, flags, _data).mimeString(callback);
}

std::string DocumentImplementation::mimeString(const Restrictions &restrictions, unsigned flags) const
{
    std::shared_ptr<Mail::Message> message = mime(restrictions, flags);
    // The message can be null when errors are ignored; the text is then empty.
    return message ? serialise(*message) : std::string();
}

} // namespace Norvander::Responsive
