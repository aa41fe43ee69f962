#pragma once
#include "foundation/json/value.h"
#include "responsive/template.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

class Version;

/// The attachments or embedded items of a document, in document order; copies share the items.
template <typename Item> class ItemList
{
public:
    using List = std::vector<std::shared_ptr<const Item>>;

    ItemList() = default;
    /// The elements of an array that describe an item; anything else gives none, without an error.
    ItemList(const Version &version, const JSON::Value &value)
    {
        size_t size = value.size();
        _list.reserve(size);
        bool array = value.type() == fjson_type_array;
        for (size_t i = 0; i < size; ++i)
            if (auto item = Item::create(version, array ? value.get(int(i)) : JSON::Value()))
                _list.push_back(std::move(item));
    }
    /// Every item personalised with `data`, in order.
    ItemList(const ItemList &other, const Tessarin::Data *data)
    {
        _list.reserve(other._list.size());
        for (const auto &item : other._list)
            _list.push_back(item->personalize(data));
    }
    ItemList(const ItemList &) = default;
    ItemList &operator=(const ItemList &) = default;
    virtual ~ItemList() = default;

    const List &list() const { return _list; }
    typename List::const_iterator begin() const { return _list.begin(); }
    typename List::const_iterator end() const { return _list.end(); }
    size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }

private:
    List _list;
};

/// The type text of a raw item: null without a string "type", so that the message detects it from the content.
class ItemType
{
public:
    explicit ItemType(const JSON::Value &json);
    virtual ~ItemType() = default;

    const char *type() const { return _hasType ? _type.c_str() : nullptr; }

private:
    std::string _type;
    bool _hasType;
};

/// The URL template of an online item.
class ItemUrl
{
public:
    ItemUrl(const Version &version, const JSON::Value &json) : url(version, json.get("url")) {}
    virtual ~ItemUrl() = default;

    Template url;
};

/// The decoded bytes of a base64 text read as one line; what the decoder makes of bad input, without an error.
std::string decodeBase64(const JSON::Value &text);
/// The text of a string; the JSON text of other values; empty for null and missing values.
std::string valueText(const JSON::Value &value);

} // namespace Norvander::Responsive
