#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Connection.start: the broker's properties open the handshake.
class ConnectionStartFrame : public ConnectionFrame
{
    uint8_t _versionMajor;
    uint8_t _versionMinor;
    Table _properties;
    LongString _mechanisms;
    LongString _locales;

public:
    ConnectionStartFrame(uint8_t versionMajor, uint8_t versionMinor, const Table &properties,
                         std::string_view mechanisms, std::string_view locales)
        : ConnectionFrame(
              static_cast<uint32_t>(1 + 1 + properties.size() + mechanisms.size() + 4 + locales.size() + 4)),
          _versionMajor(versionMajor), _versionMinor(versionMinor), _properties(properties), _mechanisms(mechanisms),
          _locales(locales)
    {
    }
    explicit ConnectionStartFrame(ReceivedFrame &frame)
        : ConnectionFrame(frame), _versionMajor(frame.nextUint8()), _versionMinor(frame.nextUint8()),
          _properties(frame), _mechanisms(frame), _locales(frame)
    {
    }

    uint16_t methodID() const override { return 10; }
    uint8_t versionMajor() const { return _versionMajor; }
    uint8_t versionMinor() const { return _versionMinor; }
    const Table &properties() const { return _properties; }
    const std::string &mechanisms() const { return _mechanisms.value(); }
    const std::string &locales() const { return _locales.value(); }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        buffer.add(_versionMajor);
        buffer.add(_versionMinor);
        _properties.fill(buffer);
        _mechanisms.fill(buffer);
        _locales.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP
