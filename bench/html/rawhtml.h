#pragma once
// The reference side of the page benchmarks: a page built and serialised with libxml2's own calls through
// the run-time binding, as the tree serialises it.
#include "dynamic/xml.h"

#include <cstddef>
#include <string>

namespace RawHtml
{

inline const Norvander::XML::xmlChar *x(const char *text)
{
    return reinterpret_cast<const Norvander::XML::xmlChar *>(text);
}

/// The document as HTML without formatting; frees it.
inline std::string serialise(Norvander::XML::xmlDoc *document)
{
    namespace XML = Norvander::XML;
    std::string page;
    auto collect = [](void *context, const char *bytes, int size)
    {
        static_cast<std::string *>(context)->append(bytes, std::size_t(size));
        return size;
    };
    auto ignore = [](void *) { return 0; };
    XML::xmlOutputBuffer *output =
        XML::xmlOutputBufferCreateIO(+collect, +ignore, &page, XML::xmlFindCharEncodingHandler("HTML"));
    XML::htmlDocContentDumpFormatOutput(output, document, nullptr, 0);
    XML::xmlOutputBufferFlush(output);
    XML::xmlOutputBufferClose(output);
    XML::xmlFreeDoc(document);
    return page;
}

} // namespace RawHtml
