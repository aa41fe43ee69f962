#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection method 11, sent by this client.
class ConnectionStartOKFrame : public ConnectionFrame
{
    Table _properties;
    ShortString _mechanism;
    LongString _response;
    ShortString _locale;

public:
    ConnectionStartOKFrame(const Table &properties, std::string_view mechanism, std::string_view response,
                           std::string_view locale)
        : ConnectionFrame(static_cast<uint32_t>(properties.size() + std::min<size_t>(mechanism.size(), 255) + 1 +
                                                response.size() + 4 + std::min<size_t>(locale.size(), 255) + 1)),
          _properties(properties), _mechanism(mechanism), _response(response), _locale(locale)
    {
    }
    explicit ConnectionStartOKFrame(ReceivedFrame &frame)
        : ConnectionFrame(frame), _properties(frame), _mechanism(frame), _response(frame), _locale(frame)
    {
    }

    uint16_t methodID() const override { return 11; }
    bool partOfHandshake() const override { return true; }
    const Table &properties() const { return _properties; }
    const std::string &mechanism() const { return _mechanism.value(); }
    const std::string &response() const { return _response.value(); }
    const std::string &locale() const { return _locale.value(); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _properties.fill(buffer);
        _mechanism.fill(buffer);
        _response.fill(buffer);
        _locale.fill(buffer);
    }
};

} // namespace AMQP
