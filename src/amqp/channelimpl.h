#pragma once
#include "amqp/copiedbuffer.h"
#include "amqp/deferred.h"
#include "amqp/exchangetype.h"
#include "amqp/table.h"
#include "amqp/watchable.h"
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace AMQP
{

class ConnectionImpl;
class DeferredCancel;
class DeferredConfirm;
class DeferredConsumer;
class DeferredDelete;
class DeferredGet;
class DeferredQueue;
class DeferredRecall;
class DeferredReceiver;
class Envelope;
class Frame;

/**
 * One channel. Keeps the pending results in request order and answers the oldest with each reply; while
 * a synchronous request is unanswered, later frames wait in the channel's own queue so that they leave
 * in the order given. Shared between the application's Channel and the connection's registry.
 */
class ChannelImpl : public Watchable, public std::enable_shared_from_this<ChannelImpl>
{
public:
    enum class State
    {
        connected,
        ready,
        closing,
        closed,
    };

private:
    ConnectionImpl *_connection = nullptr;
    std::function<void()> _readyCallback;
    std::function<void(const char *)> _errorCallback;
    std::shared_ptr<DeferredRecall> _recall;
    std::shared_ptr<DeferredConfirm> _confirm;
    std::map<std::string, std::shared_ptr<DeferredConsumer>> _consumers;
    std::shared_ptr<Deferred> _oldest;
    std::shared_ptr<Deferred> _newest;
    // the result of the last no-wait declaration, valid until the next one
    std::shared_ptr<Deferred> _unanswered;
    uint16_t _id = 0;
    State _state = State::closed;
    std::deque<CopiedBuffer> _queue;
    bool _synchronous = false;
    std::shared_ptr<DeferredReceiver> _receiver;
    // while reportError runs: a failure reported again from one of its callbacks changes nothing
    bool _reporting = false;
    // the connection the channel was attached to, watched after the channel left it, so that a late
    // error callback can still tell why the channel is unusable
    ConnectionImpl *_origin = nullptr;
    std::unique_ptr<Monitor> _originMonitor;

    Deferred &push(const Frame &frame);
    Deferred &push(const std::shared_ptr<Deferred> &deferred);
    template <typename T, typename... Args> T &pushTyped(const Frame &frame, Args &&...args)
    {
        bool sent = send(frame);
        auto result = std::make_shared<T>(std::forward<Args>(args)..., !sent);
        push(result);
        return *result;
    }

public:
    ChannelImpl() = default;
    ~ChannelImpl() override;

    /// Registers with the connection and sends channel.open; false when no id was free or the send failed.
    bool attach(ConnectionImpl *connection);
    void detach() { _connection = nullptr; }

    void onReady(std::function<void()> callback) { _readyCallback = std::move(callback); }
    /// Runs at once when the channel is already unusable, with a text that tells why.
    void onError(std::function<void(const char *)> callback);
    const std::function<void(const char *)> &onError() const { return _errorCallback; }

    Deferred &declareExchange(std::string_view name, ExchangeType type, int flags, const Table &arguments);
    Deferred &bindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                           const Table &arguments);
    Deferred &unbindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                             const Table &arguments);
    Deferred &removeExchange(std::string_view name, int flags);
    DeferredQueue &declareQueue(std::string_view name, int flags, const Table &arguments);
    Deferred &bindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                        const Table &arguments);
    Deferred &unbindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                          const Table &arguments);
    DeferredDelete &purgeQueue(std::string_view name);
    DeferredDelete &removeQueue(std::string_view name, int flags);
    Deferred &setQos(uint16_t prefetchCount, bool global);
    DeferredConsumer &consume(std::string_view queue, std::string_view tag, int flags, const Table &arguments);
    DeferredCancel &cancel(std::string_view tag);
    DeferredGet &get(std::string_view queue, int flags);
    Deferred &recover(int flags);
    DeferredConfirm &confirmSelect();
    Deferred &startTransaction();
    Deferred &commitTransaction();
    Deferred &rollbackTransaction();
    Deferred &pause();
    Deferred &resume();
    Deferred &close();
    DeferredRecall &recall();

    bool publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope, int flags);
    bool ack(uint64_t deliveryTag, int flags);
    bool reject(uint64_t deliveryTag, int flags);

    bool send(const Frame &frame);
    bool send(CopiedBuffer &&frame);
    bool flush();

    uint16_t id() const { return _id; }
    State state() const { return _state; }
    bool usable() const { return _state == State::connected || _state == State::ready; }
    bool waiting() const { return _synchronous || !_queue.empty(); }
    ConnectionImpl *connection() const { return _connection; }
    uint32_t maxPayload() const;
    uint64_t maxBodySize() const;

    const std::shared_ptr<DeferredReceiver> &receiver() const { return _receiver; }
    const std::shared_ptr<DeferredRecall> &recalls() const { return _recall; }
    const std::shared_ptr<DeferredConfirm> &confirm() const { return _confirm; }
    std::shared_ptr<DeferredConsumer> consumer(const std::string &tag) const;
    void install(std::shared_ptr<DeferredReceiver> receiver) { _receiver = std::move(receiver); }
    void install(const std::string &tag, const std::shared_ptr<DeferredConsumer> &consumer);
    void uninstall(const std::string &tag) { _consumers.erase(tag); }

    template <typename... Args> bool reportSuccess(Args &&...args)
    {
        if (!_oldest) return true;
        Monitor monitor(this);
        flush();
        if (!monitor.valid()) return false;
        // out of the chain before its callback runs: a failure reported from inside the callback must fail
        // the results behind it, not answer this one a second time
        auto oldest = std::move(_oldest);
        _oldest = oldest->next();
        oldest->unchain();
        if (!_oldest) _newest = nullptr;
        oldest->reportSuccess(std::forward<Args>(args)...);
        return monitor.valid();
    }
    /// The answer without arguments that a frame brings for channel `id`: false when no channel has the id.
    static bool answer(ConnectionImpl *connection, uint16_t id);
    void reportReady();
    void reportClosed();
    void reportError(const char *message, bool notify);
    void reportCancelled(const std::string &tag);
    /// Gives up on the channel from this side: channel.close to the broker, then the error as if it had
    /// closed the channel. For input the channel cannot take, such as an oversized message.
    void abort(const char *message);
};

} // namespace AMQP
