#pragma once
#include "foundation/json/value.h"
#include "responsive/modifier.h"
#include "responsive/template.h"

#include <boost/regex_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Html
{
class Url;
}

namespace Norvander::Responsive
{

/// One rule of "rewrite"."links": conditions, query parameters (templates) and a protocol.
class LinkSetting
{
public:
    /// Of a duplicate "params" name the first stays.
    LinkSetting(const Version &version, const JSON::Value &json);
    /// The same rule, personalised with `data` (not owned).
    LinkSetting(const LinkSetting &other, const Tessarin::Data *data);
    virtual ~LinkSetting() = default;

    /// Whether every one of "contains", "match", "equals" and "regex" present in `condition` holds for `text`.
    bool check(const JSON::Value &condition, const std::string &text) const;
    bool matches(const Html::Url &url) const;
    void apply(Html::Url &url) const;

    const JSON::Value &json() const { return _json; }
    const std::map<std::string, Template> &params() const { return _params; }
    const Tessarin::Data *data() const { return _data; }

private:
    /// Regular expressions of the four condition objects, compiled once (null: invalid, which passes).
    using Expressions = std::vector<std::pair<const void *, std::shared_ptr<const boost::regex>>>;

    JSON::Value _json;
    std::map<std::string, Template> _params;
    const Tessarin::Data *_data = nullptr;
    std::shared_ptr<const Expressions> _expressions;
};

/// The document's own link modifier. Never throws; a link is changed at most once, with every setting applied.
class LinkSettings : public LinkModifier
{
public:
    LinkSettings() = default;
    /// The settings of a document's "rewrite"."links".
    LinkSettings(const Version &version, const JSON::Value &links);
    LinkSettings(const LinkSettings &other, const Tessarin::Data *data);
    ~LinkSettings() override = default;

    void replaceLink(Link &link) override { static_cast<const LinkSettings &>(*this).replaceLink(link); }
    void replaceLink(Link &link) const;

    const std::vector<LinkSetting> &settings() const { return _settings; }
    bool empty() const { return _settings.empty(); }

private:
    std::vector<LinkSetting> _settings;
};

} // namespace Norvander::Responsive
