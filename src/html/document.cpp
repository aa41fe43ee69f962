/*
 * Parses HTML into a libxml2 tree, manages the ownership of that tree and writes it back as text.
 * A tree comes from parse() or from a new empty document, and release() is where an owning handle
 * frees it, for the destructor as for move assignment. A whole page is serialised through
 * OutputBuffer, whose callback collects the output in a string, while content() dumps top-level
 * elements through memory buffers.
 */
#include "html/document.h"

#include <climits>
#include <memory>
#include <stdexcept>

namespace Norvander::Html::Dom
{

namespace
{

// No implied doctype, no error or warning reports, no network; fragments also get no implied html and body.
// Recovery stays off: libxml2 then stops at nesting depth 256, which bounds every recursive walk over a tree.
constexpr int pageOptions = 2148;
constexpr int fragmentOptions = 10340;

XML::xmlNode *asNode(XML::xmlDoc *document)
{
    return reinterpret_cast<XML::xmlNode *>(document);
}

XML::xmlDoc *parse(const char *bytes, size_t size, const char *charset, bool full)
{
    // libxml2 is initialised once before any thread's first parse; without it the entry point below reports
    // what is missing.
    XML::available();
    // No parser context is made for empty input; it gets a new document straight away.
    if (bytes == nullptr || size == 0) return XML::htmlNewDoc(nullptr, nullptr);
    // libxml2 counts in int: a larger text would be cut or wrap around.
    if (size > size_t(INT_MAX)) throw std::runtime_error("HTML context could not be constructed");
    std::unique_ptr<XML::xmlParserCtxt, void (*)(XML::xmlParserCtxt *)> context(
        XML::htmlCreateMemoryParserCtxt(bytes, int(size)), XML::htmlFreeParserCtxt);
    if (!context) throw std::runtime_error("HTML context could not be constructed");
    XML::htmlCtxtUseOptions(context.get(), full ? pageOptions : fragmentOptions);
    int encoding = XML::xmlParseCharEncoding(charset);
    context->charset = encoding < 0 ? XML_CHAR_ENCODING_NONE : encoding;
    XML::htmlParseDocument(context.get());
    // Ownership of the tree passes to the caller here; the context is freed on return and no
    // longer refers to it.
    XML::xmlDoc *document = context->myDoc;
    context->myDoc = nullptr;
    return document != nullptr ? document : XML::htmlNewDoc(nullptr, nullptr);
}

} // namespace

// libxml2 keeps this as the callback context, so the object must stay at its address until the
// buffer is closed.
OutputBuffer::OutputBuffer()
    : _buffer(XML::xmlOutputBufferCreateIO(onWrite, onClose, this, XML::xmlFindCharEncodingHandler("HTML")))
{
    if (_buffer == nullptr) throw std::runtime_error("failed to allocate output buffer");
}

OutputBuffer::~OutputBuffer()
{
    // Closing may still flush into onWrite; _text is alive then, since members are destroyed after
    // the destructor body.
    XML::xmlOutputBufferClose(_buffer);
}

std::string OutputBuffer::take()
{
    // Without the flush, text still held in libxml2's buffer would be missing from the result.
    XML::xmlOutputBufferFlush(_buffer);
    return std::move(_text);
}

int OutputBuffer::onWrite(void *context, const char *bytes, int size)
{
    static_cast<OutputBuffer *>(context)->_text.append(bytes, size_t(size));
    // Reports every byte as taken; a negative result would tell libxml2 that the write failed.
    return size;
}

int OutputBuffer::onClose(void *)
{
    return 0;
}

Document::Document(const char *bytes, size_t size, const char *charset, bool full)
    : Node(asNode(parse(bytes, size, charset, full)))
{
}

Document::Document(const char *systemId, const char *publicId)
    : Node(asNode(XML::htmlNewDoc(reinterpret_cast<const XML::xmlChar *>(systemId),
                                  reinterpret_cast<const XML::xmlChar *>(publicId))))
{
}

Document::Document(Document &&other) noexcept : Node(other._node), _borrowed(other._borrowed)
{
    // A null node makes the source's release() free nothing, so the tree is not freed twice.
    other._node = nullptr;
}

Document &Document::operator=(Document &&other) noexcept
{
    // Without this check, release() would free the very tree that is to be kept.
    if (this == &other) return *this;
    release();
    _node = other._node;
    _borrowed = other._borrowed;
    other._node = nullptr;
    return *this;
}

Document::~Document()
{
    release();
}

void Document::release() noexcept
{
    // Must run while _node is still set, because doc() is only a cast of it.
    if (_node != nullptr && !_borrowed) XML::xmlFreeDoc(doc());
    _node = nullptr;
}

std::string Document::html(bool format) const
{
    // A moved-from handle has no tree and gives an empty string.
    if (_node == nullptr) return {};
    OutputBuffer output;
    XML::htmlDocContentDumpFormatOutput(output.buffer(), doc(), nullptr, format ? 1 : 0);
    return output.take();
}

namespace
{

// Also looks inside each document type: a lone doctype without children passes, but a declaration
// within it or a comment beside it does not.
bool onlyDocumentTypes(const XML::xmlNode *first)
{
    for (const XML::xmlNode *child = first; child != nullptr; child = child->next)
        if (child->type != XML_DTD_NODE || !onlyDocumentTypes(child->children)) return false;
    return true;
}

} // namespace

bool Document::empty() const
{
    return _node == nullptr || onlyDocumentTypes(_node->children);
}

std::string Document::content() const
{
    std::string result;
    if (_node == nullptr) return result;
    for (XML::xmlNode *child = _node->children; child != nullptr; child = child->next)
    {
        // Children in the order text, p, comment, p give just the two p elements, back to back.
        if (child->type != XML_ELEMENT_NODE) continue;
        std::unique_ptr<XML::xmlBuffer, void (*)(XML::xmlBuffer *)> buffer(XML::xmlBufferCreate(), XML::xmlBufferFree);
        if (!buffer) throw std::bad_alloc();
        XML::xmlNodeDump(buffer.get(), doc(), child, 2, 0);
        // Appends by byte count before the buffer is freed at the end of this pass.
        result.append(reinterpret_cast<const char *>(buffer->content), buffer->use);
    }
    return result;
}

} // namespace Norvander::Html::Dom
