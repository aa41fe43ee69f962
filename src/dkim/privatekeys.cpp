#include "dkim/privatekeys.h"

#include "mime/dkimkey.h"
#include "openssl/exception.h"

#include <exception>

namespace DKIM
{

PrivateKeys::PrivateKeys(size_t bound) : _bound(bound > 0 ? bound : 1) {}

PrivateKeys &PrivateKeys::shared()
{
    // never destroyed: at exit the OpenSSL bindings that would free its keys may be gone before it
    static PrivateKeys *const keys = new PrivateKeys;
    return *keys;
}

const PrivateKeys::Entry *PrivateKeys::find(const std::string &name)
{
    auto found = _index.find(name);
    if (found == _index.end()) return nullptr;
    _entries.splice(_entries.begin(), _entries, found->second);
    return &*found->second;
}

std::shared_ptr<const Norvander::OpenSSL::PrivateKey> PrivateKeys::get(std::string_view text,
                                                                       const std::string &algorithm, bool *read)
{
    std::string name = algorithm + '\n';
    name.append(text);
    if (read != nullptr) *read = false;
    auto answer = [](const Entry &entry)
    {
        if (!entry.error.empty()) throw Norvander::OpenSSL::Exception(entry.error.c_str());
        return entry.key;
    };
    {
        std::lock_guard lock(_lock);
        if (const Entry *entry = find(name)) return answer(*entry);
    }
    Entry made{name, nullptr, {}};
    try
    {
        auto key = std::make_shared<const Norvander::OpenSSL::PrivateKey>(text.data(), text.size());
        Norvander::Mime::DkimKey::prove(*key, algorithm);
        made.key = std::move(key);
    }
    catch (const std::exception &error)
    {
        made.error = error.what();
        // a failure without a text of its own must still count as one
        if (made.error.empty()) made.error = "Invalid RSA private key";
    }
    if (read != nullptr) *read = true;
    std::lock_guard lock(_lock);
    // another worker read the same text meanwhile: its key stays, so all share one
    if (const Entry *entry = find(name)) return answer(*entry);
    _entries.push_front(std::move(made));
    _index.emplace(_entries.front().name, _entries.begin());
    while (_entries.size() > _bound)
    {
        _index.erase(_entries.back().name);
        _entries.pop_back();
    }
    return answer(_entries.front());
}

size_t PrivateKeys::size() const
{
    std::lock_guard lock(_lock);
    return _entries.size();
}

} // namespace DKIM
