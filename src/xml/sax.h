#pragma once
/*
 * The XML SAX reader: a document read as a stream of events by libxml2's push
 * parser (1024-byte chunks), handed to a stack of SaxHandler objects. Nothing
 * of the document is kept; every value that survives lives in the handlers,
 * which the caller owns. Any thread; parses run side by side, each with its own
 * state. Options 2144 (silent, no network, no entity substitution, no DTD
 * loading): entities and DTDs that outside input names are never read.
 * libxml2 only through `dynamic`.
 */
#include "dynamic/xml.h"
#include "xml/saxhandler.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

namespace Norvander::XML
{

/// Counts the SAX parses in progress; the first one initialises libxml2's parser. The last one does not clean it
/// up: the HTML tree and the RSS reader use libxml2 on other threads outside this count, and a clean-up under
/// them crashes. The state stays until the process ends.
class SaxInitializer
{
public:
    SaxInitializer();
    SaxInitializer(const SaxInitializer &) = delete;
    SaxInitializer &operator=(const SaxInitializer &) = delete;
    virtual ~SaxInitializer();

    /// Parses in progress (for tests and diagnostics).
    static uint64_t uses();

private:
    static std::mutex _mutex;
    static uint64_t _uses;
};

/// The text of the current buffered run: pieces are collected in the string only once a second piece comes.
class SaxCharBuffer
{
public:
    virtual ~SaxCharBuffer() = default;

    void append(const char *data, size_t size);
    bool empty() const { return _view.empty(); }
    std::string_view text() const { return _view; }
    void clear();

private:
    std::string_view _view;
    std::string _string;
};

class SaxStream;

/// The state of one parse, made inside parseFile, parseData or a SaxStream only.
class Sax
{
public:
    /// True when the whole document was well-formed. The handler (and all it returns) must outlive the call.
    static bool parseFile(SaxHandler *handler, const char *path);
    /// A negative size reads as an empty document (false).
    static bool parseData(SaxHandler *handler, const char *data, int size);
    /// The same for texts beyond an int's range; they go to the library in chunks all the same.
    static bool parseData(SaxHandler *handler, const char *data, size_t size);

    Sax(const Sax &) = delete;
    Sax &operator=(const Sax &) = delete;
    virtual ~Sax();

private:
    friend class SaxStream;

    static constexpr int chunkSize = 1024;
    static constexpr int options = 2144;

    Sax(SaxHandler *handler, const char *chunk, int size);

    /// Passes one chunk; false when the library found an error (or a handler threw, rethrown here).
    bool feed(const char *chunk, int size, bool terminate);
    /// Releases the context; rethrows what a handler threw.
    bool finish(bool result);

    SaxHandler *top() const { return _stack.back(); }
    void flush();
    /// Runs a handler callback; an exception is kept and stops the parser, since it must not unwind through C.
    template <typename Call> void guard(Call &&call);

    static void startDocumentCallback(void *user);
    static void endDocumentCallback(void *user);
    static void startElementCallback(void *user, const xmlChar *name, const xmlChar **attributes);
    static void endElementCallback(void *user, const xmlChar *name);
    static void charactersCallback(void *user, const xmlChar *text, int length);
    static void referenceCallback(void *user, const xmlChar *name);

    SaxInitializer _initializer;
    std::deque<SaxHandler *> _stack;
    xmlParserCtxt *_context = nullptr;
    xmlSAXHandler _table{};
    SaxCharBuffer _buffer;
    bool _unbuffered = false;
    std::exception_ptr _exception;
};

/**
 * A parse fed piece by piece as the text comes (unpacked from an archive or a stream), so that the document is
 * never held whole. The handler (and all it returns) must outlive the object; one thread uses it.
 */
class SaxStream
{
public:
    explicit SaxStream(SaxHandler *handler);
    SaxStream(const SaxStream &) = delete;
    SaxStream &operator=(const SaxStream &) = delete;
    virtual ~SaxStream() = default;

    /// The next piece of the document; false once it is known not to be well-formed (later pieces are ignored).
    /// Rethrows what a handler threw.
    bool feed(const char *data, size_t size);
    /// Ends the document: true when the whole of it was well-formed. Rethrows what a handler threw.
    bool finish();

private:
    Sax _sax;
    bool _failed = false;
    bool _finished = false;
};

} // namespace Norvander::XML
