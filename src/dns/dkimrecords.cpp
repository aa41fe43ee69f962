/*
 * Fills a DKIM key record by splitting the text held by its base class into tags and moving each
 * value into the field that the tag's first letter selects.
 */
#include "dns/dkimrecords.h"

namespace Norvander::Dns
{

DkimRecord::DkimRecord(ns_msg *message, int index) : TxtRecord(message, index)
{
    tags(_text,
         [this](const std::string &tag, std::string &value)
         {
             if (tag.empty()) return;
             // When a letter repeats, the last such tag wins.
             switch (tag[0])
             {
             case 'h':
                 _hashes = std::move(value);
                 break;
             case 'k':
                 _keytype = std::move(value);
                 break;
             case 'p':
                 _key = std::move(value);
                 break;
             case 's':
                 _services = std::move(value);
                 break;
             case 't':
                 _flags = std::move(value);
                 break;
             case 'v':
                 _version = std::move(value);
                 break;
             }
         });
    // Runs after the whole list is read, so the version tag may stand anywhere in it.
    if (!_version.empty() && _version != "DKIM1") malformed();
}

} // namespace Norvander::Dns
