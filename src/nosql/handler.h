#pragma once
#include <string>

namespace Norvander::NoSql
{

class Reference;

/**
 * What a reference tells about one operation: exactly one of these callbacks per
 * issued get, set or remove, on the reference's loop, never from inside the call
 * that issued it. A callback may delete the reference and the connection. Every
 * callback does nothing unless overridden. A failed store, a lost peer or a closed
 * connection answer with the "not" callback of the operation.
 */
class Handler
{
public:
    virtual ~Handler() = default;
    /// The value is the caller's to keep.
    virtual void onFound(Reference *reference, const std::string &key, std::string &&value)
    {
        (void)reference, (void)key, (void)value;
    }
    /// Also for an expired entry and for a store that could not be read.
    virtual void onNotFound(Reference *reference, const std::string &key) { (void)reference, (void)key; }
    virtual void onStored(Reference *reference, const std::string &key) { (void)reference, (void)key; }
    virtual void onNotStored(Reference *reference, const std::string &key) { (void)reference, (void)key; }
    virtual void onRemoved(Reference *reference, const std::string &key) { (void)reference, (void)key; }
    virtual void onNotRemoved(Reference *reference, const std::string &key) { (void)reference, (void)key; }
};

} // namespace Norvander::NoSql
