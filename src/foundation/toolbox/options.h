#pragma once
#include <getopt.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Norvander::Toolbox
{

/**
 * Named string options and switches filled from the command line, the
 * environment and configuration files. The known names are fixed at
 * construction; every source only sets, and a later source overwrites what an
 * earlier one set, so the caller orders the sources by precedence (files, then
 * the environment, then the command line). Parsing the command line uses the C
 * library's getopt state: one parse at a time in the whole process, at start-up.
 */
class Options
{
public:
    /// NULL-terminated tables; a name listed twice is known once.
    explicit Options(const char **variables);
    Options(const char **variables, const char **booleans);
    virtual ~Options() = default;

    /**
     * Options after one or two dashes, unambiguous abbreviations, "name=value"
     * or the value as the next argument, "--" ending the options. Goes on after
     * an error; error() holds the last one. argv is permuted in place.
     */
    bool parse(int argc, const char **argv);
    /// PREFIX_NAME with the name upper-cased and '-' as '_'. A switch set to "0" or "false" is not given.
    bool parseEnv(const char *prefix);
    /// A configuration file, all or nothing: one unknown key applies none of it.
    bool parse(const char *filename);
    bool parse(const std::string &filename) { return parse(filename.c_str()); }

    const std::string &error() const { return _error; }

    bool contains(const std::string &name) const { return _given.count(name) != 0; }
    bool contains(const char *name) const { return contains(std::string(name)); }

    /// The value of a known variable, empty when not given or not known.
    const std::string &get(const std::string &name) const;
    const std::string &get(const char *name) const { return get(std::string(name)); }
    /// The value when the variable was given, even empty; else the fallback.
    std::string get(const std::string &name, const std::string &fallback) const;
    std::string get(const std::string &name, const char *fallback) const { return get(name, std::string(fallback)); }
    std::string get(const char *name, const std::string &fallback) const { return get(std::string(name), fallback); }
    std::string get(const char *name, const char *fallback) const
    {
        return get(std::string(name), std::string(fallback));
    }

    /// The positional arguments, without the program name.
    size_t argc() const { return _arguments.size(); }
    const std::string &arg(unsigned int index) const;

private:
    std::set<std::string> _given;
    std::map<std::string, std::string> _values;
    std::set<std::string> _booleans;
    std::vector<std::string> _arguments;
    std::string _error;
};

/// The option table that one command-line parse hands to the C library.
class GetOpt
{
public:
    GetOpt(const std::map<std::string, std::string> &variables, const std::set<std::string> &booleans);
    GetOpt(const GetOpt &) = delete;
    GetOpt &operator=(const GetOpt &) = delete;
    virtual ~GetOpt();

    const struct option *options() const { return _options; }

private:
    struct option *_options;
};

} // namespace Norvander::Toolbox
