#pragma once
#include "mime/addresslist.h"
#include "mime/target.h"

namespace Norvander::Mime
{

/// An address list with groups, as To, Cc, Bcc, Reply-To and their Resent- forms hold it.
class Targets : public ItemList<Target>
{
public:
    using ItemList::ItemList;
};

} // namespace Norvander::Mime
