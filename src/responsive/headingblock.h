#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/linkcontainer.h"
#include "responsive/template.h"

#include <memory>
#include <optional>
#include <string>

namespace Norvander::Responsive
{

/// One heading element, "h1" to "h6", optionally inside a link.
class HeadingBlock : public IndependentBlock
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        /// 1 without "size", at most 6; a level below 1 is written as 1.
        int64_t size() const;
        /// The text of "align"; none when absent or null.
        std::optional<std::string> align() const { return memberText(json.get("align")); }

        JSON::Value json;
        Template content;
        Font font;
    };

    HeadingBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    HeadingBlock(const HeadingBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> container);

    /// Throws "Personalization: ..." for a content template error unless prepared with the ignore-errors flag.
    JSON::Value json() const override;
    const char *type() const override { return "heading"; }
    Pointer modifyLink(LinkModifier &modifier) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    /// Content, URL and title are all compiled, also after a failure.
    bool compile(bool quiet) const override;
    void generate(Html::Dom::Element &cell) const override;

    const ReadOnly &headingReadOnly() const { return *_heading; }
    const LinkContainer &link() const { return *_link; }

private:
    std::shared_ptr<const ReadOnly> _heading;
    std::shared_ptr<const LinkContainer> _link;
};

} // namespace Norvander::Responsive
