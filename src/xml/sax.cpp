/*
 * Drives libxml2's push parser with small chunks and passes its events to the handler on top of a
 * stack. parseFile and parseData create a Sax, feed it and end it within one call; SaxStream
 * spreads the same steps over several calls. The stack holds the root handler, one entry for the
 * document and one for each open element, so every start pushes and its end pops. Each callback
 * runs inside guard, which keeps a handler's exception until feed can rethrow it outside the
 * library.
 */
#include "xml/sax.h"

#include <algorithm>
#include <climits>
#include <fstream>

namespace Norvander::XML
{

std::mutex SaxInitializer::_mutex;
uint64_t SaxInitializer::_uses = 0;

SaxInitializer::SaxInitializer()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Throws when libxml2 is not loaded, before the count moves. Through the binding's own once-only start, which
    // the RSS reader shares: libxml2's initialisation must not run twice at the same time.
    if (_uses == 0) initialize();
    ++_uses;
}

SaxInitializer::~SaxInitializer()
{
    std::lock_guard<std::mutex> lock(_mutex);
    --_uses;
}

uint64_t SaxInitializer::uses()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _uses;
}

void SaxCharBuffer::append(const char *data, size_t size)
{
    // The parser's text is valid during its callback only: every piece is copied.
    _string.append(data, size);
    // The view is set again after each append because a growing string may move its storage.
    _view = _string;
}

void SaxCharBuffer::clear()
{
    _view = {};
    _string.clear();
}

// The root handler sits at the bottom from the start and is never popped, so top() has an entry to
// return even before the document starts.
Sax::Sax(SaxHandler *handler, const char *chunk, int size) : _stack{handler}
{
    // The initialised marker stays zero: the version-1 interface hands names over as written, prefix included.
    _table.startDocument = &Sax::startDocumentCallback;
    _table.endDocument = &Sax::endDocumentCallback;
    _table.startElement = &Sax::startElementCallback;
    _table.endElement = &Sax::endElementCallback;
    _table.characters = &Sax::charactersCallback;
    _table.reference = &Sax::referenceCallback;
    // The first chunk is only stored here and parsed by the first feed, which is why the options
    // can still be set afterwards.
    _context = xmlCreatePushParserCtxt(&_table, this, chunk, size, nullptr);
    if (_context != nullptr) xmlCtxtUseOptions(_context, options);
}

Sax::~Sax()
{
    // finish leaves a null context behind, so this releases it only when the parse was left early,
    // as by an exception.
    if (_context == nullptr) return;
    xmlClearParserCtxt(_context);
    xmlFreeParserCtxt(_context);
}

bool Sax::feed(const char *chunk, int size, bool terminate)
{
    if (_context == nullptr) return false;
    const bool failed = xmlParseChunk(_context, chunk, size, terminate ? 1 : 0) != 0;
    // Stopping the parser also makes xmlParseChunk report an error. The kept exception is
    // therefore checked before the result, or the caller would see a plain false instead.
    if (_exception) std::rethrow_exception(_exception);
    return !failed;
}

bool Sax::finish(bool result)
{
    if (_context != nullptr)
    {
        xmlClearParserCtxt(_context);
        xmlFreeParserCtxt(_context);
        _context = nullptr;
    }
    return result;
}

bool Sax::parseData(SaxHandler *handler, const char *data, int size)
{
    return parseData(handler, data, static_cast<size_t>(std::max(size, 0)));
}

bool Sax::parseData(SaxHandler *handler, const char *data, size_t size)
{
    // The constructor takes the first chunk and the loop the rest: 2500 bytes go in as 1024, 1024
    // and 452. A text of at most 1024 bytes skips the loop and is parsed by the closing feed.
    const int first = static_cast<int>(std::min<size_t>(size, chunkSize));
    Sax sax(handler, data, first);
    for (size_t offset = first; offset < size; offset += chunkSize)
    {
        const int length = static_cast<int>(std::min<size_t>(size - offset, chunkSize));
        if (!sax.feed(data + offset, length, false)) return sax.finish(false);
    }
    // The terminating call finds what is still missing at the end: an element left open passes
    // every earlier feed and fails here.
    return sax.finish(sax.feed(nullptr, 0, true));
}

bool Sax::parseFile(SaxHandler *handler, const char *path)
{
    std::ifstream file(path, std::ios::binary);
    char buffer[chunkSize] = {};
    // An unopened file or a failed read ends the input where it stands.
    auto read = [&]() -> int
    {
        if (!file.good()) return 0;
        file.read(buffer, chunkSize);
        return static_cast<int>(file.gcount());
    };
    Sax sax(handler, buffer, read());
    // Reusing the buffer is fine although the first chunk is not parsed yet, since libxml2 copies
    // what it is given. A file of 1500 bytes gives 1024, 476 and then 0, because the short read
    // ends the stream's good state.
    for (int length; (length = read()) > 0;)
        if (!sax.feed(buffer, length, false)) return sax.finish(false);
    return sax.finish(sax.feed(nullptr, 0, true));
}

