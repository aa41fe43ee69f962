#pragma once
#include "dynamic/xml.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvander::CSS
{

/*
 * The working state of one selector test on one element: how attribute values
 * are read, and which (compound, node) questions were already answered. A
 * descendant combinator asks its left side about every ancestor, and each of
 * those asks again about its own ancestors; without the answers kept, a long
 * descendant chain that fails at its left end costs time exponential in its
 * length. Answers are kept for one test only (`reset`), because the inliner
 * writes style attributes between elements and a later element may select on them.
 */
class Match
{
public:
    /// `inPlace` reads attribute values from the tree instead of copying them.
    explicit Match(bool inPlace = false) : inPlace(inPlace) {}

    /// Forgets every answer: the start of a new selector test.
    void reset()
    {
        if (++_generation == 0) wrap();
        _used = 0;
        depth = 0;
    }

    /// What is known about a (compound, node) pair, as a set of the bits below.
    enum : uint8_t
    {
        Decided = 1,
        Matched = 2,
        Walked = 4,
        Found = 8,
    };
    uint8_t known(const void *compound, const void *node) const;
    void learn(const void *compound, const void *node, uint8_t bits);

    const bool inPlace;
    /// How many compounds to the right of the one being tested: 0 for the rightmost.
    unsigned depth = 0;
    /// Ancestors visited by the descendant walks in progress, to learn their answer once it is known.
    std::vector<const XML::xmlNode *> trail;

private:
    struct Slot
    {
        const void *compound;
        const void *node;
        uint32_t generation;
        uint8_t bits;
    };
    size_t position(const void *compound, const void *node) const;
    void grow();
    /// After 2^32 tests: no old slot may pass for a current one.
    void wrap();

    std::vector<Slot> _slots;
    uint32_t _generation = 1;
    size_t _used = 0;
};

/// One attribute's value for a selector test: a copy through the binding, or the tree's own text in place.
class AttributeValue
{
public:
    AttributeValue(const XML::xmlNode *node, const char *name, bool inPlace);
    AttributeValue(const AttributeValue &) = delete;
    AttributeValue &operator=(const AttributeValue &) = delete;
    ~AttributeValue();

    /// The value, or null when the attribute is absent (or the node is no element).
    const char *get() const { return _text; }

private:
    const char *_text = nullptr;
    XML::xmlChar *_copy = nullptr;
};

/// Byte comparison without regard to ASCII case, through the C library's tolower as strcasecmp does.
bool equalFold(const char *a, size_t aLength, const char *b, size_t bLength);

} // namespace Norvander::CSS
