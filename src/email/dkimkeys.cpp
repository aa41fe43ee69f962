#include "email/dkimkeys.h"

#include "dkim/fromjson.h"
#include "mail/extdkimkey.h"
#include "mail/message.h"

#include <stdexcept>
#include <string>

namespace Email
{

DkimKeys::DkimKeys(const Norvander::JSON::Value &dkim)
{
    rebind(dkim);
}

void DkimKeys::rebind(const Norvander::JSON::Value &dkim)
{
    // most messages bring none: no array of their own for them
    _wrapped = dkim.type() == fjson_type_object;
    if (dkim.type() == fjson_type_array)
        _array = dkim;
    else if (_wrapped)
    {
        _array = Norvander::JSON::Value(fjson_type_array);
        _array.append(dkim);
    }
    else
        _array = Norvander::JSON::Value();
}

bool DkimKeys::applyto(Norvander::Mail::Message *message, const char *hostname) const
{
    size_t taken = 0;
    size_t size = _array.size();
    for (size_t index = 0; index < size; ++index)
    {
        try
        {
            DKIM::FromJson key(_array.get(static_cast<int>(index)));
            if (key.dkim)
                message->addDkimKey(Norvander::Mail::ExtDkimKey(Norvander::Mime::DkimKey(key.key), key.headers.names(),
                                                                key.expire, key.priority, key.oversign,
                                                                key.canonicalization));
            if (key.arc)
            {
                if (hostname == nullptr) throw std::runtime_error("no host name to seal for");
                message->addArcKey(
                    Norvander::Mail::ArcKey(Norvander::Mime::DkimKey(key.key), hostname, key.expire, key.oversign));
            }
            ++taken;
        }
        catch (const std::exception &)
        {
            // a key the sender got wrong must not stop the message: it goes out with the keys that work
        }
    }
    return taken > 0;
}

} // namespace Email
