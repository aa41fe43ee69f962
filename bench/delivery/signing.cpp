/*
 * Makes RSA keys for the sending domains of a mix, hands them to the program either as settings
 * rows or inside the published records, and proves on one delivered message that the signature
 * holds. Both ways of adding keys go through makeSigningKeys, which leaves the key files in a
 * directory under the harness's own; checkSigned later reads the private key of the sender's
 * domain from there. One of the add functions therefore has to run, with the same mix, before
 * checkSigned, and removeSigningKeys undoes either. signingRate stands apart and measures openssl
 * alone on the tested cores.
 */
#include "signing.h"

#include "fixtures/command.h"

#include <strings.h>

#include <exception>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Bench
{

namespace
{
constexpr const char *selector = "bench";

std::string keys(E2e::Harness &harness)
{
    return harness.dir + "/signing";
}

/// The value of a header field of a message as the sink wrote it (lines ending in LF), unfolded; empty when absent.
std::string field(const std::string &message, const std::string &name)
{
    std::istringstream lines(message);
    std::string value;
    bool inside = false;
    // The loop ends at the blank line that closes the header, so text in the body that looks like
    // a field is never matched.
    for (std::string line; std::getline(lines, line) && !line.empty() && line != "\r";)
    {
        if (inside && (line[0] == ' ' || line[0] == '\t'))
        {
            value += line;
            continue;
        }
        // The next unfolded line ends the field, so the first field of that name wins when there
        // are several.
        if (inside) break;
        // The length test keeps line[name.size()] inside the line, and the colon test stops "From"
        // from matching a longer name such as "From-X:".
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':')
        {
            inside = true;
            value = line.substr(name.size() + 1);
        }
    }
    // Folding can put blanks inside a tag's value or after a semicolon. Dropping them all lets
    // tag() compare from the first character of each item.
    std::string compact;
    for (char c : value)
        if (c != ' ' && c != '\t' && c != '\r') compact += c;
    return compact;
}

/// The tag's value in a compacted signature ("a=rsa-sha256;c=..."), or empty.
std::string tag(const std::string &signature, const std::string &name)
{
    std::istringstream tags(signature);
    // The "=" is part of the comparison, so asking for "b" passes over "bh=..." and finds "b=...".
    for (std::string item; std::getline(tags, item, ';');)
        if (item.compare(0, name.size() + 1, name + "=") == 0) return item.substr(name.size() + 1);
    return "";
}
} // namespace

std::map<std::string, std::string> makeSigningKeys(E2e::Harness &harness, const Mix &mix)
{
    std::string directory = keys(harness);
    std::filesystem::create_directories(directory);
    std::string command;
    // Each openssl runs in the background, so the keys are made in parallel; the closing "wait"
    // holds the shell until the last file is written.
    for (size_t index = 0; index < mix.domains; ++index)
        command += "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + directory + "/" +
                   domainOf(index, mix) + ".key' 2>/dev/null & ";
    Fixtures::run(command + "wait");
    std::map<std::string, std::string> made;
    for (size_t index = 0; index < mix.domains; ++index)
    {
        std::string domain = domainOf(index, mix);
        std::string key = Fixtures::readFile(directory + "/" + domain + ".key");
        // A plain "wait" does not report the failure of a background job, and stderr is discarded,
        // so the file's content is what shows whether a key was made.
        if (key.find("PRIVATE KEY") == std::string::npos) throw std::runtime_error("no key made for " + domain);
        made[domain] = key;
    }
    return made;
}

void addSigningKeys(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix)
{
    std::vector<std::string> rows;
    for (const auto &[domain, key] : makeSigningKeys(harness, mix))
        rows.push_back("insert into dkim_keys (domain, selector, privatekey, headers, enforce, algorithm, "
                       "canonicalization) values ('" +
                       domain + "', '" + selector + "', '" + key +
                       "', 'from:to:subject:message-id', 1, 'rsa-sha256', 'relaxed/relaxed')");
    E2e::Program::settings(rows);
    kestrom.signing(true);
}

void addRecordKeys(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix)
{
    std::map<std::string, std::string> members;
    // A PEM text spans several lines and a JSON string cannot hold raw line breaks, so the key
    // goes through escaped() first.
    for (const auto &[domain, key] : makeSigningKeys(harness, mix))
        members[domain] = R"({"key":")" + E2e::escaped(key) + R"(","selector":")" + selector + R"(","domain":")" +
                          domain +
                          R"(","headers":["from","to","subject","message-id"],"canonicalization":"relaxed/relaxed"})";
    kestrom.recordKeys(std::move(members));
    kestrom.signing(true);
}

