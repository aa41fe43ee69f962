#pragma once
// What the editor tests share: a message whose members the tests may read, and the peers (python3's email package,
// dkimpy) as child processes.
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "mail/message.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace MailTest
{

class Probe : public Norvander::Mail::Message
{
public:
    /// A new, empty message.
    Probe() = default;
    explicit Probe(Norvander::Mime::Object *tree) : Message(tree) {}

    using Message::alternative;
    using Message::arcKeys;
    using Message::attachments;
    using Message::dkimKeys;
    using Message::dom;
    using Message::domSynced;
    using Message::embeddedParts;
    using Message::htmlCache;
    using Message::htmlPart;
    using Message::mixed;
    using Message::related;
    using Message::signState;
    using Message::textCache;
    using Message::textPart;
    using Message::tree;
};

/// The keys attached to a message, DKIM keys by selector first, then ARC keys as "arc:selector@authservid".
inline std::vector<std::string> attachedKeys(const Probe &message)
{
    std::vector<std::string> result;
    for (const Norvander::Mail::ExtDkimKey &key : message.dkimKeys)
        result.push_back(key.selector());
    for (const Norvander::Mail::ArcKey &key : message.arcKeys)
        result.push_back("arc:" + key.selector() + "@" + key.authservId);
    return result;
}

/// The words of a list of calls such as "attach text html", in order.
inline std::vector<std::string> calls(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        result.push_back(word);
    return result;
}

inline std::string slurp(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string
written(const Norvander::Mime::Object &object,
        const Norvander::Mime::Capabilities &capabilities = Norvander::Mime::Capabilities::standard())
{
    std::string text;
    Norvander::Filter::String sink(&text);
    object.encode(capabilities, &sink, false);
    return text;
}

/// mailpeer.py with a command and arguments, the message on standard input; throws when it fails.
inline std::string peer(const std::vector<std::string> &arguments, const std::string &input)
{
    std::vector<std::string> argv = {"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/mail/mailpeer.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child::Output output = Child::run(argv, input);
    if (output.status != 0) throw std::runtime_error("mailpeer.py failed (python3-dkim?): " + output.text);
    return output.text;
}

/// The key of the dkimpy test data, published as test._domainkey and test2._domainkey of example.com.
inline Norvander::Mime::DkimKey testKey(const char *domain, const char *selector)
{
    static const std::string pem = slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private");
    return Norvander::Mime::DkimKey(Norvander::Dns::Hostname(domain), selector, pem.c_str(), nullptr, false);
}

/// NAME=RECORD arguments that publish the test key under these selectors of these domains.
inline std::vector<std::string> published(const std::vector<std::pair<std::string, std::string>> &keys)
{
    static const std::string record = []
    {
        std::string text = slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.txt");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }();
    std::vector<std::string> arguments;
    for (const auto &[domain, selector] : keys)
        arguments.push_back(selector + "._domainkey." + domain + "=" + record);
    return arguments;
}

} // namespace MailTest
