/*
 * Second dispatch step for method frames: processMethodFrame has already read the class number,
 * and each function here reads the method number that follows and builds the matching frame object
 * from *this. That object takes its arguments from where the cursor now stands, so class and
 * method must each be consumed exactly once and in this order. The frame object is a temporary
 * that lives until its process() returns, and the bool of that call goes back to the caller
 * unchanged. A number without a case ends in a ProtocolException.
 */
#include "amqp/basicackframe.h"
#include "amqp/basiccancelframe.h"
#include "amqp/basiccancelokframe.h"
#include "amqp/basicconsumeframe.h"
#include "amqp/basicconsumeokframe.h"
#include "amqp/basicdeliverframe.h"
#include "amqp/basicgetemptyframe.h"
#include "amqp/basicgetframe.h"
#include "amqp/basicgetokframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/basicnackframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/basicqosframe.h"
#include "amqp/basicqosokframe.h"
#include "amqp/basicrecoverasyncframe.h"
#include "amqp/basicrecoverframe.h"
#include "amqp/basicrecoverokframe.h"
#include "amqp/basicrejectframe.h"
#include "amqp/basicreturnframe.h"
#include "amqp/bodyframe.h"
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
#include "amqp/heartbeatframe.h"
#include "amqp/protocolexception.h"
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
#include "amqp/receivedframe.h"
#include "amqp/transactioncommitframe.h"
#include "amqp/transactioncommitokframe.h"
#include "amqp/transactionrollbackframe.h"
#include "amqp/transactionrollbackokframe.h"
#include "amqp/transactionselectframe.h"
#include "amqp/transactionselectokframe.h"
#include <string>

namespace AMQP
{

// Class 10. Both halves of the start, secure, tune, open and close exchanges have a case, the
// answer one number above its request, so the switch serves whichever side sent the frame. 60 and
// 61 are two separate notices, not a request with its answer.
bool ReceivedFrame::processConnectionFrame(ConnectionImpl *connection)
{
    // A payload that starts with the octets 00 0A 00 1E gives class 10 and then method 30 here,
    // which lands in the tune case with the arguments next in line.
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return ConnectionStartFrame(*this).process(connection);
    case 11:
        return ConnectionStartOKFrame(*this).process(connection);
    case 20:
        return ConnectionSecureFrame(*this).process(connection);
    case 21:
        return ConnectionSecureOKFrame(*this).process(connection);
    case 30:
        return ConnectionTuneFrame(*this).process(connection);
    case 31:
        return ConnectionTuneOKFrame(*this).process(connection);
    case 40:
        return ConnectionOpenFrame(*this).process(connection);
    case 41:
        return ConnectionOpenOKFrame(*this).process(connection);
    case 50:
        return ConnectionCloseFrame(*this).process(connection);
    case 51:
        return ConnectionCloseOKFrame(*this).process(connection);
    case 60:
        return ConnectionBlockFrame(*this).process(connection);
    case 61:
        return ConnectionUnblockFrame(*this).process(connection);
    }
    // Reached only when no case matched, as every case returns. The message carries the number
    // just read, so method 12 gives "unrecognized connection frame method 12".
    throw ProtocolException("unrecognized connection frame method " + std::to_string(method));
}

// Class 20. The numbers jump from 21 to 40, so 30 and 31 throw like any other unlisted number.
bool ReceivedFrame::processChannelFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return ChannelOpenFrame(*this).process(connection);
    case 11:
        return ChannelOpenOKFrame(*this).process(connection);
    case 20:
        return ChannelFlowFrame(*this).process(connection);
    case 21:
        return ChannelFlowOKFrame(*this).process(connection);
    case 40:
        return ChannelCloseFrame(*this).process(connection);
    case 41:
        return ChannelCloseOKFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized channel frame method " + std::to_string(method));
}

// Class 40. Methods 10 to 31 pair each request with the next number, but the unbind pair at the
// end breaks that pattern.
bool ReceivedFrame::processExchangeFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return ExchangeDeclareFrame(*this).process(connection);
    case 11:
        return ExchangeDeclareOKFrame(*this).process(connection);
    case 20:
        return ExchangeDeleteFrame(*this).process(connection);
    case 21:
        return ExchangeDeleteOKFrame(*this).process(connection);
    case 30:
        return ExchangeBindFrame(*this).process(connection);
    case 31:
        return ExchangeBindOKFrame(*this).process(connection);
    case 40:
        return ExchangeUnbindFrame(*this).process(connection);
    // The answer to unbind is 51, not 41: renumbering it to fit the other pairs would make a
    // broker's reply end in the exception below.
    case 51:
        return ExchangeUnbindOKFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized exchange frame method " + std::to_string(method));
}

