#pragma once
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/counter.h"
#include "mime/delimdetector.h"
#include "mime/headerfield.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Norvander::Mime
{

class Address;

/// What the mailbox list, the group and the address list share: skipping a bad item, writing items with ", ".
class AddressList
{
public:
    /// The bytes up to the next byte of `stops` or the end, comments and quoted strings taken whole.
    static size_t skip(const char *data, size_t size, const char *stops);
    /// Whether the byte is one of `stops`; a NUL byte never is (strchr would find the terminator).
    static bool stop(const char *stops, char c) { return c != '\0' && strchr(stops, c) != nullptr; }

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

    template <class Item>
    static bool encodable(const std::vector<std::shared_ptr<Item>> &items, const Capabilities &capabilities)
    {
        if (capabilities.eightbit) return true;
        for (const auto &item : items)
            if (!item->encodable(capabilities)) return false;
        return true;
    }

    /**
     * Reads comma-separated items (parsed not strict) into `items`. An item must be followed by a byte of `after`
     * or the end; a bad item throws when `strict` and is otherwise skipped up to the next byte of `stops`.
     */
    template <class Item>
    static uint64_t parse(std::vector<std::shared_ptr<Item>> &items, const char *data, size_t size, bool strict,
                          const char *after, const char *stops)
    {
        DelimDetector detector(',',
                               [&](const char *item, size_t left) -> size_t
                               {
                                   // An empty group's semicolon ends its member list.
                                   if (item[0] == ';') return 0;
                                   try
                                   {
                                       auto parsed = std::make_shared<Item>(item, left, false);
                                       size_t taken = parsed->consumed();
                                       if (taken < left && !AddressList::stop(after, item[taken]))
                                           throw std::runtime_error("characters left behind target");
                                       items.push_back(std::move(parsed));
                                       return taken;
                                   }
                                   catch (const std::runtime_error &)
                                   {
                                       if (strict) throw;
                                       return skip(item, left, stops);
                                   }
                               });
        return detector.parse(data, size);
    }
};

/// A comma-separated list field of mailboxes or targets.
template <class Item> class ItemList : public HeaderField
{
public:
    /// Strict: every item must parse and the whole text must be used; otherwise bad items are skipped.
    ItemList(const char *data, size_t size, bool strict) : size(AddressList::parse(items, data, size, strict, ",", ","))
    {
        if (strict && this->size < size) throw std::runtime_error("Did not manage to process everything");
    }

    bool contains(const Address &address) const
    {
        for (const auto &item : items)
            if (item->contains(address)) return true;
        return false;
    }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override
    {
        return AddressList::write(items, capabilities, result, persistent);
    }
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override
    {
        return AddressList::write(items, capabilities, result, persistent);
    }
    /// Through one word wrapper over the line-length filter, so that folds fall between words.
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override
    {
        LineCounter counter(result);
        {
            Filter::WordWrap wrap(&counter, capabilities.lengths);
            AddressList::write(items, capabilities, &wrap, persistent);
        }
        return counter.total;
    }
    bool encodable(const Capabilities &capabilities) const override
    {
        return AddressList::encodable(items, capabilities);
    }

    std::vector<std::shared_ptr<Item>> items;
    uint64_t size = 0;
};

} // namespace Norvander::Mime
