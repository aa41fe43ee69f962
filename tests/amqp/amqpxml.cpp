/*
 * Reads the protocol XML by walking from one opening bracket to the next, without a real XML
 * parser. The loader remembers which class and method it is inside and files each field
 * accordingly, while a small helper picks single values out of a tag's text. The scan runs once,
 * and later callers share its result.
 */
#include "amqpxml.h"
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace AmqpTest
{

namespace
{
std::string attribute(const std::string &tag, const std::string &name)
{
    for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1))
    {
        // a whole word followed by optional blanks and "="
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(tag[at - 1])) || tag[at - 1] == '-')) continue;
        size_t pos = at + name.size();
        while (pos < tag.size() && tag[pos] == ' ')
            ++pos;
        if (pos >= tag.size() || tag[pos] != '=') continue;
        // The value lies between the next two double quotes: in name="ack" they stand at 5 and 9,
        // so 9 - 5 - 1 = 3 characters are taken.
        size_t open = tag.find('"', pos);
        size_t close = tag.find('"', open + 1);
        return tag.substr(open + 1, close - open - 1);
    }
    // An absent attribute reads as empty, which load uses to tell a field with its own type from
    // one that names a domain.
    return std::string();
}

XmlProtocol load()
{
    std::ifstream file(KESTROM_VECTORS_DIR "/amqp0-9-1/amqp0-9-1.extended.xml");
    if (!file) throw std::runtime_error("cannot read the AMQP XML under " KESTROM_VECTORS_DIR);
    std::stringstream text;
    text << file.rdbuf();
    std::string xml = text.str();

    XmlProtocol protocol;
    std::map<std::string, std::string> domains;
    std::string klass;
    uint16_t classID = 0;
    // Points into the map, whose elements stay in place when others are inserted. Null means the
    // scan is outside a method.
    XmlMethod *method = nullptr;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1))
    {
        size_t end = xml.find('>', at);
        if (end == std::string::npos) break;
        std::string tag = xml.substr(at + 1, end - at - 1);
        bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.erase(0, 1);
        std::string kind = tag.substr(0, tag.find_first_of(" \t\n/"));
        if (kind == "domain" && !closing)
            domains[attribute(tag, "name")] = attribute(tag, "type");
        else if (kind == "class" && !closing)
        {
            klass = attribute(tag, "name");
            classID = static_cast<uint16_t>(std::stoi(attribute(tag, "index")));
        }
        else if (kind == "method" && !closing)
        {
            method = &protocol.methods[klass + "." + attribute(tag, "name")];
            method->classID = classID;
            method->methodID = static_cast<uint16_t>(std::stoi(attribute(tag, "index")));
        }
        else if (kind == "method")
            method = nullptr;
        else if (kind == "field" && !closing)
        {
            XmlField field{attribute(tag, "name"), attribute(tag, "type"), attribute(tag, "reserved") == "1"};
            // A domain must appear before the first field that uses it, because at() throws for an
            // unknown name.
            if (field.type.empty()) field.type = domains.at(attribute(tag, "domain"));
            // A field outside a method is a content property of its class, and only those of basic
            // are kept.
            if (method)
                method->fields.push_back(field);
            else if (klass == "basic")
                protocol.basicProperties.push_back(field);
        }
        at = end;
    }
    return protocol;
}
} // namespace

const XmlProtocol &xmlProtocol()
{
    // If load throws, the static stays uninitialised and the next call tries again.
    static const XmlProtocol protocol = load();
    return protocol;
}

} // namespace AmqpTest
