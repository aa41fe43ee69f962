/*
 * Declares a content block that keeps its parsed settings in a shared immutable object, apart from
 * the state that personalisation copies.
 */
#pragma once
#include "responsive/blockgenerator.h"

#include <cstdint>
#include <memory>

namespace Norvander::Responsive
{

/// Vertical space of "height" pixels (50 without the member).
class SpacerBlock : public IndependentBlock
{
public:
    class ReadOnly
    {
    public:
        explicit ReadOnly(const JSON::Value &json);
        virtual ~ReadOnly() = default;

        int32_t height;
        AdvancedProperties properties;
    };

    SpacerBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    SpacerBlock(const SpacerBlock &other, const Tessarin::Data *data);

    const char *type() const override { return "spacer"; }
    Pointer personalize(const Tessarin::Data *data) const override;
    void generate(Html::Dom::Element &cell) const override;

private:
    // Copies made with data take over this pointer, so the settings outlive the original block and
    // no copy can alter them for another.
    std::shared_ptr<const ReadOnly> _spacer;
};

} // namespace Norvander::Responsive
