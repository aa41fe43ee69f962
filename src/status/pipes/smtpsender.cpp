// The sending context of an outgoing session; it counts itself among its pair's live connections.
#include "status/pipes/smtpsender.h"
#include "status/pipes/owner.h"

namespace Smtp
{

Sender::Sender(const std::shared_ptr<Status::MtaInfo> &mtainfo, Status::PipeOwner *mtaip,
               const Email::Smarthost &smarthost, const Norvander::Dns::Hostname &hostname,
               Status::PipePair *mtadomaingroup, const Capacity::Connection *connection, const Status::Tags &tags,
               bool nostarttls)
    : _mtainfo(mtainfo), _mtaip(mtaip), _smarthost(smarthost), _hostname(hostname), _mtadomaingroup(mtadomaingroup),
      _connection(connection), _tags(tags), _nostarttls(nostarttls)
{
    if (_mtadomaingroup != nullptr) _mtadomaingroup->live(1);
}

Sender::~Sender()
{
    if (_mtadomaingroup != nullptr) _mtadomaingroup->live(-1);
}

} // namespace Smtp
