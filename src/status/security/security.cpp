/*
 * Keeps what was learned about TLS with a remote IP and answers from it whether a message's
 * demands can be met. Finished connections and failed negotiations write the memory; the queries
 * only read it. The overall state and each host name's entry expire separately, and the queries
 * check the time themselves, so they do not depend on a cleanup having run.
 */
#include "status/security/security.h"
#include "capacity/setting.h"
#include "email/security.h"
#include "email/smarthost.h"
#include "status/security/certificate.h"
#include "status/security/cipher.h"

namespace Status
{

// An entry still counts at the very second it expires. An unknown or outdated name gives `none`,
// which is distinct from `insecure`, where something was seen and fell short. Certificate and
// cipher must both pass, and a missing one counts as a failure.
Security::Known Security::known(const Norvander::Dns::Hostname &host, double now) const
{
    auto it = hosts.find(host);
    if (it == hosts.end() || now > it->second.expires) return Known::none;
    const Used &used = it->second;
    bool strong = used.cipher != nullptr && used.cipher->secure();
    bool trusted = used.certificate != nullptr && used.certificate->certificate().secure(host, 0);
    return strong && trusted ? Known::secure : Known::insecure;
}

// The stricter of the two settings decides. If TLS is not possible, one setting above
// opportunistic is enough for `unsupported`. If it is possible, only "verified" together with a
// current entry known to be insecure gives `insufficient`; without such an entry the message is
// requeued.
Security::Verdict Security::verdict(const Norvander::Dns::Hostname &host, bool possible, int capacity, int demand,
                                    double now) const
{
    bool needs = capacity > Capacity::Security::opportunistic || demand > Email::Security::Opportunistic;
    if (!possible) return needs ? Verdict::unsupported : Verdict::requeue;
    // "required" is TLS whatever the certificate, as "always" is: only "verified" asks for one valid for the name
    bool strong = capacity == Capacity::Security::verified || demand == Email::Security::Verified;
    return strong && known(host, now) == Known::insecure ? Verdict::insufficient : Verdict::requeue;
}

bool Security::nostarttls(const Email::Smarthost &smarthost, double now) const
{
    if (state != 2 || now > expires) return false;
    // With both a username and a password the answer is false even after a failure, so the login
    // is not a reason to go on without TLS.
    return smarthost.username() == nullptr || smarthost.password() == nullptr;
}

void Security::connected(const Norvander::Dns::Hostname &host, bool tls,
                         const std::shared_ptr<const Certificate> &certificate,
                         const std::shared_ptr<const Cipher> &cipher, double now, double seconds)
{
    state = 1;
    starttls = tls ? 1 : 2;
    expires = now + seconds;
    auto it = hosts.find(host);
    if (it == hosts.end())
    {
        // Entries are created only with a cipher, which keeps the rule that a stored one is never
        // null.
        if (cipher == nullptr) return;
        Used &used = hosts[host];
        used.expires = now + seconds;
        used.certificate = certificate;
        used.cipher = cipher;
        return;
    }
    // A plain connection under a name that was encrypted before: what was seen then no longer tells anything.
    if (cipher == nullptr)
    {
        hosts.erase(it);
        return;
    }
    Used &used = it->second;
    used.expires = now + seconds;
    // Two missing certificates count as the same. An equal certificate keeps the object already
    // held, so its remaining time still counts from when that object was built.
    bool same = used.certificate == nullptr
                    ? certificate == nullptr
                    : certificate != nullptr && used.certificate->certificate() == certificate->certificate();
    if (!same) used.certificate = certificate;
    used.cipher = cipher;
}

// Replaces whatever expiry a connection had set, even a later one: a failure at 1000 holds until
// 1300. The entries per host name stay as they are.
void Security::failed(double now)
{
    state = 2;
    expires = now + 300.0;
}

void Security::cleanup(double now)
{
    for (auto it = hosts.begin(); it != hosts.end();)
        it = now > it->second.expires ? hosts.erase(it) : std::next(it);
    if (now > expires) state = 0;
}

} // namespace Status
