#pragma once
#include "foundation/json/value.h"
#include "responsive/modifier.h"
#include "responsive/template.h"

#include <cstring>
#include <map>
#include <string>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

class LinkContainer;

namespace Platform
{

/// One social network of a follow or share button: its name, its button's extra attributes and the account.
class Base
{
public:
    Base(const Version &version, const char *name, const JSON::Value &settings);
    virtual ~Base() = default;

    virtual const char *alt() const { return name.c_str(); }
    /// The network's share endpoint for the page of `link`; `description` comes personalised.
    virtual std::string share(const LinkContainer &link, const std::string &description,
                              const Tessarin::Data *data) const = 0;
    /// The network's page of the account named by the identifier, personalised leniently.
    virtual std::string follow(const Tessarin::Data *data) const = 0;

    /// The platform of a registered name (letter case counts), else null; the caller owns it.
    static const Base *create(const Version &version, const char *name, const JSON::Value &settings);

    /// "<icon server>/Socials/<Type>/<name>.png".
    std::string icon(const char *type) const;

    std::string name;
    JSON::Value attributes;
    Template identifier;

protected:
    /// The identifier as an http or https address in normal form, else empty; its personalised text in `text`.
    std::string address(const Tessarin::Data *data, std::string &text) const;
    /// The identifier as an address, or the account under the network's prefix without one leading `strip`.
    std::string account(const Tessarin::Data *data, const std::string &prefix, char strip) const;
};

/// Every name that the registry does not know: it follows an identifier only when that is an address.
class Dummy : public Base
{
public:
    using Base::Base;
    std::string share(const LinkContainer &, const std::string &, const Tessarin::Data *) const override { return {}; }
    std::string follow(const Tessarin::Data *data) const override;
};

class Twitter : public Base
{
public:
    Twitter(const Version &version, const char *name, const JSON::Value &settings);
    const char *alt() const override { return "Twitter"; }
    std::string share(const LinkContainer &link, const std::string &description,
                      const Tessarin::Data *data) const override;
    std::string follow(const Tessarin::Data *data) const override;

    Template via;
    std::string hashtags;
};

class Facebook : public Base
{
public:
    Facebook(const Version &version, const char *name, const JSON::Value &settings);
    const char *alt() const override { return "Facebook"; }
    std::string share(const LinkContainer &link, const std::string &description,
                      const Tessarin::Data *data) const override;
    std::string follow(const Tessarin::Data *data) const override;

    std::string appid;
    std::string redirectUri;
};

class LinkedIn : public Base
{
public:
    using Base::Base;
    const char *alt() const override { return "LinkedIn"; }
    std::string share(const LinkContainer &link, const std::string &description,
                      const Tessarin::Data *data) const override;
    std::string follow(const Tessarin::Data *data) const override;
};

class GooglePlus : public Base
{
public:
    using Base::Base;
    const char *alt() const override { return "Google+"; }
    std::string share(const LinkContainer &link, const std::string &description,
                      const Tessarin::Data *data) const override;
    std::string follow(const Tessarin::Data *data) const override;
};

struct ConstCharCompare
{
    bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) < 0; }
};

using FactoryFunction = const Base *(*)(const Version &, const char *, const JSON::Value &);

template <typename T> const Base *Factory(const Version &version, const char *name, const JSON::Value &settings)
{
    return new T(version, name, settings);
}

extern const std::map<const char *, FactoryFunction, ConstCharCompare> factories;

} // namespace Platform

/// The link of one social button, as link modifiers see it; the URL is computed from the platform on demand.
class SocialLink : public LinkImpl
{
public:
    SocialLink(const Platform::Base *platform, JSON::Value attributes)
        : _platform(platform), _attributes(std::move(attributes))
    {
    }
    SocialLink(const SocialLink &other, const Tessarin::Data *data)
        : _platform(other._platform), _url(other._url), _data(data), _attributes(other._attributes.clone(true)),
          _modified(other._modified)
    {
    }

    void url(const char *text) override;
    const char *attribute(const char *name) const override;
    void attribute(const char *name, const char *value) override;
    void removeAttribute(const char *name) override;
    void attributes(const std::function<void(const char *, const char *)> &callback) const override;
    using LinkImpl::url;

    const Platform::Base &platform() const { return *_platform; }
    const JSON::Value &attributes() const { return _attributes; }
    const Tessarin::Data *data() const { return _data; }

protected:
    const Platform::Base *_platform;
    mutable std::string _url;
    const Tessarin::Data *_data = nullptr;
    JSON::Value _attributes;
    bool _modified = false;
};

class FollowLink : public SocialLink
{
public:
    explicit FollowLink(const Platform::Base *platform);
    FollowLink(const FollowLink &other) : SocialLink(other, other._data) {}
    FollowLink(const FollowLink &other, const Tessarin::Data *data) : SocialLink(other, data) {}

    const char *url() const override;
    using SocialLink::url;
};

class ShareLink : public SocialLink
{
public:
    ShareLink(const Platform::Base *platform, const LinkContainer *link, const Template *description);
    ShareLink(const ShareLink &other, const LinkContainer *link, const Tessarin::Data *data)
        : SocialLink(other, data), _link(link), _description(other._description)
    {
    }

    const char *url() const override;
    using SocialLink::url;

private:
    const LinkContainer *_link;
    const Template *_description;
};

} // namespace Norvander::Responsive
