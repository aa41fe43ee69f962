#pragma once
#include "config/realpath.h"
#include "tessarin/source.h"

#include <string>

namespace Config
{

class Proxy;

/**
 * The settings of one log named N: the record file "N-bin-log" (default
 * /var/log/kestrom/N.bin), the text file "N-log" (/var/log/kestrom/N.log),
 * the line template "N-log-format" (the default given) and the run-as "user"
 * who owns the files. Both paths are always set and absolute; a default path
 * gets its missing directory made, a configured one must lie in an existing
 * directory. Two logs may not share a record file: Config::File refuses that
 * with "logfile already in use" once all logs are known.
 */
class Log
{
public:
    /// Refuses a path as RealPath does, and a format that is no template (printed to stderr as well).
    Log(const Proxy &proxy, const std::string &name, const char *defaultFormat);
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    virtual ~Log() = default;

    const std::string &name() const { return _name; }
    const char *binary() const { return _binary.c_str(); }
    const char *text() const { return _text.c_str(); }
    /// The line template, held in memory.
    const Tessarin::Source &format() const { return _format; }
    /// Empty when not configured.
    const std::string &user() const { return _user; }

private:
    class Format : public Tessarin::Source
    {
    public:
        Format(std::string name, std::string text) : Source(1), _name(std::move(name)), _text(std::move(text)) {}
        const char *name() const override { return _name.c_str(); }
        const char *data() const override { return _text.data(); }
        size_t size() const override { return _text.size(); }
        const std::string &str() const { return _text; }

    private:
        std::string _name;
        std::string _text;
    };

    std::string _name;
    std::string _user;
    RealPath _binary;
    RealPath _text;
    Format _format;
};

} // namespace Config