SaxStream::SaxStream(SaxHandler *handler) : _sax(handler, nullptr, 0) {}

bool SaxStream::feed(const char *data, size_t size)
{
    if (_failed || _finished) return !_failed;
    // the library takes the same chunks as from a whole text
    for (size_t offset = 0; offset < size; offset += Sax::chunkSize)
    {
        const int length = static_cast<int>(std::min<size_t>(size - offset, Sax::chunkSize));
        if (!_sax.feed(data + offset, length, false))
        {
            _failed = true;
            // Releases the parser at once instead of keeping it until the stream object goes; the
            // flag keeps later pieces away from it.
            _sax.finish(false);
            return false;
        }
    }
    return true;
}

bool SaxStream::finish()
{
    if (_finished) return !_failed;
    _finished = true;
    if (_failed) return false;
    return _sax.finish(_sax.feed(nullptr, 0, true));
}

template <typename Call> void Sax::guard(Call &&call)
{
    // libxml2 may still deliver events after it was told to stop. They are dropped, so no handler
    // is called after one has thrown and the first exception is the one kept.
    if (_exception) return;
    try
    {
        call();
    }
    catch (...)
    {
        _exception = std::current_exception();
        xmlStopParser(_context);
    }
}

void Sax::flush()
{
    // Must run before the stack changes, so that text reaches the handler it belongs to. In
    // <a>x<b/>y</a>, x is delivered when b starts and y when a ends, both to the handler of a's
    // content.
    if (SaxHandler *handler = top())
    {
        if (!_buffer.empty())
            handler->characters(_buffer.text());
        else if (_unbuffered)
            handler->endCharacters();
    }
    _unbuffered = false;
    _buffer.clear();
}

void Sax::startDocumentCallback(void *user)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax]
        {
            SaxHandler *handler = sax->top();
            // A null handler is pushed as well: it keeps pushes and pops in step, and everything
            // below it is skipped.
            sax->_stack.push_back(handler != nullptr ? handler->startDocument() : nullptr);
        });
}

void Sax::endDocumentCallback(void *user)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax]
        {
            sax->flush();
            if (SaxHandler *handler = sax->top()) handler->endDocument(handler);
            // A document that failed before it started has only the root left; the root stays.
            if (sax->_stack.size() > 1) sax->_stack.pop_back();
        });
}

void Sax::startElementCallback(void *user, const xmlChar *name, const xmlChar **)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax, name]
        {
            sax->flush();
            static const Attributes none;
            SaxHandler *handler = sax->top();
            // Under a null top each nested element pushes another null, so the end of a skipped
            // element uncovers exactly the entry that was there before it.
            sax->_stack.push_back(handler != nullptr ? handler->startElement(reinterpret_cast<const char *>(name), none)
                                                     : nullptr);
        });
}

void Sax::endElementCallback(void *user, const xmlChar *name)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax, name]
        {
            sax->flush();
            if (sax->_stack.size() < 2) return;
            SaxHandler *child = sax->top();
            // The child is popped first so that top() is the parent, which hears of the end even
            // when it returned null for this element. A null parent hears nothing.
            sax->_stack.pop_back();
            if (SaxHandler *parent = sax->top()) parent->endElement(reinterpret_cast<const char *>(name), child);
        });
}

void Sax::charactersCallback(void *user, const xmlChar *text, int length)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax, text, length]
        {
            SaxHandler *handler = sax->top();
            if (handler == nullptr || length <= 0) return;
            const std::string_view piece(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
            // The mode is asked only while no unbuffered run is open; once started, a run stays
            // unbuffered until flush. libxml2 may split text, for example around "&amp;", and
            // buffering joins the pieces again.
            if (!sax->_unbuffered && handler->bufferedMode())
            {
                sax->_buffer.append(piece.data(), piece.size());
                return;
            }
            if (!sax->_unbuffered)
            {
                sax->_unbuffered = true;
                handler->startCharacters();
            }
            handler->characters(piece);
        });
}

void Sax::referenceCallback(void *user, const xmlChar *name)
{
    auto *sax = static_cast<Sax *>(user);
    sax->guard(
        [sax, name]
        {
            // There is no flush here, so a buffered handler gets the reference before the text
            // around it: "a&x;b" gives reference "x", then characters "ab".
            if (SaxHandler *handler = sax->top()) handler->reference(reinterpret_cast<const char *>(name));
        });
}

} // namespace Norvander::XML
