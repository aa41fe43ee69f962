/*
 * Assembles a snapshot of signing keys and answers which of them apply to a message. Construction
 * runs strictly in member order: keys are loaded and pruned, patterns are built over the
 * survivors, and the always list is drawn from the global patterns. All three refer to the same
 * Key objects by pointer, so the keys may not change afterwards.
 */
#include "dkim/settings.h"

#include "dns/hostname.h"
#include "mail/extdkimkey.h"
#include "mail/message.h"

#include <algorithm>

namespace DKIM
{

Always::Always(const Patterns &patterns)
{
    // Two global rows for one key add it once, so it is not attached twice to the same message.
    for (const auto &pattern : patterns.all())
        if (pattern.kind == Pattern::global && !contains(pattern.key)) _keys.push_back(pattern.key);
}

bool Always::contains(const Key *key) const
{
    return std::find(_keys.begin(), _keys.end(), key) != _keys.end();
}

// Called from the initializer list so that the keys are complete before the patterns look them up.
// Pruning must come first: a pattern made earlier would keep a pointer to a dropped key, whereas
// now its row fails the lookup and is skipped.
const Keys &Settings::load(Keys &keys, Norvander::Sql::Connection &connection,
                           const std::shared_ptr<const Settings> &current)
{
    keys.initialize(&connection, current ? &current->_keys : nullptr);
    keys.prune();
    return keys;
}

Settings::Settings(Norvander::Sql::Connection &connection, const std::shared_ptr<const Settings> &current)
    : _patterns(load(_keys, connection, current), &connection), _always(_patterns)
{
}

void Settings::attach(const Key &key, Norvander::Mail::Message *message, const char *authservid)
{
    // the copies share the key material with the settings
    if (key.dkim)
        message->addDkimKey(Norvander::Mail::ExtDkimKey(Norvander::Mime::DkimKey(key.signing()), key.headers.names(),
                                                        key.expire, key.priority, key.oversign, key.canonicalization));
    if (authservid != nullptr && key.arc)
        message->addArcKey(
            Norvander::Mail::ArcKey(Norvander::Mime::DkimKey(key.signing()), authservid, key.expire, key.oversign));
}

bool Settings::always(Norvander::Mail::Message *message, const char *authservid) const
{
    for (const Key *key : _always.keys())
        attach(*key, message, authservid);
    return !_always.keys().empty();
}

bool Settings::search(const Norvander::Dns::Hostname &domain, const std::function<void(const Key &)> &callback,
                      bool skipAlways) const
{
    // A domain without a UTF-8 form is searched as an empty string, which global patterns still
    // match.
    const char *text = domain.utf8() == nullptr ? "" : domain.utf8();
    std::vector<const Key *> found;
    for (const auto &pattern : _patterns.all())
    {
        // A key with several matching patterns is handed over at its first match, so pattern order
        // decides the callback order; testing this before the match also saves needless regex
        // work.
        if (std::find(found.begin(), found.end(), pattern.key) != found.end()) continue;
        if (skipAlways && _always.contains(pattern.key)) continue;
        if (!pattern.match(text)) continue;
        callback(*pattern.key);
        found.push_back(pattern.key);
    }
    return !found.empty();
}

} // namespace DKIM