// Class 50. Five requests, each answered by its number plus one. Method numbers repeat between
// classes: 20 means bind here but delete in processExchangeFrame.
bool ReceivedFrame::processQueueFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return QueueDeclareFrame(*this).process(connection);
    case 11:
        return QueueDeclareOKFrame(*this).process(connection);
    case 20:
        return QueueBindFrame(*this).process(connection);
    case 21:
        return QueueBindOKFrame(*this).process(connection);
    case 30:
        return QueuePurgeFrame(*this).process(connection);
    case 31:
        return QueuePurgeOKFrame(*this).process(connection);
    case 40:
        return QueueDeleteFrame(*this).process(connection);
    case 41:
        return QueueDeleteOKFrame(*this).process(connection);
    case 50:
        return QueueUnbindFrame(*this).process(connection);
    case 51:
        return QueueUnbindOKFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized queue frame method " + std::to_string(method));
}

// Class 60 as a method frame. The content that belongs to a publish, return, deliver or get-ok
// arrives in separate header and body frames, which process() routes by frame type and not through
// this switch.
bool ReceivedFrame::processBasicFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return BasicQosFrame(*this).process(connection);
    case 11:
        return BasicQosOKFrame(*this).process(connection);
    case 20:
        return BasicConsumeFrame(*this).process(connection);
    case 21:
        return BasicConsumeOKFrame(*this).process(connection);
    case 30:
        return BasicCancelFrame(*this).process(connection);
    case 31:
        return BasicCancelOKFrame(*this).process(connection);
    // Publish, return and deliver have no answering method, so 41, 51 and 61 throw.
    case 40:
        return BasicPublishFrame(*this).process(connection);
    case 50:
        return BasicReturnFrame(*this).process(connection);
    case 60:
        return BasicDeliverFrame(*this).process(connection);
    // A get has two possible answers: 71 comes with a message, 72 says that the queue was empty.
    case 70:
        return BasicGetFrame(*this).process(connection);
    case 71:
        return BasicGetOKFrame(*this).process(connection);
    case 72:
        return BasicGetEmptyFrame(*this).process(connection);
    // Ack, reject and nack stand alone as well; nack sits apart from the other two, at 120.
    case 80:
        return BasicAckFrame(*this).process(connection);
    case 90:
        return BasicRejectFrame(*this).process(connection);
    // The asynchronous recover has no answer of its own, while 110 is answered by 111.
    case 100:
        return BasicRecoverAsyncFrame(*this).process(connection);
    case 110:
        return BasicRecoverFrame(*this).process(connection);
    case 111:
        return BasicRecoverOKFrame(*this).process(connection);
    case 120:
        return BasicNackFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized basic frame method " + std::to_string(method));
}

// Class 85, with only select and its answer. The confirms that follow are basic ack and nack
// frames, so they come in through processBasicFrame.
bool ReceivedFrame::processConfirmFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return ConfirmSelectFrame(*this).process(connection);
    case 11:
        return ConfirmSelectOKFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized confirm frame method " + std::to_string(method));
}

// Class 90: select, commit and rollback, each with its answer one number higher. Here 20 is a
// commit, while in class 60 it is a consume, which is why the class has to be settled before the
// method number means anything.
bool ReceivedFrame::processTransactionFrame(ConnectionImpl *connection)
{
    uint16_t method = nextUint16();
    switch (method)
    {
    case 10:
        return TransactionSelectFrame(*this).process(connection);
    case 11:
        return TransactionSelectOKFrame(*this).process(connection);
    case 20:
        return TransactionCommitFrame(*this).process(connection);
    case 21:
        return TransactionCommitOKFrame(*this).process(connection);
    case 30:
        return TransactionRollbackFrame(*this).process(connection);
    case 31:
        return TransactionRollbackOKFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized transaction frame method " + std::to_string(method));
}

} // namespace AMQP
