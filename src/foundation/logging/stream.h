#pragma once
#include "foundation/logging/listener.h"

#include <ostream>
#include <string>

namespace Norvander::Logging
{

/// A destination on an output stream that it does not own (std::cout, std::cerr).
class Stream : public Listener
{
public:
    /// Registers with the log.
    Stream(Log &log, std::ostream &stream);
    ~Stream() override;

    void write(const priority &level, const std::string &text) override;

    /// The line that stream and file destinations write: label, "[time] ", text, newline.
    static std::string line(const priority &level, const std::string &text);

private:
    std::ostream *_stream;
};

} // namespace Norvander::Logging
