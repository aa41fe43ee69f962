#pragma once
#include "dns/handler.h"

namespace Norvander::Dns
{
class Resolver;
}

namespace Norvander::Mime
{
class DkimSignature;
class DkimStatus;
class VerificationCache;
} // namespace Norvander::Mime

namespace Smtp
{

/// The receiver of one DKIM verdict; the transaction of a received message.
class DkimHandler
{
public:
    /// Exactly once per lookup, on the resolver's loop. The status (and its reason) is valid during the call only.
    virtual void onResolved(const Norvander::Mime::DkimStatus &status) = 0;

protected:
    ~DkimHandler() = default;
};

/**
 * Fetches the key records of one DKIM-Signature and verifies the signature with
 * them. Made with new; owns itself and deletes itself right after its one
 * report. The message's cache (the message with what its signatures share) and
 * the signature are read, not copied: both must outlive the lookup, and so must
 * the handler.
 */
class DkimLookup : public Norvander::Dns::Handler
{
public:
    DkimLookup(DkimHandler *handler, Norvander::Mime::VerificationCache &message,
               const Norvander::Mime::DkimSignature &signature);
    DkimLookup(const DkimLookup &) = delete;
    DkimLookup &operator=(const DkimLookup &) = delete;

    /// Asks the resolver for selector._domainkey.domain (the d= domain in its ASCII form); the report comes later.
    void start(Norvander::Dns::Resolver *resolver);

    void onResolved(const char *domain, const char *selector, Norvander::Dns::DkimRecords &&records) override;
    void onError(const char *domain, const char *selector, Norvander::Dns::Error kind, const char *message) override;

private:
    ~DkimLookup() override = default;

    DkimHandler *_handler;
    Norvander::Mime::VerificationCache &_message;
    const Norvander::Mime::DkimSignature &_signature;
};

} // namespace Smtp
