/*
 * Converts a body from one transfer encoding to another by pushing it through a chain of filters
 * that ends in a counter before the result. The constructor builds the chain backwards, encoder
 * side first and decoder side last, with `next` at the current entry. Closing takes it down from
 * the entry, which flushes it, and gives the number of bytes written.
 */
#include "mime/translator.h"

#include "foundation/filter/append.h"
#include "foundation/filter/base64decode.h"
#include "foundation/filter/base64encode.h"
#include "foundation/filter/forceend.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/quotedprintabledecode.h"
#include "foundation/filter/quotedprintableencode.h"
#include "foundation/filter/split.h"
#include "foundation/filter/strip.h"

namespace Norvander::Mime
{

using Encoding = ContentTransferEncoding::Encoding;

// The stage is built from the old `next` before `next` moves to it. Stages live on the heap, so
// their pointers to each other survive growth of the vector.
template <class Stage, class... Arguments> void Translator::add(Arguments &&...arguments)
{
    _filters.push_back(std::make_unique<Stage>(std::forward<Arguments>(arguments)...));
    next = _filters.back().get();
}

Translator::Translator(const ContentTransferEncoding &from, const ContentTransferEncoding &to, Result *result)
    : Filter(&_counter), _counter(result)
{
    auto source = static_cast<Encoding>(from.value);
    auto target = static_cast<Encoding>(to.value);
    // Built from the tail: each stage is made on the one after it.
    if (source == target)
    {
        add<Norvander::Filter::ForceEnd>(next, "\r\n", 2);
        // Binary data skips this stage because its CR and LF bytes are content, not line ends.
        if (source != ContentTransferEncoding::Binary) add<Norvander::Filter::NewlineConverter>(next, "\r\n", 2, 0);
        return;
    }
    switch (target)
    {
    case ContentTransferEncoding::Base64:
        // Data meets these in reverse: it is encoded, split into lines of 76 characters and given
        // a final line break.
        add<Norvander::Filter::Append>(next, "\r\n", 2);
        add<Norvander::Filter::Split>(next, 76, "\r\n");
        add<Norvander::Filter::Base64Encode>(next);
        break;
    case ContentTransferEncoding::QuotedPrintable:
        add<Norvander::Filter::ForceEnd>(next, "\r\n", 2);
        add<Norvander::Filter::QuotedPrintableEncode>(next);
        break;
    case ContentTransferEncoding::Binary:
        break;
    default:
        add<Norvander::Filter::ForceEnd>(next, "\r\n", 2);
        add<Norvander::Filter::NewlineConverter>(next, "\r\n", 2, 0);
        break;
    }
    // Decoders are added last and so see the data first. Base64 to quoted-printable runs Strip,
    // Base64Decode, QuotedPrintableEncode, ForceEnd, then the counter.
    if (source == ContentTransferEncoding::Base64)
    {
        add<Norvander::Filter::Base64Decode>(false, next);
        add<Norvander::Filter::Strip>(next, "\r\n\t ");
    }
    else if (source == ContentTransferEncoding::QuotedPrintable)
        add<Norvander::Filter::QuotedPrintableDecode>(next);
}

Translator::~Translator()
{
    close();
}

uint64_t Translator::close()
{
    // Removes the entry stage first, so what it releases on destruction still flows through living
    // stages. Clearing the vector in one call would not guarantee that order.
    while (!_filters.empty())
        _filters.pop_back();
    // Leaves no pointer to a destroyed stage, and a second close, as from the destructor, finds
    // nothing to do.
    next = &_counter;
    return _counter.total;
}

} // namespace Norvander::Mime
