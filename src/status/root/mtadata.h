#pragma once
/*
 * What the SMTP server asks of the delivery state (`MtaData`, implemented by `Root`), apart from the root so that the
 * server and its sessions include only this.
 */
#include <memory>

namespace Norvander::Dns
{
class IpAddress;
}

namespace Status
{

class MtaInfo;

/// What the SMTP server asks of the delivery state: which sending identity belongs
/// to a local IP address. Passed by reference from the application through the
/// worker pool to every session.
class MtaData
{
public:
    /**
     * The current information record of the sending MTA of the address, copied
     * from its atomically published pointer; empty when the address is no
     * sending MTA. Safe on any thread, also while the main loop changes the set
     * of sending MTAs.
     */
    virtual std::shared_ptr<MtaInfo> info(const Norvander::Dns::IpAddress &ip) const = 0;
    virtual ~MtaData() = default;
};

} // namespace Status
