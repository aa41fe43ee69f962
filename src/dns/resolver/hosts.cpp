/*
 * Loads a hosts file into two maps, name to addresses and address to names, and answers from them
 * either directly or with a DNS response passed to a handler. Both maps hold raw pointers into the
 * strings of _names; a std::list never moves its elements, and copies of the table share the list,
 * so the pointers stay valid. Equal keys in a multimap keep their insertion order, which is what
 * makes the first match the first in the file.
 */
#include "dns/resolver/hosts.h"

#include "dns/resolver/constants.h"
#include "dns/resolver/fakeresponse.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/lines.h"
#include "dns/resolver/message.h"
#include "dns/resolver/record.h"
#include "dns/resolver/reverse.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace DNS
{

Hosts::Hosts() : _names(std::make_shared<std::list<std::string>>()) {}

Hosts::Hosts(const char *path) : Hosts()
{
    if (!load(path)) throw std::runtime_error(std::string(path) + ": failed to open file");
}

// Adds to what is already stored, so a second call extends the table.
bool Hosts::load(const char *path)
{
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line))
    {
        // A comment runs from a '#' anywhere to the end of the line; its words
        // are no names of the address before it.
        line.resize(std::min(line.find('#'), line.size()));
        line.resize(linesize(line.data(), line.size()));
        if (line.empty()) continue;
        static const char separators[] = "\t\r\n ";
        size_t start = line.find_first_not_of(separators);
        size_t end = line.find_first_of(separators, start);
        if (start == std::string::npos) continue;
        std::string address = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Ip ip;
        try
        {
            ip = Ip(address.c_str());
        }
        catch (const std::runtime_error &)
        {
            // A line whose first word is no address is skipped whole.
            continue;
        }
        while (end != std::string::npos)
        {
            start = line.find_first_not_of(separators, end);
            if (start == std::string::npos) break;
            end = line.find_first_of(separators, start);
            const char *name =
                _names->emplace_back(line, start, end == std::string::npos ? std::string::npos : end - start).c_str();
            _byName.emplace(name, ip);
            _byAddress.emplace(ip, name);
        }
    }
    return true;
}

const Ip *Hosts::lookup(const char *name, unsigned version) const
{
    for (auto [it, end] = _byName.equal_range(name); it != end; ++it)
        if (version == 0 || it->second.version() == version) return &it->second;
    return nullptr;
}

const char *Hosts::lookup(const Ip &ip) const
{
    // lower_bound may land on the next larger address, hence the equality test.
    auto it = _byAddress.lower_bound(ip);
    return it == _byAddress.end() || it->first != ip ? nullptr : it->second;
}

void Hosts::notify(const Request &request, Handler *handler, const Operation *operation) const
{
    Question question(request, 0);
    FakeResponse fake(request, question);
    if (question.type() == TYPE_PTR)
    {
        try
        {
            if (const char *name = lookup(Reverse(question.name()).ip())) fake.append(question.name(), name);
        }
        catch (const std::runtime_error &)
        {
            // not a reverse name: no answer
        }
    }
    else
    {
        // A type other than A, AAAA or PTR leaves version at 0 and, like an unknown name, gets a
        // response without answers.
        unsigned version = question.type() == TYPE_A ? 4 : question.type() == TYPE_AAAA ? 6 : 0;
        if (version != 0)
            for (auto [it, end] = _byName.equal_range(question.name()); it != end; ++it)
                if (it->second.version() == version) fake.append(question.name(), it->second);
    }
    Response response(fake.data(), fake.size());
    handler->onReceived(operation, response);
}

} // namespace DNS
