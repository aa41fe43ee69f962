#pragma once
#include "openssl/publickey.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DKIM
{

/**
 * The private keys that message records bring, each read and checked once. Reading a key proves it
 * (RSA_check_key's primality tests and a test signature), which costs far more than the signature a message needs,
 * and the records of one sender carry the same key again and again. So the last `bound` distinct key texts are kept,
 * each with the algorithm it was proven for, and a text that failed is kept with its error: a record seen before
 * pays for its signature alone, and a bad key fails again without a second try.
 *
 * Shared by every SMTP worker (`shared()`): a lock guards the list, never the reading, so a worker that reads a new
 * key holds up no other; two workers that meet a new key at once may both read it, and the first one's stays.
 */
class PrivateKeys
{
public:
    /// What `shared()` keeps: about 5 MB for 2048-bit keys.
    static constexpr size_t defaultBound = 1000;

    explicit PrivateKeys(size_t bound = defaultBound);
    PrivateKeys(const PrivateKeys &) = delete;
    PrivateKeys &operator=(const PrivateKeys &) = delete;
    virtual ~PrivateKeys() = default;

    /// The process's own, for the keys of every record.
    static PrivateKeys &shared();

    /// The key of a text that proved itself for `algorithm` (normalised, see Mime::DkimKey), shared with every
    /// caller; throws the text's error (OpenSSL::Exception) when it did not, now or before. `read` tells whether
    /// this call read the text.
    std::shared_ptr<const Norvander::OpenSSL::PrivateKey> get(std::string_view text, const std::string &algorithm,
                                                              bool *read = nullptr);

    /// The texts kept now.
    size_t size() const;

private:
    struct Entry
    {
        /// The algorithm, a line feed, the key's text.
        std::string name;
        std::shared_ptr<const Norvander::OpenSSL::PrivateKey> key;
        /// Why the text gave no key; empty when it did.
        std::string error;
    };

    /// Looks the name up under the lock and makes it the most recent; null when it is not kept.
    const Entry *find(const std::string &name);

    const size_t _bound;
    mutable std::mutex _lock;
    /// The most recently used first.
    std::list<Entry> _entries;
    /// Views into the names of `_entries`, whose nodes never move.
    std::unordered_map<std::string_view, std::list<Entry>::iterator> _index;
};

} // namespace DKIM
