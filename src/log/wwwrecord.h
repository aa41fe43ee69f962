#pragma once
#include "dns/ipaddress.h"
#include "foundation/toolbox/datetime.h"
#include "log/record.h"

#include <memory>
#include <string>

namespace Log
{

/// One request to the web console. Copies in the queue share one data block, written only while it is built.
class WwwRecord : public Record
{
public:
    static constexpr uint32_t identifier = 4001;
    /// The longest user name kept.
    static constexpr size_t longestUser = 255;

    class Data
    {
    public:
        /// `request` is kept whole; `authentication` is cut to 255 bytes.
        Data(double time, const Norvander::Dns::IpAddress &ip, std::string request, const char *authentication);
        virtual ~Data() = default;

        /// The variables of the line.
        void write(Tessarin::Data &data) const;

        Norvander::Toolbox::DateTime time;
        Norvander::Dns::IpAddress ip;
        std::string request;
        std::string authentication;
    };

    explicit WwwRecord(std::shared_ptr<Data> data) : _data(std::move(data)) {}

    void write(Tessarin::Data &data) const override { _data->write(data); }
    /// The address, the date, the request and the user, all byte strings.
    void write(Ferrolyn::Output &output) const override;

private:
    std::shared_ptr<Data> _data;
};

} // namespace Log
