/*
 * Decodes the list of copied header fields in a DKIM signature. The list reader calls the
 * single-entry reader for each piece between "|" signs and appends the results to the caller's
 * vector. Both report the raw bytes they consumed in `size`, not the decoded length, so a caller
 * can go on from there.
 */
#include "mime/dkimcopiedheaderfield.h"

#include "mime/dkimtagvalue.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
bool space(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

DkimCopiedHeaderField::DkimCopiedHeaderField(std::string &output, const char *data, size_t size)
{
    std::string text;
    size_t position = DkimFieldname(text, data, size).size;
    position = dkimSkip(data, size, position);
    if (position >= size || data[position] != ':') throw std::runtime_error("missing :");
    text.push_back(':');
    position = dkimSkip(data, size, position + 1);
    while (position < size)
    {
        char c = data[position];
        auto byte = static_cast<unsigned char>(c);
        // These bytes end the entry without an error. "a b=3Dc|" yields "ab=c" and stops at the
        // "|", which is left for the list reader.
        if (c == ';' || c == '|' || byte == 127 || byte >= 0x80 || (byte < 32 && !space(c))) break;
        if (space(c))
            ++position;
        else if (c == '=')
            position += DkimQuotedCharacter(text, data + position, size - position).size;
        else
        {
            text.push_back(c);
            ++position;
        }
    }
    // Assigned only at the end, so an entry that throws leaves the caller's string as it was.
    output = std::move(text);
    this->size = position;
}

DkimCopiedHeaderFields::DkimCopiedHeaderFields(std::vector<std::string> &fields, const char *value, size_t size)
{
    size_t position = dkimSkip(value, size, 0);
    std::string entry;
    // The first entry is outside the try block: a list must have one, and its error reaches the
    // caller.
    position += DkimCopiedHeaderField(entry, value + position, size - position).size;
    fields.push_back(entry);
    while (true)
    {
        size_t next = dkimSkip(value, size, position);
        if (next >= size || value[next] != '|') break;
        // `position` moves past the "|" before the entry is tried. For "From:a|;" the second entry
        // fails and `size` is 7, with the "|" consumed.
        position = next = dkimSkip(value, size, next + 1);
        try
        {
            next += DkimCopiedHeaderField(entry, value + next, size - next).size;
        }
        catch (const std::exception &)
        {
            break;
        }
        fields.push_back(entry);
        position = next;
    }
    this->size = position;
}

} // namespace Norvander::Mime
