#pragma once
#include "log/record.h"

#include <string>

namespace Log
{

/// One resource download that a responsive document started.
class DownloadRecord : public Record
{
public:
    static constexpr uint32_t identifier = 3000;

    DownloadRecord(std::string url, double time) : _url(std::move(url)), _time(time) {}

    void write(Tessarin::Data &data) const override;
    /// The URL as a byte string and the time as a double.
    void write(Ferrolyn::Output &output) const override;

private:
    std::string _url;
    double _time;
};

} // namespace Log
