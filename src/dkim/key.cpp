/*
 * Loads the DKIM keys from the database and decides which may sign. Keys::initialize copies the
 * enabled rows into Materials, parses their private keys on several threads, then builds the Keys
 * on the calling thread. A key is usable at once when its row enforces it, takes over the verdict
 * of an unchanged row in the previous set, or starts a DNS lookup that ends in onResolved or
 * onError while initialize runs the event loop. Verdicts are final only when initialize returns;
 * prune then drops the unusable keys. The other Key constructor checks a single row with a
 * blocking query.
 */
#include "dkim/key.h"

#include "dns/context.h"
#include "dns/dkimrecords.h"
#include "dns/exception.h"
#include "dns/resolver.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "openssl/publickey.h"
#include "sql/rows.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ev.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace DKIM
{

namespace
{

const char *const q_select_dkim_keys =
    "select  id,  domain,  selector,  privatekey,  headers,  expire,  enforce,  dkim,  "
    "arc,  oversign,  priority,  report,  algorithm,  canonicalization,  enabled "
    "from dkim_keys order by domain";

std::string text(const Norvander::Sql::Cell &cell)
{
    return cell.str();
}

/// The console's form: one key, parsed where it is asked for.
Norvander::Mime::DkimKey parsed(const Norvander::Sql::Row &row, const char *algorithm)
{
    Material material(row, algorithm);
    material.parse();
    return material.key();
}

/// The cores this process may run on.
size_t cores()
{
    // The affinity mask counts, not the machine: a process bound to 2 of 16 cores gets 2. The
    // fallback may report 0, hence the floor of 1.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

/// Parses every material, on as many threads as there are cores to run them (this one among them).
void parseAll(const std::vector<Material *> &materials)
{
    std::atomic<size_t> next{0};
    auto work = [&]()
    {
        // The atomic counter hands out each index once, so no two threads parse the same material
        // and no lock is needed. With 3 materials, a thread that draws 3 or more stops.
        for (size_t at = next++; at < materials.size(); at = next++)
            materials[at]->parse();
    };
    std::vector<std::thread> helpers;
    // The calling thread counts as one worker: 3 materials on 8 cores start 2 helpers, and a
    // single material or none starts no thread.
    for (size_t count = std::min(cores(), materials.size()); helpers.size() + 1 < count;)
    {
        try
        {
            helpers.emplace_back(work);
        }
        catch (const std::system_error &)
        {
            // fewer helpers only take longer
            break;
        }
    }
    work();
    for (auto &helper : helpers)
        helper.join();
}

/// Leading blanks, a sign and at least one digit, within 32 bits; the rest of the text is not looked at.
int strict(const Norvander::Sql::Cell &cell)
{
    std::string value = cell.str();
    const char *start = value.c_str();
    while (isspace(static_cast<unsigned char>(*start)))
        ++start;
    // Steps over the sign only to look for a digit; strtol still starts at the sign, so "-5" gives
    // -5, "1x" gives 1, and "+-5" or a lone sign is refused.
    const char *digits = start + (*start == '+' || *start == '-' ? 1 : 0);
    if (!isdigit(static_cast<unsigned char>(*digits))) throw std::invalid_argument("stoi");
    errno = 0;
    long number = strtol(start, nullptr, 10);
    // Where long has 64 bits, 2147483648 sets no ERANGE, so the int limits are tested as well.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) throw std::out_of_range("stoi");
    return static_cast<int>(number);
}

Norvander::Mime::Canonicalization canonicalization(const Norvander::Sql::Cell &cell)
{
    if (cell.empty()) return Norvander::Mime::Canonicalization(false, true);
    return Norvander::Mime::Canonicalization(cell.str().c_str());
}

// A changed row gives another hash, which keeps Key from taking over an earlier DNS verdict.
Database::Hash rowhash(const Norvander::Sql::Row &row)
{
    Database::Hash hash;
    hash.add(row);
    return hash;
}

void warn(const char *domain, const char *text)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "Error for DKIM key for " << domain << ": " << text;
}

} // namespace

// Copies the texts out of the row, so that parse() can run on another thread without touching the
// row or its result set.
Material::Material(const Norvander::Sql::Row &row, const char *algorithm)
    : _algorithm(algorithm != nullptr ? algorithm : text(row["algorithm"])), _report(false)
{
    _privatekey = text(row["privatekey"]);
    if (row["selector"].data() == nullptr)
    {
        // Kept instead of thrown, so that one bad row does not stop the collecting of the others;
        // key() throws it later, where initialize logs it with the row's id.
        _failure = std::make_exception_ptr(std::runtime_error("key has no selector"));
        return;
    }
    _selector = text(row["selector"]);
    _domain = text(row["domain"]);
    _report = static_cast<bool>(row["report"]);
}

// Lets no parsing error out: an exception leaving a helper thread's function would end the
// process. The error is kept for key().
void Material::parse()
{
    if (_failure) return;
    try
    {
        _key.emplace(Norvander::Dns::Hostname(_domain.c_str(), false), _selector.c_str(), _privatekey.c_str(),
                     _algorithm.c_str(), _report);
    }
    catch (...)
    {
        _failure = std::current_exception();
    }
}

const Norvander::Mime::DkimKey &Material::key() const
{
    if (_failure) std::rethrow_exception(_failure);
    if (!_key) throw std::logic_error("DKIM key not parsed");
    return *_key;
}

// The base is built first, so a material that failed to parse throws here before any lookup
// starts. The resolver keeps this object's address as its handler, so the key must not move while
// a lookup is pending; Keys holds it by unique_ptr for that.
Key::Key(Norvander::Dns::Resolver *resolver, const Norvander::Sql::Row &row, const Material &material,
         const Keys *previous)
    : DkimKey(material.key()), id(static_cast<unsigned long>(row["id"])), headers(text(row["headers"])),
      expire(static_cast<long>(row["expire"])), dkim(static_cast<bool>(row["dkim"])),
      arc(static_cast<bool>(row["arc"])), priority(static_cast<int32_t>(static_cast<long>(row["priority"]))),
      oversign(static_cast<bool>(row["oversign"])), canonicalization(false, true), usable(strict(row["enforce"]) != 0),
      hash(rowhash(row))
{
    canonicalization = DKIM::canonicalization(row["canonicalization"]);
    if (usable) return;
    // An equal hash takes over a negative verdict too, without a new lookup. A key that prune()
    // removed from the previous set is not found there, so its row is checked again.
    if (previous != nullptr)
    {
        const Key *before = previous->find(id);
        if (before != nullptr && before->hash == hash)
        {
            usable = before->usable;
            _signing = before->_signing;
            return;
        }
    }
    // Set before the lookup starts: if an answer came within the call, setting it afterwards would
    // leave the key pending with nothing left to clear it.
    _pending = true;
    resolver->dkimrecords(domain().ascii(), selector().c_str(), DNS::Bits(), this);
}

// Makes the key usable when at least one DNS record holds its public key; otherwise it throws and
// usable stays as it was.
void Key::confirm(const Norvander::Dns::DkimRecords &records)
{
    if (records.size() == 0) throw std::runtime_error("DKIM public key is not set in DNS");
    Norvander::OpenSSL::PublicKey own(*this);
    const std::string &reference = own.pem();
    // A vote among the matching records only. One record with "sha1" gives 1 and selects rsa-sha1;
    // a second one without a hash list brings it back to 0, and a tie selects rsa-sha256.
    int sha1 = 0;
    bool matched = false;
    for (const auto &record : records)
    {
        // the key class reads PEM and the bare base64 body alike; an empty (revoked) body throws
        Norvander::OpenSSL::PublicKey key(record.key());
        if (key.pem() != reference) continue;
        matched = true;
        const std::string &hashes = record.hashes();
        if (hashes.empty())
            --sha1;
        else if (hashes.find("sha1") != std::string::npos)
            ++sha1;
        else if (hashes.find("sha256") != std::string::npos)
            --sha1;
    }
    if (!matched) throw std::runtime_error("Private key does not match public key in DNS");
    const char *algorithm = sha1 > 0 ? "rsa-sha1" : "rsa-sha256";
    // The base key keeps the algorithm it was built with, so a different choice needs a second key
    // from the same PEM. Being shared and const, it can be handed on to the next set's Key.
    if (DkimKey::algorithm() != algorithm)
        _signing = std::make_shared<const Norvander::Mime::DkimKey>(DkimKey::domain(), selector().c_str(),
                                                                    pem().c_str(), algorithm, report());
    usable = true;
}

void Key::onResolved(const char *domain, const char *, Norvander::Dns::DkimRecords &&records)
{
    // Cleared before the check, so that initialize stops waiting for this key whether or not the
    // records confirm it.
    _pending = false;
    try
    {
        confirm(records);
    }
    catch (const std::exception &error)
    {
        warn(domain, error.what());
    }
}

// Ignores the row's algorithm and enforce columns: the key starts as rsa-sha256 and has to be
// confirmed by DNS, which may still switch it to rsa-sha1.
Key::Key(Norvander::Dns::Context &context, const Norvander::Sql::Row &row)
    : DkimKey(parsed(row, "rsa-sha256")), id(static_cast<unsigned long>(row["id"])), headers(text(row["headers"])),
      expire(static_cast<long>(row["expire"])), dkim(static_cast<bool>(row["dkim"])),
      arc(static_cast<bool>(row["arc"])), priority(static_cast<int32_t>(static_cast<long>(row["priority"]))),
      oversign(static_cast<bool>(row["oversign"])), canonicalization(false, true), usable(false), hash(rowhash(row))
{
    canonicalization = DKIM::canonicalization(row["canonicalization"]);
    const char *name = DkimKey::domain().utf8() == nullptr ? "" : DkimKey::domain().utf8();
    std::string query = selector() + "._domainkey." + (DkimKey::domain().ascii() ? DkimKey::domain().ascii() : "");
    Norvander::Dns::DkimRecords records;
    context.query(query.c_str(), ns_t_txt, &records);
    std::string failed;
    if (records.timedout())
        failed = Norvander::Dns::TimeoutException().what();
    else if (records.rcode() > 0)
        failed = Norvander::Dns::RcodeException(records.rcode()).what();
    else if (records.empty())
        failed = Norvander::Dns::Exception(Norvander::Dns::Error::NoData).what();
    // A failed lookup leaves a finished but unusable key, while records that do not confirm the
    // key make the constructor throw; both are logged first.
    if (!failed.empty())
    {
        warn(name, failed.c_str());
        return;
    }
    try
    {
        confirm(records);
    }
    catch (const std::exception &error)
    {
        warn(name, error.what());
        throw;
    }
}

void Key::onError(const char *domain, const char *, Norvander::Dns::Error, const char *message)
{
    _pending = false;
    warn(domain, message);
}

void Keys::initialize(Norvander::Sql::Connection *connection, const Keys *previous)
{
    Norvander::Sql::Rows rows(connection, q_select_dkim_keys);
    // every enabled row with its key, in row order: a second row of an id is tried when the first made no key
    std::vector<std::pair<Norvander::Sql::Row, std::unique_ptr<Material>>> enabled;
    for (auto row : rows)
        if (static_cast<bool>(row["enabled"])) enabled.emplace_back(row, std::make_unique<Material>(row));
    // The plain pointers stay good because each Material has its own allocation and the list
    // owning them no longer grows.
    std::vector<Material *> materials;
    for (auto &[row, material] : enabled)
        materials.push_back(material.get());
    parseAll(materials);

    // Declared before the resolver that uses it, so it is also destroyed after it. The loop does
    // not run while keys are being built; their lookups are answered together further down.
    Norvander::Event::ThreadLoop loop;
    auto resolver = std::make_unique<Norvander::Dns::Resolver>(&loop, true);
    for (auto &[row, material] : enabled)
    {
        auto id = static_cast<unsigned long>(row["id"]);
        // A key still waiting for its DNS answer counts as made, so a second row with its id is
        // skipped even if the first later proves unusable.
        if (_keys.count(id) != 0) continue;
        try
        {
            _keys.emplace(id, std::make_unique<Key>(resolver.get(), row, *material, previous));
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "failed to load key " << id << ": " << error.what();
        }
        catch (...)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << "failed to load key " << id;
        }
    }
    // ev_run returns 0 once no active watcher is left. A key still pending then can get no answer,
    // so the loop below gives up instead of spinning, and that key stays unusable.
    auto waiting = [this]()
    {
        for (const auto &[id, key] : _keys)
            if (key->pending()) return true;
        return false;
    };
    // every check ends with an answer, an error or the resolver's time-out
    while (waiting())
        if (!ev_run(loop.loop(), EVRUN_ONCE) && waiting()) break;
    resolver.reset();
}

void Keys::prune()
{
    // Run this only after initialize: it destroys keys, and with them the targets of pointers that
    // find() gave out. erase returns the next position, which keeps the walk valid.
    for (auto at = _keys.begin(); at != _keys.end();)
        at = at->second->usable ? std::next(at) : _keys.erase(at);
}

const Key *Keys::find(uint64_t id) const
{
    auto at = _keys.find(id);
    return at == _keys.end() ? nullptr : at->second.get();
}

} // namespace DKIM
