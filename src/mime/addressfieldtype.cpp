/*
 * Maps the address field names to stateless adapters that parse the text strictly on each call,
 * either to write it out again or just to let a parse failure throw.
 */
#include "mime/addressfieldtype.h"

#include "mime/mailbox.h"
#include "mime/mailboxes.h"
#include "mime/targets.h"

namespace Norvander::Mime
{

namespace
{
template <class Field> class Typed : public FieldType
{
public:
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
                    bool) const override
    {
        // The parsed field dies with this call: what it owns must be copied by the result.
        return Field(data, size, true).encode(capabilities, result, false);
    }
    // Parsing is the whole check: the temporary is discarded, and bad text shows as the
    // constructor's exception.
    void validate(const char *data, size_t size) const override { Field(data, size, true); }
};
} // namespace

std::vector<std::pair<std::string, std::shared_ptr<const FieldType>>> AddressFieldType::all()
{
    // One instance can serve several names, because Typed holds no data and its methods are const.
    auto mailbox = std::make_shared<Typed<Mailbox>>();
    auto mailboxes = std::make_shared<Typed<Mailboxes>>();
    auto targets = std::make_shared<Typed<Targets>>();
    std::vector<std::pair<std::string, std::shared_ptr<const FieldType>>> types = {
        {"Sender", mailbox}, {"From", mailboxes}, {"Resent-From", mailboxes}};
    for (const char *name : {"To", "Cc", "Bcc", "Reply-To", "Resent-To", "Resent-Cc", "Resent-Bcc", "Resent-Reply-To"})
        types.emplace_back(name, targets);
    return types;
}

} // namespace Norvander::Mime
