#include "foundation/toolbox/configfile.h"

#include <fstream>
#include <stdexcept>

namespace Norvander::Toolbox
{

namespace
{

// The white space of a regular expression's \s.
bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/**
 * Splits one line as the pattern \s*([^ :=]*)\s*[:=]\s*(.*) would when matched
 * against the whole line, in one pass: a regular-expression engine recurses per
 * character and runs out of stack on a long line.
 */
bool split(const std::string &line, std::string &key, std::string &value)
{
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && space(line[i]))
        ++i;
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != ':' && line[i] != '=')
        ++i;
    size_t end = i;
    while (i < n && space(line[i]))
        ++i;
    if (i == n || (line[i] != ':' && line[i] != '=')) return false;
    ++i;
    while (i < n && space(line[i]))
        ++i;
    // '.' matches no line terminator, so a carriage return inside the value fails the line.
    if (line.find_first_of("\r\n", i) != std::string::npos) return false;
    key.assign(line, start, end - start);
    value.assign(line, i, std::string::npos);
    return true;
}

} // namespace

ConfigFile::ConfigFile(const std::string &filename)
{
    parse(filename);
}

const std::string &ConfigFile::get(const std::string &key) const
{
    static const std::string empty;
    auto found = _values.find(key);
    return found == _values.end() ? empty : found->second;
}

bool ConfigFile::parse(const std::string &filename)
{
    try
    {
        std::ifstream stream(filename);
        if (!stream.is_open()) throw std::runtime_error("File " + filename + " could not be opened");
        std::map<std::string, std::string> values;
        std::string line, key, value;
        for (size_t number = 1; std::getline(stream, line); ++number)
        {
            if (line.empty() || line[0] == ';' || line[0] == '#') continue;
            for (char &c : line)
                if (c == '\t') c = ' ';
            size_t last = line.find_last_not_of(" \n\r\t");
            if (last == std::string::npos) continue;
            line.resize(last + 1);
            if (!split(line, key, value))
                throw std::runtime_error("Error on line " + std::to_string(number) + " in " + filename);
            values[key] = value;
        }
        // A directory opens but cannot be read.
        if (stream.bad()) throw std::runtime_error("File " + filename + " could not be opened");
        _values = std::move(values);
        _error.clear();
        return true;
    }
    catch (const std::runtime_error &error)
    {
        _error = error.what();
        return false;
    }
}

} // namespace Norvander::Toolbox
