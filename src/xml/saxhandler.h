#pragma once
#include <string_view>

namespace Norvander::XML
{

/// What startElement is handed for an element's attributes. Always empty: no handler reads attributes, so the
/// reader never copies them.
class Attributes
{
};

/**
 * One object of a handler stack that the SAX reader drives. The handler that startElement returns handles the
 * element's content and is handed back to this one's endElement as `child`; returning `this` makes the element
 * transparent, returning null makes the reader skip the element and everything inside it. The reader neither
 * copies nor deletes handlers: the caller keeps every handler alive until the parse returns. Callbacks run on the
 * thread that called the parse; an exception thrown by one stops the parse and leaves parseFile or parseData.
 */
class SaxHandler
{
public:
    virtual ~SaxHandler() = default;

    /// `name` as written, namespace prefix included.
    virtual SaxHandler *startElement(const char *name, const Attributes &attributes)
    {
        (void)name;
        (void)attributes;
        return this;
    }
    /// Told to the parent; `child` is what startElement returned for the element (possibly null).
    virtual void endElement(const char *name, SaxHandler *child)
    {
        (void)name;
        (void)child;
    }
    /// An entity reference the parser could not resolve, by name.
    virtual void reference(const char *name) { (void)name; }
    virtual SaxHandler *startDocument() { return this; }
    virtual void endDocument(SaxHandler *handler) { (void)handler; }
    /// Unbuffered mode only: a run of character data starts; the pieces follow through characters.
    virtual void startCharacters() = 0;
    /// The text is valid during the call only.
    virtual void characters(const std::string_view &text) { (void)text; }
    /// Unbuffered mode only: the run has ended (at the next element boundary).
    virtual void endCharacters() = 0;
    /// True: each run of text between element boundaries arrives in one characters call, at the boundary.
    virtual bool bufferedMode() const = 0;
};

/// The base of every handler of the system: text arrives joined, one call per run.
class SaxBufferedHandler : public SaxHandler
{
public:
    void startCharacters() override {}
    void endCharacters() override {}
    bool bufferedMode() const override { return true; }
};

} // namespace Norvander::XML
