#pragma once
/*
 * The HTML tree that pages are built in and that the CSS inliner and the mail editor change (namespace
 * `Norvander::Html::Dom`), on one thread per tree, no locks: handles on libxml2's own HTML tree (`Node` with
 * `traverse`, `attribute`, `addClass` and the conversions that throw `std::bad_cast`; `Text`, `Comment`; `Element`
 * with `append` and `css`, whose copies share one `InlineCss` editor and one ownership of an unlinked node, the
 * style written sorted as "name:value;" once, by the last copy); `Document` parsed as a page (options 2148) or a
 * fragment (10340: no implied html and body), never null, serialised through `OutputBuffer` and libxml2's "HTML"
 * encoder, `empty`, `content`; `MSComment`, the inner HTML of a conditional comment written back when it goes;
 * `Attribute`; `Entity::decode` of named references (scanned by hand, no recursion per letter) and
 * `Norvander::Html::empty_string`. libxml2 only through `dynamic`.
 *
 * It links: dynamic.
 */
#include "html/node.h"

#include <cstddef>
#include <string>

namespace Norvander::Html::Dom
{

/// Collects what libxml2's serialiser writes; only for Document::html.
class OutputBuffer
{
public:
    /// Through libxml2's "HTML" encoder, so the text is ASCII with character references.
    OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;
    ~OutputBuffer();

    XML::xmlOutputBuffer *buffer() const { return _buffer; }
    /// Flushes libxml2's buffer and hands over the text.
    std::string take();

private:
    static int onWrite(void *context, const char *bytes, int size);
    static int onClose(void *context);

    XML::xmlOutputBuffer *_buffer;
    std::string _text;
};

/*
 * A libxml2 HTML document, freed with the handle unless it was borrowed from a
 * node. Never null once made from text or from nothing: a parse that yields no
 * document gives an empty one. Move only.
 */
class Document : public Node
{
public:
    /// Parses a whole page (`full`, with implied html and body) or a fragment; an unknown charset name leaves
    /// the encoding to the parser. Empty text gives an empty document with libxml2's default document type.
    /// Throws "HTML context could not be constructed".
    Document(const char *bytes, size_t size, const char *charset, bool full);
    /// An empty document with this document type (either identifier may be null).
    Document(const char *systemId, const char *publicId);
    /// Borrows a document: the handle never frees it.
    explicit Document(XML::xmlDoc *document) : Node(reinterpret_cast<XML::xmlNode *>(document)), _borrowed(true) {}
    /// Takes ownership of a document made elsewhere (a copy, for instance).
    static Document adopt(XML::xmlDoc *document)
    {
        Document result(document);
        result._borrowed = false;
        return result;
    }
    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document() override;

    XML::xmlDoc *doc() const { return reinterpret_cast<XML::xmlDoc *>(_node); }

    /// The page as HTML text, ending with a newline; `format` adds line breaks around block elements.
    /// Throws "failed to allocate output buffer".
    std::string html(bool format) const;
    /// Nothing but document-type nodes.
    bool empty() const;
    /// The top-level elements serialised one after the other; top-level text and comments left out.
    std::string content() const;

private:
    void release() noexcept;

    bool _borrowed = false;
};

} // namespace Norvander::Html::Dom
