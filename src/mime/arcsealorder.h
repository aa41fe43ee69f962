#pragma once
#include <vector>

namespace Norvander::Mime
{

class Header;

/// Where the ARC sets of one header stand: per instance (element k is instance k+1) the line index of each member.
class ArcSealOrder
{
public:
    /// Parses every ARC field strictly; throws std::runtime_error (or ParseError) for a field that does not parse, an
    /// instance outside 1 to 50, a second field of one kind and instance, or a set below the highest that lacks a
    /// member. The header must outlive the order and stay unchanged while it is read.
    explicit ArcSealOrder(const Header &header);
    virtual ~ArcSealOrder() = default;

    /// The largest instance there is (RFC 8617 section 4.2.1): a longer chain fails before any key is fetched.
    static constexpr int maximum = 50;

    const Header *header;
    std::vector<int> results;
    std::vector<int> signatures;
    std::vector<int> seals;
};

} // namespace Norvander::Mime
