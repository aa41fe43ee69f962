#pragma once
#include "mime/fieldtypes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvander::Mime
{

/// The parsers and writers of the address fields (Sender, From, the recipient lists) as header lines use them.
class AddressFieldType
{
public:
    /// Every address field name with its type; the field type registry starts with them.
    static std::vector<std::pair<std::string, std::shared_ptr<const FieldType>>> all();
};

} // namespace Norvander::Mime
