#pragma once
#include "responsive/blockgenerator.h"

#include <memory>

namespace Norvander::Responsive
{

/// A horizontal line across the block's width.
class SeparatorBlock : public IndependentBlock
{
public:
    class ReadOnly
    {
    public:
        explicit ReadOnly(const JSON::Value &json);
        virtual ~ReadOnly() = default;

        /// "color", "style" and "height" are read when the line is written.
        JSON::Value json;
        AdvancedProperties properties;
    };

    SeparatorBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    SeparatorBlock(const SeparatorBlock &other, const Tessarin::Data *data);

    /// Written documents have always spelt it so; the JSON type that makes the block is "separator".
    const char *type() const override { return "seperator"; }
    Pointer personalize(const Tessarin::Data *data) const override;
    void generate(Html::Dom::Element &cell) const override;

private:
    std::shared_ptr<const ReadOnly> _separator;
};

} // namespace Norvander::Responsive