void removeSigningKeys(Kestrom &kestrom)
{
    E2e::Program::settings({"delete from dkim_keys"});
    // The keys may have come from addSigningKeys or addRecordKeys, so both places are emptied.
    kestrom.recordKeys({});
    kestrom.signing(false);
}

double signingRate(const Layout &cores)
{
    // One openssl process for each core in the set, with taskset keeping them on those cores.
    int count = CPU_COUNT(&cores.tested);
    std::istringstream lines(Fixtures::run("taskset -c " + cores.testedList + " openssl speed -multi " +
                                           std::to_string(count) + " -seconds 3 rsa2048 2>/dev/null"));
    // "rsa 2048 bits 0.000083s 0.000002s 12000.0 400000.0": the third figure is the sign/s of all processes
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        // Words count from 0: "rsa", "2048", "bits", two times, then signs per second at word[5],
        // 12000.0 in the example. Other lines of the output are passed over.
        if (word.size() >= 6 && word[0] == "rsa" && word[1] == "2048" && word[2] == "bits") return std::stod(word[5]);
    }
    throw std::runtime_error("openssl speed printed no rsa 2048 line");
}

std::string checkSigned(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix)
{
    // m4.test has the first sink's mail exchanger: of messages 0-3, one is dumped there, the others counted
    const size_t count = 4;
    E2e::Sink &sink = harness.sink(0);
    // Emptied before it starts, so that the first transaction read below belongs to this check.
    sink.clear();
    sink.start();
    std::string report;
    // Kept rather than thrown at once, so that the sink goes back to counting on failure too.
    std::exception_ptr failure;
    try
    {
        // Taken before the fill, as the count runs on from earlier work: from 10, the wait needs
        // 13 delivered plus one dumped transaction.
        size_t base = delivered(harness);
        kestrom.fill(count, mix);
        kestrom.start(mix);
        bool arrived =
            E2e::waitFor([&] { return delivered(harness) >= base + count - 1 && !sink.transactions().empty(); }, 60);
        kestrom.stop();
        if (!arrived) throw std::runtime_error("the signed messages of the check did not arrive");
        E2e::Transaction transaction = E2e::parse(sink.transactions().begin()->second);
        std::string from = field(transaction.message, "From");
        std::string domain = from.substr(from.find('@') + 1);
        std::string signature = field(transaction.message, "DKIM-Signature");
        if (signature.empty()) throw std::runtime_error("the copy from " + from + " carries no DKIM-Signature");
        std::string a = tag(signature, "a"), c = tag(signature, "c"), d = tag(signature, "d");
        if (a != "rsa-sha256" || c != "relaxed/relaxed" || d != domain)
            throw std::runtime_error("the copy from " + from + " is signed a=" + a + " c=" + c + " d=" + d);

        // dkimpy against the key's public half, handed to it instead of a DNS answer
        std::string directory = keys(harness);
        // The -w0 keeps the base64 on one line, as it becomes a single argument and the p= value
        // of the record.
        std::string pub = Fixtures::run("openssl pkey -in '" + directory + "/" + domain +
                                        ".key' -pubout -outform DER 2>/dev/null | base64 -w0");
        std::string crlf;
        // DKIM hashes lines ending in CRLF while the sink's copy ends them in LF, so "Hi\n" has to
        // become "Hi\r\n" or the body hash would not match.
        for (char ch : transaction.message)
            crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        Fixtures::writeFile(directory + "/copy.eml", crlf);
        Fixtures::writeFile(directory + "/verify.py",
                            "import sys, dkim\n"
                            "record = b'v=DKIM1; k=rsa; p=' + sys.argv[2].encode()\n"
                            "ok = dkim.verify(open(sys.argv[1], 'rb').read(), dnsfunc=lambda name, timeout=5: record)\n"
                            "print('pass' if ok else 'fail')\n");
        std::string verdict =
            Fixtures::run("/usr/bin/python3 '" + directory + "/verify.py' '" + directory + "/copy.eml' '" + pub + "'");
        // Only the first line counts; empty output is not "pass" and so fails the check as well.
        verdict = verdict.substr(0, verdict.find('\n'));
        if (verdict != "pass") throw std::runtime_error("dkimpy: the copy from " + from + ": " + verdict);
        report = "the sink's copy from " + from + " carries DKIM-Signature a=" + a + ", c=" + c + ", d=" + d +
                 ", s=" + tag(signature, "s") + ", h=" + tag(signature, "h") + "; dkimpy: " + verdict;
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    sink.clear();
    sink.startCounting();
    if (failure) std::rethrow_exception(failure);
    return report;
}

} // namespace Bench
