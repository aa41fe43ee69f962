/*
 * Keeps the answers of one selector test in an open-addressing hash table, and reads attribute
 * values for such tests. A slot is in use only while its generation equals the current one, so a
 * reset empties the table without touching the slots. `known` and `learn` share the probe in
 * `position`, and `learn` keeps the table at most half full so that the probe ends.
 */
#include "css/match.h"

#include <cctype>
#include <cstring>

namespace Norvander::CSS
{

// Needs a non-empty table whose size is a power of two (64, then doubled), or the mask would skip
// slots. Returns the pair's slot or the free one where it belongs.
size_t Match::position(const void *compound, const void *node) const
{
    auto hash = reinterpret_cast<uintptr_t>(compound) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(node);
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 32;
    size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        const Slot &slot = _slots[i];
        if (slot.generation != _generation || (slot.compound == compound && slot.node == node)) return i;
    }
}

uint8_t Match::known(const void *compound, const void *node) const
{
    if (_slots.empty()) return 0;
    const Slot &slot = _slots[position(compound, node)];
    return slot.generation == _generation ? slot.bits : 0;
}

void Match::grow()
{
    std::vector<Slot> old;
    old.swap(_slots);
    // Saved because the old slots must be judged by the old number, while `position` below already
    // needs the new one.
    uint32_t generation = _generation;
    _slots.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, nullptr, 0, 0});
    // a fresh table: no slot may carry the generation by chance
    _generation = 1;
    _used = 0;
    for (const Slot &slot : old)
        if (slot.generation == generation)
        {
            _slots[position(slot.compound, slot.node)] = Slot{slot.compound, slot.node, _generation, slot.bits};
            ++_used;
        }
}

void Match::wrap()
{
    // Generation 0 marks a free slot, so counting restarts at 1.
    for (Slot &slot : _slots)
        slot.generation = 0;
    _generation = 1;
}

void Match::learn(const void *compound, const void *node, uint8_t bits)
{
    // With 64 slots the 32nd pair still fits (64 > 64 is false); the 33rd doubles the table.
    if ((_used + 1) * 2 > _slots.size()) grow();
    Slot &slot = _slots[position(compound, node)];
    if (slot.generation != _generation)
    {
        slot = Slot{compound, node, _generation, 0};
        ++_used;
    }
    slot.bits |= bits;
}

AttributeValue::AttributeValue(const XML::xmlNode *node, const char *name, bool inPlace)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
    if (!inPlace)
    {
        _copy = XML::xmlGetProp(node, reinterpret_cast<const XML::xmlChar *>(name));
        _text = reinterpret_cast<const char *>(_copy);
        return;
    }
    // the attribute the binding's own lookup finds: the first of that name outside any namespace
    for (const XML::xmlAttr *attribute = node->properties; attribute != nullptr; attribute = attribute->next)
    {
        if (attribute->ns != nullptr || strcmp(reinterpret_cast<const char *>(attribute->name), name) != 0) continue;
        const XML::xmlNode *child = attribute->children;
        if (child == nullptr)
            _text = "";
        else if (child->next == nullptr && child->type == XML_TEXT_NODE && child->content != nullptr)
            _text = reinterpret_cast<const char *>(child->content);
        else
        {
            // entity references and the like: only the binding joins them correctly
            _copy = XML::xmlGetProp(node, reinterpret_cast<const XML::xmlChar *>(name));
            _text = reinterpret_cast<const char *>(_copy);
        }
        return;
    }
}

AttributeValue::~AttributeValue()
{
    // Only a copy is owned; text read in place belongs to the tree.
    if (_copy != nullptr) XML::free(_copy);
}

bool equalFold(const char *a, size_t aLength, const char *b, size_t bLength)
{
    if (aLength != bLength) return false;
    // The cast matters: tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i < aLength; ++i)
        if (a[i] != b[i] && tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace Norvander::CSS
