/*
 * Cuts a comma-separated text into mailboxes and hands the writing of the list to AddressList. The
 * detector calls the lambda for an item, and the lambda returns how many bytes that item took. A
 * broken item ends the parse when strict is set and is otherwise skipped, leaving the items read
 * before it in place.
 */
#include "mime/mailboxes.h"

#include "mime/addresslist.h"
#include "mime/delimdetector.h"

#include <stdexcept>

namespace Norvander::Mime
{

Mailboxes::Mailboxes(const char *data, size_t size, bool strict)
{
    DelimDetector detector(',',
                           [&](const char *item, size_t left) -> size_t
                           {
                               try
                               {
                                   auto mailbox = std::make_shared<Mailbox>(item, left, false);
                                   size_t taken = mailbox->consumed();
                                   // A mailbox must reach the comma or the end of the text. In
                                   // "<a@b>x, <c@d>" the stray "x" rejects the first item before
                                   // it is stored.
                                   if (taken < left && item[taken] != ',')
                                       throw std::runtime_error("characters left behind target");
                                   items.push_back(std::move(mailbox));
                                   return taken;
                               }
                               catch (const std::runtime_error &)
                               {
                                   // Strict parsing passes the item's own error on to the caller
                                   // of the constructor.
                                   if (strict) throw;
                                   return AddressList::skip(item, left, ",");
                               }
                           });
    this->size = detector.parse(data, size);
    if (strict && this->size < size) throw std::runtime_error("Did not manage to process everything");
}

bool Mailboxes::contains(const Address &address) const
{
    for (const auto &item : items)
        if (item->address == address) return true;
    // An empty list contains no address.
    return false;
}

uint64_t Mailboxes::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return AddressList::write(items, capabilities, result, persistent);
}

uint64_t Mailboxes::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    return AddressList::write(items, capabilities, result, persistent);
}

uint64_t Mailboxes::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    return AddressList::wrapped(items, capabilities, result, persistent);
}

bool Mailboxes::encodable(const Capabilities &capabilities) const
{
    return AddressList::encodable(items, capabilities);
}

} // namespace Norvander::Mime
