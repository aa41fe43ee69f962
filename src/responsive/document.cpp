/*
 * Implements the Document operations that derive new documents. Each builds or obtains another
 * DocumentImplementation from the current one and wraps it in a new handle, leaving this handle on
 * its old implementation.
 */
#include "responsive/document.h"

#include "dynamic/xml.h"
#include "responsive/variables.h"
#include "tessarin/data.h"

#include <stdexcept>

namespace Norvander::Responsive
{

Document::Document(const JSON::Value &json) : _implementation(std::make_shared<DocumentImplementation>(json))
{
    if (!XML::available()) throw std::runtime_error("Missing libxml2");
}

std::shared_ptr<Document> Document::personalize(const Tessarin::Data &data) const
{
    return std::make_shared<Document>(std::make_shared<DocumentImplementation>(*_implementation, data));
}

std::shared_ptr<Document> Document::personalize(Tessarin::Data &&data) const
{
    return std::make_shared<Document>(std::make_shared<DocumentImplementation>(*_implementation, std::move(data)));
}

std::shared_ptr<Document> Document::personalize(const JSON::Value &data) const
{
    Variables variables(data);
    // The cast selects the overload taking template data by const reference; variables lives only
    // until this call returns.
    return personalize(static_cast<const Tessarin::Data &>(variables));
}

std::shared_ptr<Document> Document::modify(Modifier &modifier) const
{
    return std::make_shared<Document>(std::make_shared<DocumentImplementation>(*_implementation, modifier));
}

Document Document::expand(const Restrictions &restrictions) const
{
    return Document(_implementation->expand(restrictions));
}

void Document::expand(Resources *resources, const std::function<void(Document &&document)> &callback) const
{
    // An empty callback is refused here, before any expansion starts, rather than when the answer
    // arrives. The lambda holds its own copy of the callback and does not capture this, so neither
    // has to outlive the call.
    if (!callback) throw std::bad_function_call();
    _implementation->expand(resources, [callback](std::shared_ptr<DocumentImplementation> &&expanded)
                            { callback(Document(std::move(expanded))); });
}

} // namespace Norvander::Responsive
