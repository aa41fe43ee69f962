// The sending context of `Smtp::Sender`, until the pipes of the delivery state land: it only keeps what it is
// given, and counts nothing.
#include "status/smtpsender.h"

namespace Smtp
{

Sender::Sender(const std::shared_ptr<Status::MtaInfo> &mtainfo, Status::MtaIp *mtaip, const Email::Smarthost &smarthost,
               const Norvander::Dns::Hostname &hostname, Status::MtaDomainGroup *mtadomaingroup,
               const Capacity::Connection *connection, const Status::Tags &tags, bool nostarttls)
    : _mtainfo(mtainfo), _mtaip(mtaip), _smarthost(smarthost), _hostname(hostname), _mtadomaingroup(mtadomaingroup),
      _connection(connection), _tags(tags), _nostarttls(nostarttls)
{
}

Sender::~Sender() = default;

} // namespace Smtp
