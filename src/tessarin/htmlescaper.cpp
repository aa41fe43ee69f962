/*
 * Replaces the five characters that HTML markup reserves with named entities, and turns those
 * entities back into characters. Both directions edit the caller's string in place and return it.
 * Decoding knows only these five names, so numeric references and other entities stay as they are.
 */
#include "tessarin/escaper.h"

#include <cstring>

namespace Tessarin::Internal
{

std::string &HtmlEscaper::encode(std::string &text) const
{
    for (size_t at = text.find_first_of("\"'&<>"); at != std::string::npos; at = text.find_first_of("\"'&<>", at))
    {
        // Stands for '>', the one searched character without a case below.
        const char *entity = "&gt;";
        switch (text[at])
        {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        }
        text.replace(at, 1, entity);
        // Past the entity, so its own ampersand is not escaped again.
        at += std::strlen(entity);
    }
    return text;
}

std::string &HtmlEscaper::decode(std::string &text) const
{
    // The ampersand last, so "&amp;lt;" gives "&lt;" and not "<".
    static const struct
    {
        const char *entity;
        char character;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto &[entity, character] : entities)
    {
        const size_t length = std::strlen(entity);
        // The search resumes after the character just written, so one call undoes one level:
        // "&amp;amp;" becomes "&amp;".
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, length, 1, character);
    }
    return text;
}

} // namespace Tessarin::Internal
