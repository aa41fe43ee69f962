// The sending context of an outgoing session; it counts itself among its pair's live connections.
#include "status/pipes/smtpsender.h"
#include "status/mtas/mtadomaingroup.h"

namespace Smtp
{

// The SMTP layer's own tests make senders without any delivery state; the sanitizer's dynamic-type check of the
// pair would otherwise draw its whole class into every binary that links a sender.
__attribute__((no_sanitize("vptr")))
Sender::Sender(const std::shared_ptr<Status::MtaInfo> &mtainfo, Status::MtaIp *mtaip, const Email::Smarthost &smarthost,
               const Norvander::Dns::Hostname &hostname, Status::MtaDomainGroup *mtadomaingroup,
               const Capacity::Connection *connection, const Status::Tags &tags, bool nostarttls)
    : _mtainfo(mtainfo), _mtaip(mtaip), _smarthost(smarthost), _hostname(hostname), _mtadomaingroup(mtadomaingroup),
      _connection(connection), _tags(tags), _nostarttls(nostarttls)
{
    if (_mtadomaingroup != nullptr) _mtadomaingroup->live(1);
}

__attribute__((no_sanitize("vptr"))) Sender::~Sender()
{
    if (_mtadomaingroup != nullptr) _mtadomaingroup->live(-1);
}

} // namespace Smtp
