#pragma once
/*
 * Responsive documents: one JSON document of rows and blocks, subject, sender
 * and recipient addresses, extra headers, text version, DKIM keys, tracking
 * pixel and link rewriting rules, parsed once into an immutable document whose
 * texts are templates personalised per recipient.
 *
 * A `Document` is a small handle over a shared `DocumentImplementation`; every
 * operation that changes something gives a new document, and derived documents
 * share what they do not change. Documents and everything derived from them are
 * used by one thread at a time (the templates compile lazily into caches they
 * share), unless `DocumentImplementation::compile` ran before they were shared.
 */
#include "foundation/json/value.h"
#include "responsive/implementation.h"

#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Document
{
public:
    /// Throws "Missing libxml2" when the XML library cannot be loaded, after the parse.
    explicit Document(const JSON::Value &json);
    virtual ~Document() = default;

    JSON::Value json() const { return _implementation->json(); }
    /// The "headers" value as the source holds it, not personalised.
    const JSON::Value &xHeaders() const { return _implementation->readOnly()->headers(); }
    const std::string &name() const { return _implementation->readOnly()->name(); }
    const Version &version() const { return _implementation->readOnly()->version(); }
    uint32_t count() const { return _implementation->elements().count(); }
    uint32_t count(const char *type) const { return _implementation->elements().count(type); }
    /// Template errors throw "Personalization: ...".
    std::string subject() const { return _implementation->subject(); }
    std::string text() const { return _implementation->text(); }
    std::string from() const { return _implementation->from(); }
    /// Quiet: a template error gives the unprocessed address.
    std::string fromAddress() const { return _implementation->fromAddress(); }

    const std::shared_ptr<DocumentImplementation> &implementation() const { return _implementation; }

private:
    std::shared_ptr<DocumentImplementation> _implementation;
};

} // namespace Norvander::Responsive
