#pragma once
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/counter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mime
{

/// What the mailbox list, the group and the address list share: skipping a bad item, writing items with ", ".
class AddressList
{
public:
    /// The bytes up to the next byte of `stops` or the end, comments and quoted strings taken whole.
    static size_t skip(const char *data, size_t size, const char *stops);

    /// The items separated by ", "; `Output` is a result or a word wrapper.
    template <class Output, class Item>
    static uint64_t write(const std::vector<std::shared_ptr<Item>> &items, const Capabilities &capabilities,
                          Output *result, bool persistent)
    {
        uint64_t total = 0;
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (i > 0) total += result->append(", ", 2, true);
            total += items[i]->encode(capabilities, result, persistent);
        }
        return total;
    }

    /// The same through one word wrapper over the line-length filter.
    template <class Item>
    static uint64_t wrapped(const std::vector<std::shared_ptr<Item>> &items, const Capabilities &capabilities,
                            Filter::LineLength *result, bool persistent)
    {
        LineCounter counter(result);
        {
            Filter::WordWrap wrap(&counter, capabilities.lengths);
            write(items, capabilities, &wrap, persistent);
        }
        return counter.total;
    }

    template <class Item>
    static bool encodable(const std::vector<std::shared_ptr<Item>> &items, const Capabilities &capabilities)
    {
        if (capabilities.eightbit) return true;
        for (const auto &item : items)
            if (!item->encodable(capabilities)) return false;
        return true;
    }
};

} // namespace Norvander::Mime
