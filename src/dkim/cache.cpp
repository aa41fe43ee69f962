/*
 * Attaches the always keys to a message on each call, then those of its From domain: from the
 * remembered matches, or on first sight from a pattern search whose hits are stored as they are
 * attached. The stored pointers belong to the bound settings, so rebinding must empty both
 * collections.
 */
#include "dkim/cache.h"

#include "dkim/settings.h"
#include "mail/message.h"
#include "mime/mailbox.h"

namespace DKIM
{

Cache &Cache::operator=(const Settings *settings)
{
    _settings = settings;
    _matches.clear();
    _nomatches.clear();
    return *this;
}

bool Cache::applyto(Norvander::Mail::Message *message, const char *authservid)
{
    if (_settings == nullptr || _settings->keys().empty()) return false;
    bool result = _settings->always(message, authservid);
    const Norvander::Mime::Mailbox *from = message->from();
    if (from == nullptr) return result;
    const Norvander::Dns::Hostname &domain = from->address.hostname;
    if (_nomatches.count(domain) != 0) return result;
    auto [first, last] = _matches.equal_range(domain);
    if (first != last)
    {
        for (auto at = first; at != last; ++at)
            Settings::attach(*at->second, message, authservid);
        return true;
    }
    // A domain with two hits gets two entries, and its next message attaches both without a
    // search.
    bool found = _settings->search(
        domain,
        [this, &domain, message, authservid](const Key &key)
        {
            _matches.emplace(domain, &key);
            Settings::attach(key, message, authservid);
        },
        true);
    if (found) return true;
    _nomatches.insert(domain);
    return result;
}

} // namespace DKIM
