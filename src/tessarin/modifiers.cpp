/*
 * Maps the built-in modifier names to shared modifier objects, in a vector kept sorted by name.
 * The constructor passes its lists to add, which inserts each new name where locate places it, and
 * find repeats that binary search. The process-wide table is made on the first call of builtin.
 * The table owns neither the names nor the modifiers, so both must outlive it.
 */
#include "tessarin/modifiers.h"

#include "tessarin/encodingmodifiers.h"
#include "tessarin/openssl.h"
#include "tessarin/textmodifiers.h"

#include <algorithm>

namespace Tessarin::Internal
{

BuiltinModifiers::BuiltinModifiers(std::initializer_list<Entry> always, std::initializer_list<Entry> withOpenSSL,
                                   bool openssl)
{
    // This list goes in first, so its entry wins when a name is in both lists.
    add(always);
    if (openssl) add(withOpenSSL);
}

namespace
{

/// The first entry whose name is not before `name`.
template <typename Entries> auto locate(Entries &entries, std::string_view name)
{
    // Works only while the entries are sorted by this same comparison. With "cat" and "count"
    // stored, "city" gives "count"; a name after the last one gives the end.
    return std::lower_bound(entries.begin(), entries.end(), name,
                            [](const auto &known, std::string_view name) { return known.first < name; });
}

} // namespace

void BuiltinModifiers::add(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
    {
        const std::string_view name(entry.name);
        const auto at = locate(_entries, name);
        if (at != _entries.end() && at->first == name) continue;
        // Inserting here keeps the order that the next search relies on. It also invalidates
        // iterators, so the position is located afresh for each entry. The stored view refers to
        // the entry's own characters.
        _entries.emplace(at, name, entry.modifier);
    }
}

Modifier *BuiltinModifiers::find(std::string_view name) const
{
    const auto at = locate(_entries, name);
    // The located entry may be only the next name in order: "uppe" lands on "upper". Equality
    // decides, after the check for the end.
    return at != _entries.end() && at->first == name ? at->second : nullptr;
}

namespace
{

// Stateless, so constant-initialised: they exist before any static initialiser
// elsewhere can build a data set, and are never destroyed before the last use.
constinit ToUpperModifier toUpper;
constinit ToLowerModifier toLower;
constinit CapitalizeModifier capitalize;
constinit CatModifier cat;
constinit CountWordsModifier countWords;
constinit CountCharactersModifier countCharacters;
constinit CountParagraphsModifier countParagraphs;
constinit DefaultModifier defaultText;
constinit EscapeModifier escape;
constinit IndentModifier indent;
constinit ReplaceModifier replace;
constinit Nl2brModifier nl2br;
constinit SpacifyModifier spacify;
constinit TruncateModifier truncation;
constinit CountModifier memberCount;
constinit StrlenModifier stringLength;
constinit EmptyModifier emptiness;
constinit UcFirstModifier ucFirst;
constinit TrimModifier trim;
constinit RegexReplaceModifier regexReplace;
constinit SubStrModifier subStr;
constinit StrStrModifier strStr;
constinit StrPosModifier strPos;
constinit NumberFormatModifier numberFormat;
constinit DateFormatModifier dateFormat;
constinit JsonencodeModifier jsonEncode;
constinit JsondecodeModifier jsonDecode;
constinit UrlencodeModifier urlEncode;
constinit UrldecodeModifier urlDecode;
constinit RangeModifier range;
// These objects exist even without OpenSSL; only their table entries depend on it.
constinit Md5Modifier md5;
constinit Sha1Modifier sha1;
constinit Sha256Modifier sha256;
constinit Sha512Modifier sha512;
constinit Base64EncodeModifier base64Encode;
constinit Base64DecodeModifier base64Decode;

} // namespace

const BuiltinModifiers &BuiltinModifiers::builtin()
{
    // Initialised once, even when several threads arrive together, so OpenSSL's availability is
    // asked once and holds for the process. The lists need no order, as add sorts them, and two
    // names may share an object, as "toupper" and "upper" do.
    static const BuiltinModifiers table(
        {
            {"toupper", &toUpper},
            {"upper", &toUpper},
            {"tolower", &toLower},
            {"capitalize", &capitalize},
            {"lower", &toLower},
            {"cat", &cat},
            {"count_words", &countWords},
            {"count_characters", &countCharacters},
            {"count_paragraphs", &countParagraphs},
            {"default", &defaultText},
            {"escape", &escape},
            {"indent", &indent},
            {"replace", &replace},
            {"nl2br", &nl2br},
            {"spacify", &spacify},
            {"truncate", &truncation},
            {"count", &memberCount},
            {"strlen", &stringLength},
            {"empty", &emptiness},
            {"ucfirst", &ucFirst},
            {"trim", &trim},
            {"regex_replace", &regexReplace},
            {"substr", &subStr},
            {"strstr", &strStr},
            {"strpos", &strPos},
            {"number_format", &numberFormat},
            {"date_format", &dateFormat},
            {"jsonencode", &jsonEncode},
            {"jsondecode", &jsonDecode},
            {"urlencode", &urlEncode},
            {"urldecode", &urlDecode},
            {"range", &range},
        },
        {
            {"md5", &md5},
            {"sha1", &sha1},
            {"sha256", &sha256},
            {"sha512", &sha512},
            {"base64_encode", &base64Encode},
            {"base64_decode", &base64Decode},
        },
        OpenSSL::instance().available());
    return table;
}

} // namespace Tessarin::Internal
