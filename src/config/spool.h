#pragma once
#include <string>

namespace Config
{

class Proxy;

/**
 * The spool directory of incoming message files. When one is configured it
 * must be a directory that the run-as user (when set, and not root) may read
 * and enter, and write into when files are removed after reading.
 */
class Spool
{
public:
    explicit Spool(const Proxy &proxy);
    virtual ~Spool() = default;

    /// Empty: no spool.
    const std::string &directory() const { return _directory; }
    /// Ends in "/" unless empty.
    const std::string &failDirectory() const { return _failDirectory; }
    /// Seconds.
    double delay() const { return _delay; }
    long threads() const { return _threads; }
    long openFiles() const { return _openFiles; }
    bool remove() const { return _remove; }
    bool extract() const { return _extract; }

private:
    std::string _directory;
    std::string _failDirectory;
    double _delay;
    long _threads;
    long _openFiles;
    bool _remove;
    bool _extract;
};

} // namespace Config
