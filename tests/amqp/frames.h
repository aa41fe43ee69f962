#pragma once
// Every method frame class of the library, by its name in the protocol XML.
#include "amqp/basicackframe.h"
#include "amqp/basiccancelframe.h"
#include "amqp/basiccancelokframe.h"
#include "amqp/basicconsumeframe.h"
#include "amqp/basicconsumeokframe.h"
#include "amqp/basicdeliverframe.h"
#include "amqp/basicgetemptyframe.h"
#include "amqp/basicgetframe.h"
#include "amqp/basicgetokframe.h"
#include "amqp/basicnackframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/basicqosframe.h"
#include "amqp/basicqosokframe.h"
#include "amqp/basicrecoverasyncframe.h"
#include "amqp/basicrecoverframe.h"
#include "amqp/basicrecoverokframe.h"
#include "amqp/basicrejectframe.h"
#include "amqp/basicreturnframe.h"
#include "amqp/channelcloseframe.h"
#include "amqp/channelcloseokframe.h"
#include "amqp/channelflowframe.h"
#include "amqp/channelflowokframe.h"
#include "amqp/channelopenframe.h"
#include "amqp/channelopenokframe.h"
#include "amqp/confirmselectframe.h"
#include "amqp/confirmselectokframe.h"
#include "amqp/connectionblockframe.h"
#include "amqp/connectioncloseframe.h"
#include "amqp/connectioncloseokframe.h"
#include "amqp/connectionopenframe.h"
#include "amqp/connectionopenokframe.h"
#include "amqp/connectionsecureframe.h"
#include "amqp/connectionsecureokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectionstartokframe.h"
#include "amqp/connectiontuneframe.h"
#include "amqp/connectiontuneokframe.h"
#include "amqp/connectionunblockframe.h"
#include "amqp/exchangebindframe.h"
#include "amqp/exchangebindokframe.h"
#include "amqp/exchangedeclareframe.h"
#include "amqp/exchangedeclareokframe.h"
#include "amqp/exchangedeleteframe.h"
#include "amqp/exchangedeleteokframe.h"
#include "amqp/exchangeunbindframe.h"
#include "amqp/exchangeunbindokframe.h"
#include "amqp/queuebindframe.h"
#include "amqp/queuebindokframe.h"
#include "amqp/queuedeclareframe.h"
#include "amqp/queuedeclareokframe.h"
#include "amqp/queuedeleteframe.h"
#include "amqp/queuedeleteokframe.h"
#include "amqp/queuepurgeframe.h"
#include "amqp/queuepurgeokframe.h"
#include "amqp/queueunbindframe.h"
#include "amqp/queueunbindokframe.h"
#include "amqp/transactioncommitframe.h"
#include "amqp/transactioncommitokframe.h"
#include "amqp/transactionrollbackframe.h"
#include "amqp/transactionrollbackokframe.h"
#include "amqp/transactionselectframe.h"
#include "amqp/transactionselectokframe.h"
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace AmqpTest
{

using FrameFactory = std::function<std::unique_ptr<AMQP::MethodFrame>(AMQP::ReceivedFrame &)>;

inline const std::map<std::string, FrameFactory> &frameFactories()
{
    static const std::map<std::string, FrameFactory> factories = {
        {"basic.ack",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicAckFrame>(f); }},
        {"basic.cancel",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicCancelFrame>(f); }},
        {"basic.cancel-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicCancelOKFrame>(f); }},
        {"basic.consume",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicConsumeFrame>(f); }},
        {"basic.consume-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicConsumeOKFrame>(f); }},
        {"basic.deliver",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicDeliverFrame>(f); }},
        {"basic.get-empty",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicGetEmptyFrame>(f); }},
        {"basic.get",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicGetFrame>(f); }},
        {"basic.get-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicGetOKFrame>(f); }},
        {"basic.nack",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicNackFrame>(f); }},
        {"basic.publish",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicPublishFrame>(f); }},
        {"basic.qos",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicQosFrame>(f); }},
        {"basic.qos-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicQosOKFrame>(f); }},
        {"basic.recover-async",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicRecoverAsyncFrame>(f); }},
        {"basic.recover",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicRecoverFrame>(f); }},
        {"basic.recover-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicRecoverOKFrame>(f); }},
        {"basic.reject",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicRejectFrame>(f); }},
        {"basic.return",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::BasicReturnFrame>(f); }},
        {"channel.close",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelCloseFrame>(f); }},
        {"channel.close-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelCloseOKFrame>(f); }},
        {"channel.flow",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelFlowFrame>(f); }},
        {"channel.flow-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelFlowOKFrame>(f); }},
        {"channel.open",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelOpenFrame>(f); }},
        {"channel.open-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ChannelOpenOKFrame>(f); }},
        {"confirm.select",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConfirmSelectFrame>(f); }},
        {"confirm.select-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConfirmSelectOKFrame>(f); }},
        {"connection.blocked",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionBlockFrame>(f); }},
        {"connection.close",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionCloseFrame>(f); }},
        {"connection.close-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionCloseOKFrame>(f); }},
        {"connection.open",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionOpenFrame>(f); }},
        {"connection.open-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionOpenOKFrame>(f); }},
        {"connection.secure",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionSecureFrame>(f); }},
        {"connection.secure-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionSecureOKFrame>(f); }},
        {"connection.start",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionStartFrame>(f); }},
        {"connection.start-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionStartOKFrame>(f); }},
        {"connection.tune",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionTuneFrame>(f); }},
        {"connection.tune-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionTuneOKFrame>(f); }},
        {"connection.unblocked",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ConnectionUnblockFrame>(f); }},
        {"exchange.bind",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeBindFrame>(f); }},
        {"exchange.bind-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeBindOKFrame>(f); }},
        {"exchange.declare",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeDeclareFrame>(f); }},
        {"exchange.declare-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeDeclareOKFrame>(f); }},
        {"exchange.delete",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeDeleteFrame>(f); }},
        {"exchange.delete-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeDeleteOKFrame>(f); }},
        {"exchange.unbind",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeUnbindFrame>(f); }},
        {"exchange.unbind-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::ExchangeUnbindOKFrame>(f); }},
        {"queue.bind",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueBindFrame>(f); }},
        {"queue.bind-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueBindOKFrame>(f); }},
        {"queue.declare",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueDeclareFrame>(f); }},
        {"queue.declare-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueDeclareOKFrame>(f); }},
        {"queue.delete",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueDeleteFrame>(f); }},
        {"queue.delete-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueDeleteOKFrame>(f); }},
        {"queue.purge",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueuePurgeFrame>(f); }},
        {"queue.purge-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueuePurgeOKFrame>(f); }},
        {"queue.unbind",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueUnbindFrame>(f); }},
        {"queue.unbind-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::QueueUnbindOKFrame>(f); }},
        {"tx.commit",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionCommitFrame>(f); }},
        {"tx.commit-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionCommitOKFrame>(f); }},
        {"tx.rollback",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionRollbackFrame>(f); }},
        {"tx.rollback-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionRollbackOKFrame>(f); }},
        {"tx.select",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionSelectFrame>(f); }},
        {"tx.select-ok",
         [](AMQP::ReceivedFrame &f) -> std::unique_ptr<AMQP::MethodFrame>
         { return std::make_unique<AMQP::TransactionSelectOKFrame>(f); }},
    };
    return factories;
}

} // namespace AmqpTest
