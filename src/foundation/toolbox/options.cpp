/*
 * Collects option values from the command line, the environment and a configuration file into one
 * set of values, flags and positional arguments. The constructor declares the accepted names, and
 * each parser then overwrites the values it finds and records those names as given. The order of
 * the parse calls therefore decides precedence: a later source replaces the values of an earlier
 * one. Flags are only ever switched on by the parsers, so a later "false" does not withdraw one.
 */
#include "foundation/toolbox/options.h"

#include "foundation/toolbox/configfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Norvander::Toolbox
{

namespace
{

// The getters return references to this object for unknown names and indexes, so it must not be a
// local.
const std::string empty;

// Prefix "app" and name "log-file" give "APP_LOG_FILE".
std::string environmentName(const char *prefix, const std::string &name)
{
    std::string result = std::string(prefix) + "_" + name;
    for (char &c : result)
        c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The comparison is exact: "False", "no" and an empty text all count as enabled.
bool enabled(const std::string &text)
{
    return text != "0" && text != "false";
}

char *copy(const std::string &name)
{
    auto text = static_cast<char *>(std::malloc(name.size() + 1));
    if (text == nullptr) throw std::bad_alloc();
    std::strcpy(text, name.c_str());
    return text;
}

} // namespace

GetOpt::GetOpt(const std::map<std::string, std::string> &variables, const std::set<std::string> &booleans)
{
    // The extra zeroed entry ends the table, both for getopt and for the destructor's loop.
    _options = static_cast<struct option *>(std::calloc(variables.size() + booleans.size() + 1, sizeof(struct option)));
    if (_options == nullptr) throw std::bad_alloc();
    size_t i = 0;
    for (const auto &variable : variables)
        _options[i++] = {copy(variable.first), required_argument, nullptr, 0};
    for (const auto &boolean : booleans)
        _options[i++] = {copy(boolean), no_argument, nullptr, 0};
}

GetOpt::~GetOpt()
{
    for (struct option *entry = _options; entry->name != nullptr; ++entry)
        std::free(const_cast<char *>(entry->name));
    std::free(_options);
}

Options::Options(const char **variables) : Options(variables, nullptr) {}

// Both arrays end with a null pointer, and either may itself be null.
Options::Options(const char **variables, const char **booleans)
{
    for (const char **name = variables; name != nullptr && *name != nullptr; ++name)
        _values.emplace(*name, "");
    for (const char **name = booleans; name != nullptr && *name != nullptr; ++name)
        _booleans.emplace(*name);
}

bool Options::parse(int argc, const char **argv)
{
    GetOpt table(_values, _booleans);
    // These getopt variables are global to the process, so two scans must not run at the same
    // time. Zero here keeps getopt from printing its own messages.
    opterr = 0;
    // 0 rather than 1 makes glibc forget the state of an earlier scan as well.
    optind = 0;
    _error.clear();
    bool result = true;
    auto args = const_cast<char *const *>(argv);
    int index = 0;
    for (;;)
    {
        // getopt sets the index only when a long option matches; without the reset, the value from
        // the previous round could be taken for a match.
        index = -1;
        // The leading colon in the short option string makes a missing value come back as ':'
        // rather than '?'.
        int found = getopt_long_only(argc, args, ":", table.options(), &index);
        if (found == -1) break;
        if (found == ':')
        {
            // Scanning goes on after an error, so valid options that follow still take effect and
            // the last error is the one kept.
            _error = "Value missing for option";
            result = false;
        }
        else if (found == '?' || index < 0)
        {
            _error = "Unrecognized option";
            result = false;
        }
        else
        {
            const char *name = table.options()[index].name;
            // Flags take no argument and leave optarg null, so they are recorded as given without
            // entering the values.
            if (optarg != nullptr) _values[name] = optarg;
            _given.emplace(name);
        }
    }
    // By default glibc moves positional arguments behind the options as it scans: with a variable
    // "log", "prog in.txt --log a" becomes "prog --log a in.txt", optind ends at 3 and "in.txt" is
    // collected.
    for (int i = optind; i < argc; ++i)
        _arguments.emplace_back(argv[i]);
    return result;
}

bool Options::parseEnv(const char *prefix)
{
    for (auto &variable : _values)
    {
        const char *text = std::getenv(environmentName(prefix, variable.first).c_str());
        // An unset variable keeps the earlier value, while one set to an empty text replaces it
        // and counts as given.
        if (text == nullptr) continue;
        variable.second = text;
        _given.insert(variable.first);
    }
    for (const auto &boolean : _booleans)
    {
        const char *text = std::getenv(environmentName(prefix, boolean).c_str());
        if (text != nullptr && enabled(text)) _given.insert(boolean);
    }
    return true;
}

bool Options::parse(const char *filename)
{
    try
    {
        ConfigFile file;
        if (!file.parse(filename)) throw std::runtime_error(file.error());
        // All keys are checked before anything is stored, so a file with an unsupported key
        // changes no option.
        for (const auto &entry : file.values())
            if (_values.count(entry.first) == 0 && _booleans.count(entry.first) == 0)
                throw std::runtime_error("Unsupported option " + entry.first + " in " + filename);
        for (auto &variable : _values)
        {
            if (!file.exists(variable.first)) continue;
            variable.second = file.get(variable.first);
            _given.insert(variable.first);
        }
        for (const auto &boolean : _booleans)
            if (file.exists(boolean) && enabled(file.get(boolean))) _given.insert(boolean);
        _error.clear();
        return true;
    }
    catch (const std::runtime_error &error)
    {
        _error = error.what();
        return false;
    }
}

const std::string &Options::get(const std::string &name) const
{
    auto found = _values.find(name);
    return found == _values.end() ? empty : found->second;
}

std::string Options::get(const std::string &name, const std::string &fallback) const
{
    auto found = _values.find(name);
    // A declared option that was not given has an entry too, so finding the name is not enough to
    // pass over the fallback.
    if (found == _values.end() || !contains(name)) return fallback;
    return found->second;
}

const std::string &Options::arg(unsigned int index) const
{
    return index < _arguments.size() ? _arguments[index] : empty;
}

} // namespace Norvander::Toolbox
