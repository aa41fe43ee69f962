#include "status/mtas/mtaloader.h"

#include "local/externalmta.h"
#include "status/counters/context.h"
#include "status/mtas/mtainfo.h"

namespace Status
{

MtaLoader::MtaLoader(Context *context, const Norvander::Dns::IpAddress &address,
                     const std::shared_ptr<Local::ExternalMta> &record, Handler *handler)
    : _handler(handler), _address(address), _record(record)
{
    _lookup = context->dns()->hostname(_address, this);
}

MtaLoader::~MtaLoader()
{
    if (_lookup != nullptr) _lookup->forget();
}

void MtaLoader::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&hostname)
{
    _lookup = nullptr;
    std::shared_ptr<MtaInfo> facts;
    if (_record != nullptr)
        facts = std::make_shared<ExternalMtaInfo>(_address, std::move(hostname), false, *_record);
    else
        facts = std::make_shared<MtaInfo>(_address, std::move(hostname), false);
    _handler->onLoaded(_address, facts, _record);
}

void MtaLoader::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error error, const char *)
{
    _lookup = nullptr;
    std::shared_ptr<MtaInfo> facts;
    if (_record != nullptr)
        facts = std::make_shared<ExternalMtaInfo>(_address, error, *_record);
    else
        facts = std::make_shared<MtaInfo>(_address, error);
    _handler->onLoaded(_address, facts, _record);
}

} // namespace Status
