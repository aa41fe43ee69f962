/*
 * Makes the addresses and attributes of social buttons: "follow" leads to an account, "share" to a
 * platform's form for a page. Base::create() picks the platform class by name, and the class
 * combines its host with processed templates. FollowLink and ShareLink offer the result as a link
 * that modifiers can rewrite. Their address is computed on demand until a modifier sets one, which
 * then stays.
 */
#include "responsive/platform.h"

#include "html/url.h"
#include "responsive/hosts.h"
#include "responsive/linkcontainer.h"

#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Norvander::Responsive
{

namespace Platform
{

namespace
{

// A missing member or one of another type, such as a number, counts as an empty string.
std::string stringMember(const JSON::Value &settings, const char *name)
{
    JSON::Value value = settings.get(name);
    return value.type() == fjson_type_string ? std::string(value.c_str()) : std::string();
}

/// The endpoint with the variables whose values are set, each replacing any of its name; a failing one is left out.
std::string endpoint(const std::string &address, const std::vector<std::pair<const char *, std::string>> &variables)
{
    Html::Url url(address.data(), address.size());
    for (const auto &[name, value] : variables)
    {
        // Removes every entry of the name, relying on equal names standing next to each other in
        // the index. erase() returns the following entry, so the loop has no step of its own.
        for (auto entry = url.vars.find(name); entry != url.vars.index().end() && entry->first == name;)
            entry = url.vars.erase(entry);
        url.vars.add(name, value);
    }
    return url.str();
}

/// The page address and the title of the shared link, both with the container's own data.
std::pair<std::string, std::string> page(const LinkContainer &link)
{
    return {link.link().url(link.data()), link.titleTemplate().process(link.data(), true)};
}

} // namespace

// Settings come in two forms: an object with an "identifier" member, or the identifier itself. A
// plain "@name" is thus used directly as the template.
Base::Base(const Version &version, const char *name, const JSON::Value &settings)
    : name(name), attributes(settings.get("attributes")),
      identifier(version, settings.type() == fjson_type_object ? settings.get("identifier") : settings)
{
}

const Base *Base::create(const Version &version, const char *name, const JSON::Value &settings)
{
    auto found = factories.find(name);
    // Callers must be ready for null, the answer to an unknown name.
    if (found == factories.end()) return nullptr;
    return found->second(version, name, settings);
}

std::string Base::icon(const char *type) const
{
    std::string adjusted(type);
    for (size_t i = 0; i < adjusted.size(); ++i)
    {
        // Through unsigned char, since toupper() and tolower() are undefined for negative values
        // other than EOF.
        auto c = static_cast<unsigned char>(adjusted[i]);
        adjusted[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    // The loop leaves one capital only, so "ROUNDEDCORNERS" has become "Roundedcorners" and needs
    // its second one back. "flat" is simply "Flat".
    if (adjusted == "Roundedcorners") adjusted = "RoundedCorners";
    return Hosts::icons + "/Socials/" + adjusted + "/" + name + ".png";
}

// Tries the identifier as a complete address and returns an empty string if it cannot be parsed as
// one. The processed identifier is left in text either way, so account() need not process it
// again.
std::string Base::address(const Tessarin::Data *data, std::string &text) const
{
    text = identifier.process(data, true);
    try
    {
        return Html::Url(text.data(), text.size()).str();
    }
    catch (const std::runtime_error &)
    {
        return {};
    }
}

std::string Base::account(const Tessarin::Data *data, const std::string &prefix, char strip) const
{
    std::string text;
    std::string result = address(data, text);
    if (!result.empty()) return result;
    // At most one leading character goes: if "@name" is not accepted as an address, Twitter gets
    // its prefix followed by "name". A strip of '\0' removes nothing.
    if (strip != '\0' && !text.empty() && text[0] == strip) text.erase(0, 1);
    return prefix + text;
}

std::string Dummy::follow(const Tessarin::Data *data) const
{
    std::string text;
    // There is no host to put before a bare name, so an identifier that is no address gives an
    // empty result.
    return address(data, text);
}

Twitter::Twitter(const Version &version, const char *name, const JSON::Value &settings)
    : Base(version, name, settings), via(version, settings.get("via"))
{
    JSON::Value tags = settings.get("hashtags");
    if (tags.type() == fjson_type_string)
    {
        hashtags = tags.c_str();
    }
    else if (tags.type() == fjson_type_array)
    {
        // Strings are joined with a comma after each and the last comma is dropped: ["a", 5, "b"]
        // grows to "a,b," and ends as "a,b". The number is passed over.
        for (size_t i = 0; i < tags.size(); ++i)
        {
            JSON::Value tag = tags.get(int(i));
            if (tag.type() == fjson_type_string) hashtags.append(tag.c_str()).push_back(',');
        }
        if (!hashtags.empty()) hashtags.pop_back();
    }
}

std::string Twitter::share(const LinkContainer &link, const std::string &description, const Tessarin::Data *data) const
{
    // The page address is made with the container's data; the data argument serves only "via"
    // here.
    std::vector<std::pair<const char *, std::string>> variables{{"url", page(link).first}};
    if (!via.text().empty()) variables.emplace_back("via", via.process(data, true));
    if (!description.empty()) variables.emplace_back("text", description);
    if (!hashtags.empty()) variables.emplace_back("hashtags", hashtags);
    return endpoint(std::string("https://") + Hosts::twitter + "/intent/tweet/", variables);
}

Facebook::Facebook(const Version &version, const char *name, const JSON::Value &settings)
    : Base(version, name, settings), appid(stringMember(settings, "appid")),
      redirectUri(stringMember(settings, "redirect_uri"))
{
    // an application id without its redirect address is not used
    if (appid.empty() || redirectUri.empty())
    {
        appid = Hosts::facebookAppId;
        redirectUri = Hosts::facebookRedirect;
    }
}

// The data argument is not needed: page() uses the container's data and the description arrives
// already processed from ShareLink::url().
std::string Facebook::share(const LinkContainer &link, const std::string &description, const Tessarin::Data *) const
{
    auto [address, title] = page(link);
    std::vector<std::pair<const char *, std::string>> variables{
        {"display", "popup"}, {"link", address}, {"app_id", appid}, {"redirect_uri", redirectUri}};
    if (!title.empty()) variables.emplace_back("caption", title);
    if (!description.empty()) variables.emplace_back("description", description);
    return endpoint(std::string("https://") + Hosts::facebook + "/dialog/feed", variables);
}

std::string LinkedIn::share(const LinkContainer &link, const std::string &description, const Tessarin::Data *) const
{
    auto [address, title] = page(link);
    std::vector<std::pair<const char *, std::string>> variables{{"mini", "true"}, {"url", address}};
    if (!title.empty()) variables.emplace_back("title", title);
    if (!description.empty()) variables.emplace_back("summary", description);
    return endpoint(std::string("http://") + Hosts::linkedin + "/shareArticle", variables);
}

// Only the page address is sent; title and description are dropped.
std::string GooglePlus::share(const LinkContainer &link, const std::string &, const Tessarin::Data *) const
{
    return endpoint(std::string("https://") + Hosts::googleplus + "/share", {{"url", page(link).first}});
}

std::string Twitter::follow(const Tessarin::Data *data) const
{
    return account(data, std::string("https://") + Hosts::twitter + "/", '@');
}

std::string Facebook::follow(const Tessarin::Data *data) const
{
    return account(data, std::string("https://") + Hosts::facebook + "/", '\0');
}

std::string LinkedIn::follow(const Tessarin::Data *data) const
{
    return account(data, std::string("https://") + Hosts::linkedin + "/in/", '\0');
}

std::string GooglePlus::follow(const Tessarin::Data *data) const
{
    return account(data, std::string("https://") + Hosts::googleplus + "/", '+');
}

// "twitter2" shares the class of "twitter" but keeps its own name, which icon() puts into the file
// name. The map is filled during static initialisation, so create() must not be called from the
// initialisers of other source files.
const std::map<const char *, FactoryFunction, ConstCharCompare> factories = {
    {"twitter", Factory<Twitter>},   {"twitter2", Factory<Twitter>},      {"facebook", Factory<Facebook>},
    {"linkedin", Factory<LinkedIn>}, {"googleplus", Factory<GooglePlus>},
};

} // namespace Platform

void SocialLink::url(const char *text)
{
    _url = text != nullptr ? text : "";
    // From now on url() returns this text, even an empty one, and no longer asks the platform.
    _modified = true;
}

const char *SocialLink::attribute(const char *name) const
{
    JSON::Value value = _attributes.get(name);
    if (value.type() == fjson_type_null) return nullptr;
    return value.c_str();
}

void SocialLink::attribute(const char *name, const char *value)
{
    if (_attributes.type() != fjson_type_object) _attributes = JSON::Value(fjson_type_object);
    // A null value is stored as JSON null: attribute(name) then returns null and attributes()
    // passes over it, though the member still exists.
    _attributes.set(name, value != nullptr ? JSON::Value(value) : JSON::Value());
}

void SocialLink::removeAttribute(const char *name)
{
    if (_attributes.type() == fjson_type_object) _attributes.remove(name);
}

void SocialLink::attributes(const std::function<void(const char *, const char *)> &callback) const
{
    // The address is not taken from _attributes; it is reported first, under "href", and may be
    // computed by this call.
    callback("href", url());
    _attributes.members(
        [&callback](const char *name, const JSON::Value &value)
        {
            if (value.type() == fjson_type_string) callback(name, value.c_str());
        });
}

FollowLink::FollowLink(const Platform::Base *platform)
    : SocialLink(platform, platform->attributes.type() == fjson_type_object ? platform->attributes
                                                                            : JSON::Value(fjson_type_object))
{
}

const char *FollowLink::url() const
{
    // Computed anew at each call, so a change of _data is seen. The returned pointer is good only
    // until the next call or change of the address.
    if (!_modified) _url = _platform->follow(_data);
    return _url.c_str();
}

namespace
{

/// The block link's attributes, with the platform's own added over them.
JSON::Value merged(const Platform::Base *platform, const LinkContainer *link)
{
    // A deep copy, so that a modifier changing this link does not alter the block's own
    // attributes.
    JSON::Value result = link->extraAttributes().clone(true);
    if (result.type() == fjson_type_object)
    {
        if (platform->attributes.type() == fjson_type_object)
            platform->attributes.members([&result](const char *name, const JSON::Value &value)
                                         { result.set(name, value.clone(true)); });
        return result;
    }
    return platform->attributes.type() == fjson_type_object ? platform->attributes.clone(true)
                                                            : JSON::Value(fjson_type_object);
}

} // namespace

// The container and the description are kept as pointers; both must be non-null and outlive the
// link, since url() dereferences them later.
ShareLink::ShareLink(const Platform::Base *platform, const LinkContainer *link, const Template *description)
    : SocialLink(platform, merged(platform, link)), _link(link), _description(description)
{
}

const char *ShareLink::url() const
{
    if (!_modified) _url = _platform->share(*_link, _description->process(_data, true), _data);
    return _url.c_str();
}

} // namespace Norvander::Responsive
