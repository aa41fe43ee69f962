/*
 * Sends a message as a publish frame, a header frame and body frames, and routes the broker's
 * confirms to the virtual handlers. publish() and the handlers share _current, the next delivery
 * tag, and _close, which once set stops further publishing. The channel itself is closed when
 * unacknowledged() is 0, tested in close() and again on every ack or nack.
 */
#include "amqp/tagger.h"
#include "amqp/basicheaderframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/bodyframe.h"
#include "amqp/channel.h"
#include "amqp/deferredconfirm.h"
#include "amqp/flags.h"
#include <algorithm>
#include <stdexcept>

namespace AMQP
{

Tagger::Tagger(Channel &channel) : _implementation(channel.implementation())
{
    auto &confirm = channel.confirmSelect();
    // checked before the callbacks go in: they would outlive an object whose constructor threw. A closing
    // channel accepts the request without ever sending it, so usability counts as well.
    if (!confirm || !_implementation->usable()) throw std::runtime_error("could not enable publisher confirms");
    confirm.onAck([this](uint64_t tag, bool multiple) { onAck(tag, multiple); });
    confirm.onNack([this](uint64_t tag, bool multiple, bool) { onNack(tag, multiple); });
    // The callback found on the channel is kept, so that reportError() can still pass errors to
    // it.
    _errorCallback = _implementation->onError();
    _implementation->onError([this](const char *message) { reportError(message); });
}

Tagger::~Tagger()
{
    // The installed callbacks capture this object, so they must be gone before it is.
    _implementation->onError(nullptr);
    if (auto &confirm = _implementation->confirm())
    {
        confirm->onAck(nullptr);
        confirm->onNack(nullptr);
    }
}

bool Tagger::send(uint64_t, const Frame &frame)
{
    return _implementation->send(frame);
}

void Tagger::reportError(const char *message)
{
    _current = 1;
    if (_errorCallback) _errorCallback(message);
}

void Tagger::closeChannel()
{
    // The callbacks share ownership of the deferred result, so they can report to it even after
    // this object is destroyed.
    auto close = _close;
    _implementation->close()
        .onSuccess([close]() { close->reportSuccess(); })
        .onError([close](const char *message) { close->reportError(message); });
}

void Tagger::onAck(uint64_t, bool)
{
    if (_close && unacknowledged() == 0) closeChannel();
}

void Tagger::onNack(uint64_t, bool)
{
    if (_close && unacknowledged() == 0) closeChannel();
}

uint64_t Tagger::publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope, int flags)
{
    if (_close) return 0;
    Monitor monitor(this);
    uint64_t tag = _current;
    if (!send(tag,
              BasicPublishFrame(_implementation->id(), exchange, routingkey, flags & mandatory, flags & immediate)))
        return 0;
    // Sending may end in a callback that destroys this object, so no member is touched before this
    // check.
    if (!monitor.valid()) return 0;
    if (!send(tag, BasicHeaderFrame(_implementation->id(), envelope)) || !monitor.valid()) return 0;
    if (!_implementation->usable()) return 0;
    uint64_t chunk = _implementation->maxPayload();
    // With a chunk of 0 the offset below would never advance.
    if (chunk == 0) return 0;
    // A body of 10 octets with a chunk of 4 leaves as 4, 4 and 2; an empty body sends no body
    // frame.
    for (uint64_t offset = 0; offset < envelope.bodySize();)
    {
        uint64_t size = std::min(chunk, envelope.bodySize() - offset);
        if (!send(tag, BodyFrame(_implementation->id(), envelope.body() + offset, static_cast<uint32_t>(size))))
            return 0;
        if (!monitor.valid()) return 0;
        offset += size;
    }
    // The tag is used up only after the last frame was accepted; the early returns leave the
    // number as it was.
    return _current++;
}

void Tagger::onError(std::function<void(const char *)> callback)
{
    _errorCallback = std::move(callback);
    if (!_errorCallback) return;
    if (!_implementation->usable()) return _errorCallback("Channel is no longer usable");
    if (_close) _errorCallback("Wrapped channel is closing down");
}

Deferred &Tagger::close()
{
    if (_close) return *_close;
    _close = std::make_shared<Deferred>(!_implementation->usable());
    if (unacknowledged() == 0) closeChannel();
    return *_close;
}

} // namespace AMQP
