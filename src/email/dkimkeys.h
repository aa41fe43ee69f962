#pragma once
#include "foundation/json/value.h"

namespace Norvander::Mail
{
class Message;
}

namespace Email
{

/**
 * The signing keys a record brings in its "dkim" member: one key object or an
 * array of them. They are read and checked again each time a MIME message is
 * about to be sent, and attached to it for signing (DKIM) and sealing (ARC).
 */
class DkimKeys final
{
public:
    /// An array as it is, one object as an array of it, anything else as no keys.
    explicit DkimKeys(const Norvander::JSON::Value &dkim);

    /**
     * Attaches every key object that reads and attaches without an error; a bad one is passed over without a word,
     * so the message still goes out, signed with the others. `hostname` names the sending MTA, the authentication
     * service of the ARC seals. True when at least one key object was taken.
     */
    bool applyto(Norvander::Mail::Message *message, const char *hostname) const;

    /// Null when the record brought no keys.
    const Norvander::JSON::Value &array() const { return _array; }
    /// The record's member that the keys came from (null when none).
    Norvander::JSON::Value source() const { return _wrapped ? _array.get(0) : _array; }
    /// The record was parsed again: `dkim` is its member as it is there now.
    void rebind(const Norvander::JSON::Value &dkim);

private:
    Norvander::JSON::Value _array;
    /// One key object, held in an array of its own.
    bool _wrapped = false;
};

} // namespace Email
