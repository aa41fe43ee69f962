#include "amqp/deferredreceiver.h"
#include "amqp/basicheaderframe.h"
#include "amqp/bodyframe.h"
#include "amqp/channelimpl.h"
#include <exception>

namespace AMQP
{

void DeferredReceiver::initialize(const std::string &exchange, const std::string &routingkey)
{
    if (_beginCallback) _beginCallback(exchange, routingkey);
}

void DeferredReceiver::fail(const char *message)
{
    _message.reset();
    _bodySize = 0;
    _channel->abort(message);
}

void DeferredReceiver::process(BasicHeaderFrame &frame)
{
    auto self = lock();
    if (frame.bodySize() > _channel->maxBodySize()) return fail("message body is larger than allowed");
    _bodySize = frame.bodySize();
    if (_sizeCallback) _sizeCallback(_bodySize);
    if (_message)
    {
        try
        {
            _message->setBodySize(_bodySize);
        }
        catch (const std::exception &exception)
        {
            return fail(exception.what());
        }
        _message->setMetaData(frame.metaData());
    }
    if (_headersCallback) _headersCallback(frame.metaData());
    if (_bodySize == 0) complete();
}

void DeferredReceiver::process(BodyFrame &frame)
{
    auto self = lock();
    // past the announced size the message could never complete and the channel would hang
    if (frame.payloadSize() > _bodySize) return fail("received more body octets than announced");
    _bodySize -= frame.payloadSize();
    if (_dataCallback) _dataCallback(frame.payload(), frame.payloadSize());
    if (_message)
    {
        try
        {
            _message->append(frame.payload(), frame.payloadSize());
        }
        catch (const std::bad_alloc &)
        {
            return fail("message body could not be allocated");
        }
    }
    if (_bodySize == 0) complete();
}

} // namespace AMQP
