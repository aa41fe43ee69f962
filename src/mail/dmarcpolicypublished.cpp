/*
 * Fills the published policy either from streamed XML events or from a walk over a parsed tree.
 * Both routes share one name lookup, so they accept the same elements.
 */
#include "mail/dmarcpolicypublished.h"

#include "xml/node.h"

#include <cstring>

namespace Norvander::Mail::DMARC
{

PolicyPublished::PolicyPublished(const XML::Node &node)
{
    node.traverse(
        [this](XML::Node &child)
        {
            if (child.node()->type != XML_ELEMENT_NODE) return true;
            // An element without text reads as the empty text: a string empties, a number stays.
            if (XML::SaxBufferedHandler *handler = member(child.name())) handler->characters(child.textContent());
            return true;
        });
}

// Names must match whole and in case: "P" gives null, which the tree walk skips.
XML::SaxBufferedHandler *PolicyPublished::member(const char *name)
{
    if (std::strcmp(name, "domain") == 0) return &domain;
    if (std::strcmp(name, "adkim") == 0) return &adkim;
    if (std::strcmp(name, "aspf") == 0) return &aspf;
    if (std::strcmp(name, "p") == 0) return &p;
    if (std::strcmp(name, "sp") == 0) return &sp;
    if (std::strcmp(name, "pct") == 0) return &pct;
    if (std::strcmp(name, "fo") == 0) return &fo;
    return nullptr;
}

XML::SaxHandler *PolicyPublished::startElement(const char *name, const XML::Attributes &)
{
    // Staying on this handler for an unknown element lets a known one nested inside it still be
    // read.
    if (XML::SaxHandler *handler = member(name)) return handler;
    return this;
}

} // namespace Norvander::Mail::DMARC
