#include "email/headers.h"

#include "mime/header.h"

namespace Email
{

namespace
{
/// Printable ASCII but the colon: nothing else can be the name of one field.
bool fieldName(const char *name)
{
    if (name == nullptr || *name == '\0') return false;
    for (const char *at = name; *at != '\0'; ++at)
    {
        auto byte = static_cast<unsigned char>(*at);
        if (byte <= 32 || byte >= 127 || byte == ':') return false;
    }
    return true;
}
} // namespace

void Headers::split(const Norvander::JSON::Value &value,
                    const std::function<void(const char *, const char *)> &callback)
{
    if (value.type() != fjson_type_object) return;
    value.members(
        [&](const char *name, const Norvander::JSON::Value &member)
        {
            if (member.type() == fjson_type_string)
            {
                callback(name, member.c_str());
                return;
            }
            if (member.type() != fjson_type_array) return;
            size_t size = member.size();
            for (size_t index = 0; index < size; ++index)
            {
                Norvander::JSON::Value element = member.get(static_cast<int>(index));
                if (element.type() == fjson_type_string) callback(name, element.c_str());
            }
        });
}

void Headers::each(const char *member, const std::function<void(const char *, const char *)> &edit) const
{
    if (!_headers.contains(member)) return;
    split(_headers[member],
          [&](const char *name, const char *text)
          {
              if (fieldName(name)) edit(name, text);
          });
}

void Headers::apply(Norvander::Mime::Header &header) const
{
    if (_headers.type() != fjson_type_object) return;
    applyRemove(header);
    applyPrepend(header);
    applyReplace(header);
    applyUpdate(header);
    applyAdd(header);
    applyAppend(header);
}

void Headers::applyRemove(Norvander::Mime::Header &header) const
{
    if (!_headers.contains("remove")) return;
    Norvander::JSON::Value remove = _headers["remove"];
    if (remove.type() == fjson_type_string)
    {
        header.remove(remove.c_str());
        return;
    }
    if (remove.type() != fjson_type_array) return;
    size_t size = remove.size();
    for (size_t index = 0; index < size; ++index)
    {
        Norvander::JSON::Value element = remove.get(static_cast<int>(index));
        if (element.type() == fjson_type_string) header.remove(element.c_str());
    }
}

void Headers::applyPrepend(Norvander::Mime::Header &header) const
{
    each("prepend", [&](const char *name, const char *text) { header.prepend(name, text); });
}

void Headers::applyReplace(Norvander::Mime::Header &header) const
{
    each("replace", [&](const char *name, const char *text) { header.set(name, text); });
}

void Headers::applyUpdate(Norvander::Mime::Header &header) const
{
    each("update",
         [&](const char *name, const char *text)
         {
             if (header.contains(name)) header.set(name, text);
         });
}

void Headers::applyAdd(Norvander::Mime::Header &header) const
{
    each("add", [&](const char *name, const char *text) { header.append(name, text); });
}

void Headers::applyAppend(Norvander::Mime::Header &header) const
{
    each("append", [&](const char *name, const char *text) { header.append(name, text); });
}

} // namespace Email
