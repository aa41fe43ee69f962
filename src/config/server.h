#pragma once
#include "config/localips.h"

#include <string>

namespace Config
{

class Proxy;

/// The server process: run-as user, lock file, daemon mode, crash reporting and the local addresses at start-up.
class Server
{
public:
    /// Refuses a crash-report-url that is not an https URL with a host.
    explicit Server(const Proxy &proxy);
    virtual ~Server() = default;

    /// Empty when the server keeps the user it was started as.
    const std::string &user() const { return _user; }
    /// Empty: no lock file.
    const std::string &lock() const { return _lock; }
    bool daemon() const { return _daemon; }
    /// Whether 127.0.0.1 and ::1 count as sending addresses.
    bool loopback() const { return _loopback; }
    /// The machine's addresses read at start-up, without 127.0.0.1 and ::1 unless loopback().
    const LocalIps &ips() const { return _ips; }
    bool crashReport() const { return _crashReport; }
    bool crashPost() const { return _crashPost; }
    /// Where crash reports are posted, an https URL; empty (the default): nowhere.
    const std::string &crashReportUrl() const { return _crashReportUrl; }

private:
    std::string _user;
    std::string _lock;
    bool _daemon;
    bool _loopback;
    LocalIps _ips;
    bool _crashReport;
    bool _crashPost;
    std::string _crashReportUrl;
};

} // namespace Config
