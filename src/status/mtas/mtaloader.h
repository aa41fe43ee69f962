#pragma once
#include "dns/handler.h"
#include "dns/ipaddress.h"
#include "status/counters/counteddns.h"

#include <memory>

namespace Local
{
class ExternalMta;
}

namespace Status
{

class MtaInfo;
class Context;

/**
 * The reverse lookup that gives a new sending address its facts. Started on
 * the main loop through the delivery state's counted DNS front end; the answer, or the
 * failure, becomes an `MtaInfo` (an `ExternalMtaInfo` with a record) that is
 * handed to the handler. Owned by the MTA set's map of pending loaders.
 */
class MtaLoader : private Norvander::Dns::Handler
{
public:
    /// Told once, on the main loop, when the lookup has answered.
    class Handler
    {
    public:
        /// The arguments may refer into the loader: it must outlive their use.
        virtual void onLoaded(const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
                              const std::shared_ptr<Local::ExternalMta> &record) = 0;

    protected:
        ~Handler() = default;
    };

    /// Starts the lookup at once.
    MtaLoader(Context *context, const Norvander::Dns::IpAddress &address,
              const std::shared_ptr<Local::ExternalMta> &record, Handler *handler);
    MtaLoader(const MtaLoader &) = delete;
    MtaLoader &operator=(const MtaLoader &) = delete;
    /// A loader dropped before its answer lets the lookup finish unheard.
    ~MtaLoader() override;

    const Norvander::Dns::IpAddress &address() const { return _address; }
    /// Null for a local address.
    const std::shared_ptr<Local::ExternalMta> &record() const { return _record; }

private:
    void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname) override;
    void onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error, const char *message) override;
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;

    Handler *_handler;
    Norvander::Dns::IpAddress _address;
    std::shared_ptr<Local::ExternalMta> _record;
    /// The lookup while it runs; it deletes itself once it has answered.
    CountedDns::Tracked *_lookup = nullptr;
};

} // namespace Status
