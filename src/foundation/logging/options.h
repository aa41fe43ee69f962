#pragma once
#include <string>
#include <vector>

namespace Norvander::Logging
{

/// A comma-separated list of destinations: "stdout", "stderr", "syslog" or a file name. Never fails.
class Options
{
public:
    explicit Options(const std::string &destinations);
    virtual ~Options() = default;

    bool stdout() const { return _stdout; }
    bool stderr() const { return _stderr; }
    bool syslog() const { return _syslog; }
    /// The other items, trimmed, in list order; duplicates and empty items kept.
    const std::vector<std::string> &files() const { return _files; }

private:
    bool _stdout = false;
    bool _stderr = false;
    bool _syslog = false;
    std::vector<std::string> _files;
};

} // namespace Norvander::Logging
