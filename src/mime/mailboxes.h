#pragma once
#include "mime/addresslist.h"
#include "mime/mailbox.h"

namespace Norvander::Mime
{

/// A comma-separated list of mailboxes, as From and Resent-From hold it.
class Mailboxes : public ItemList<Mailbox>
{
public:
    using ItemList::ItemList;
};

} // namespace Norvander::Mime
