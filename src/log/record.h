#pragma once
namespace Tessarin
{
class Data;
}
namespace Ferrolyn
{
class Output;
}

namespace Log
{

/// One entry of a log: it gives the variables of its text line and builds its binary record. Read on the writer thread.
class Record
{
public:
    virtual ~Record() = default;
    /// Assigns the template variables of the record's line.
    virtual void write(Tessarin::Data &data) const = 0;
    /// Builds one record of the record file and appends it to `output`.
    virtual void write(Ferrolyn::Output &output) const = 0;
};

} // namespace Log
