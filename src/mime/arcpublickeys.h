#pragma once
#include "dns/dkimrecords.h"

#include <map>
#include <set>
#include <string>

namespace Norvander::Dns
{
class Context;
}

namespace Norvander::Mime
{

class ArcSignatures;

/// The key records that one message's ARC chain names. A key is in at most one of the three tables.
class ArcPublicKeys
{
public:
    /// One key: the d= and s= values as written, ordered byte for byte.
    struct Key
    {
        std::string domain;
        std::string selector;
        bool operator<(const Key &other) const
        {
            return domain != other.domain ? domain < other.domain : selector < other.selector;
        }
    };

    struct Error
    {
        std::string message;
        /// A later attempt may succeed (a timeout or SERVFAIL).
        bool temporary = false;
    };

    /// Empty tables, for a caller that fetches the keys itself.
    ArcPublicKeys() = default;
    /// Fetches every key the chain names, one blocking lookup after the other on the calling thread; never throws
    /// for a lookup problem.
    ArcPublicKeys(const Dns::Context &context, const ArcSignatures &signatures);

    /// Records the error unless the key has one already, and takes the key out of `pending`.
    void error(const char *domain, const char *selector, const char *message, bool temporary);

    std::map<Key, Dns::DkimRecords> records;
    std::map<Key, Error> errors;
    std::set<Key> pending;
};

} // namespace Norvander::Mime
