#pragma once
#include "foundation/filter/filter.h"
#include "mime/contenttransferencoding.h"
#include "mime/counter.h"

#include <memory>
#include <vector>

namespace Norvander::Mime
{

/**
 * A chain of filters that turns data stored in one transfer encoding into
 * another, ending in the given result. Its destructor destroys the filters from
 * the head to the tail, so each passes on what it still holds.
 */
class Translator : public Filter::Filter
{
public:
    Translator(const ContentTransferEncoding &from, const ContentTransferEncoding &to, Result *result);
    ~Translator() override;

    /// Ends the data: destroys the filters and returns every byte the result accepted, trailers included.
    uint64_t close();

private:
    template <class Stage, class... Arguments> void add(Arguments &&...arguments);

    Counter _counter;
    // Tail first; the head is the last one.
    std::vector<std::unique_ptr<Norvander::Filter::Filter>> _filters;
};

} // namespace Norvander::Mime
