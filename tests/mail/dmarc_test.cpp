// The DMARC report model: the readings of its values, the element tree with its transparent wrappers, the totals,
// readings that append, the policy from a parsed tree, outside input kept out, and the report fixtures checked
// against the aggregate-report schema.
#include "dynamic/xml.h"
#include "fixtures/hostilexml.h"
#include "mail/dmarcxmlreportsaxparser.h"
#include "mail/probe.h"
#include "xml/node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Norvander::Mail::DMARC;
using MailTest::slurp;
namespace XML = Norvander::XML;

namespace
{

const std::string fixtures = KESTROM_SOURCE_DIR "/tests/fixtures/dmarc/";
const char *const schema = "/usr/local/share/kestrom/dmarc/rua-schema.xsd";

// Parses the text into the caller's report and returns the parser's verdict. The parser lives for
// this call only, while the report keeps what was read, also when the result is false.
bool read(Report &report, const std::string &text)
{
    return XMLReportSaxParser(&report).parseData(text.data(), text.size());
}

// Leaves the feedback root to the caller, so that a record can also be placed inside other
// elements, as the case with a second metadata element does.
std::string record(const std::string &inner)
{
    return "<record>" + inner + "</record>";
}

// Every text the model holds, joined, for checking that something reached no field.
std::string everything(const Report &report)
{
    std::string all;
    // Metadata and policy come as pointers and are tested before use, so that a report without
    // them still gives a string.
    if (const MetaData *m = report.metadata()) all += m->orgName.value() + m->email.value() + m->reportId.value();
    if (const PolicyPublished *p = report.published()) all += p->domain.value() + p->fo.value();
    for (const Record &r : report.records())
    {
        all += r.sourceIp.value() + r.envelopeTo.value() + r.envelopeFrom.value() + r.headerFrom.value();
        // Only the keys are text here; the mapped results are enum values and cannot carry a piece
        // of the input.
        for (const auto &[domain, result] : r.authResults.dkimResults)
            all += domain;
        for (const auto &[domain, result] : r.authResults.spfResults)
            all += domain;
    }
    return all;
}

} // namespace

// Each case is a fragment that is put inside a feedback root, parsed into a fresh report and
// handed to its own check. All of them must parse as true, even with an unusable value: such a
// value becomes zero, none or unknown and does not fail the reading.
TEST(DmarcReport, Readings)
{
    struct Case
    {
        const char *what;
        std::string body;
        std::function<void(const Report &)> check;
    };
    // Throws when there is no record, because front() on an empty container is undefined and an
    // ASSERT macro cannot stand in a function that returns a value.
    auto first = [](const Report &report) -> const Record &
    {
        if (report.records().empty()) throw std::runtime_error("no record");
        return report.records().front();
    };
    // Makes a case from one count text, which also serves as its trace name. Leading digits are
    // enough, so 12abc gives 12, but a leading blank gives 0. The largest 64-bit value,
    // 18446744073709551615, is kept; one more gives 0 and is neither wrapped nor clamped. The
    // check runs after this lambda has returned, so it captures by copy.
    auto count = [first](const char *text, unsigned long expected)
    {
        return Case{text, record(std::string("<row><count>") + text + "</count></row>"),
                    [first, expected](const Report &r) { EXPECT_EQ(first(r).count.value(), expected); }};
    };
    // The percentage is not limited to 100: 255 is kept. Beyond that the result is 0, so 300 does
    // not become 44, which is what cutting it to eight bits would leave.
    auto pct = [](const char *text, unsigned expected)
    {
        return Case{text, std::string("<policy_published><pct>") + text + "</pct></policy_published>",
                    [expected](const Report &r) { EXPECT_EQ(r.published()->pct.value(), expected); }};
    };
    const Case cases[] = {
        {"one dkim and one spf result",
         record("<auth_results><dkim><domain>a.example</domain><result>pass</result></dkim>"
                "<spf><domain>a.example</domain><scope>mfrom</scope><result>softfail</result></spf></auth_results>"),
         [first](const Report &r)
         {
             // Comparing the whole map also shows that no other domain got in.
             EXPECT_EQ(first(r).authResults.dkimResults,
                       (std::map<std::string, DkimAuthResult>{{"a.example", DkimAuthResult::pass}}));
             EXPECT_EQ(first(r).authResults.spfResults,
                       (std::map<std::string, SpfAuthResult>{{"a.example", SpfAuthResult::softfail}}));
         }},
        {"a repeated dkim domain keeps the first result; one without a domain adds nothing",
         record("<auth_results><dkim><domain>a.example</domain><result>fail</result></dkim>"
                "<dkim><domain>a.example</domain><result>pass</result></dkim>"
                "<dkim><result>pass</result></dkim><dkim><domain>b.example</domain></dkim></auth_results>"),
         [first](const Report &r)
         {
             // The comparison of the whole map shows that the result without a domain left no
             // empty key. The entry for b.example has a domain but no result, and appears as none.
             EXPECT_EQ(first(r).authResults.dkimResults,
                       (std::map<std::string, DkimAuthResult>{{"a.example", DkimAuthResult::fail},
                                                              {"b.example", DkimAuthResult::none}}));
         }},
        count("12", 12),
        count("12abc", 12),
        count(" 12", 0),
        count("x", 0),
        count("", 0),
        count("18446744073709551615", 18446744073709551615ul),
        count("18446744073709551616", 0),
        pct("100", 100),
        pct("255", 255),
        pct("300", 0),
        pct("4294967296", 0),
        {"alignment: exactly r or s", "<policy_published><adkim>relaxed</adkim><aspf>s</aspf></policy_published>",
         [](const Report &r)
         {
             // The word begins with r and is still unknown, so the prefix rule of the policy words
             // does not hold for alignment.
             EXPECT_EQ(r.published()->adkim.value(), AlignmentType::unknown);
             EXPECT_EQ(r.published()->aspf.value(), AlignmentType::strict);
         }},
        {"the published policy: case counts, a prefix is enough",
         "<policy_published><p>Quarantine</p><sp>quarantined</sp></policy_published>",
         [](const Report &r)
         {
             // With its capital letter Quarantine matches no policy word and falls back to none,
             // while quarantined is accepted for beginning with quarantine.
             EXPECT_EQ(r.published()->p.value(), DispositionType::none);
             EXPECT_EQ(r.published()->sp.value(), DispositionType::quarantine);
         }},
        {"the evaluated policy: exact words only; results by prefix",
         record("<row><policy_evaluated><disposition>quarantined</disposition><dkim>passed</dkim>"
                "<spf>none</spf></policy_evaluated></row>"),
         [first](const Report &r)
         {
             // The word quarantined, which sp accepts in the published policy, gives none here, so
             // the two disposition readings cannot share one comparison. For the results, passed
             // counts as pass, and none is not a result word at this place, which leaves unknown.
             EXPECT_EQ(first(r).policyEvaluated.disposition.value(), DispositionType::none);
             EXPECT_EQ(first(r).policyEvaluated.dkim.value(), PolicyResult::pass);
             EXPECT_EQ(first(r).policyEvaluated.spf.value(), PolicyResult::unknown);
         }},
        {"none inside auth_results is none; a blank makes a word unknown",
         record("<auth_results><dkim><domain>a</domain><result>none</result></dkim>"
                "<spf><domain>a</domain><result> pass</result></spf>"
                "<spf><domain>b</domain><result>permerror</result></spf></auth_results>"),
         [first](const Report &r)
         {
             EXPECT_EQ(first(r).authResults.dkimResults.at("a"), DkimAuthResult::none);
             // The blank is not trimmed, so the word matches no result. It ends as none, the same
             // value that a missing DKIM result gets, so none does not prove that the reporter
             // wrote it.
             EXPECT_EQ(first(r).authResults.spfResults.at("a"), SpfAuthResult::none);
             EXPECT_EQ(first(r).authResults.spfResults.at("b"), SpfAuthResult::permerror);
         }},
        {"a record inside an unknown wrapper is read and counted",
         "<batch><record><row><count>4</count></row></record></batch>",
         [](const Report &r)
         {
             // The size shows that the record was stored, and the total below that its count of 4
             // was added up as well.
             ASSERT_EQ(r.records().size(), 1u);
             EXPECT_EQ(r.messages(), 4u);
         }},
        {"a policy domain in capitals is stored in lower case",
         "<policy_published><domain>MiXeD.Example</domain></policy_published>",
         [](const Report &r) { EXPECT_EQ(r.published()->domain.value(), "mixed.example"); }},
        {"a prefixed record is not one", "<x:record xmlns:x=\"urn:x\"><row><count>4</count></row></x:record>",
         [](const Report &r)
         {
             // The prefix makes it a different element name, so neither the record nor the count
             // inside it is taken.
             EXPECT_TRUE(r.records().empty());
             EXPECT_EQ(r.messages(), 0u);
         }},
        {"a second metadata element is transparent: the first stays, its records count",
         "<report_metadata><org_name>first</org_name></report_metadata>"
         "<report_metadata><org_name>second</org_name>" +
             record("<row><count>2</count></row>") + "</report_metadata>",
         [](const Report &r)
         {
             // The second org_name does not replace the first, yet the record nested beside it is
             // read and brings the total to 2.
             EXPECT_EQ(r.metadata()->orgName.value(), "first");
             EXPECT_EQ(r.messages(), 2u);
         }},
        {"a record without policy_evaluated counts as messages only", record("<row><count>7</count></row>"),
         [](const Report &r)
         {
             EXPECT_EQ(r.messages(), 7u);
             // The totals are unsigned, so one sum of zero stands for all three being zero.
             EXPECT_EQ(r.failed() + r.dkimFailed() + r.spfFailed(), 0u);
         }},
        {"text inside a value element's child reaches the value",
         record("<identifiers><header_from><b>inner</b></header_from></identifiers>"),
         [first](const Report &r) { EXPECT_EQ(first(r).headerFrom.value(), "inner"); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Report report;
        EXPECT_TRUE(read(report, "<feedback>" + c.body + "</feedback>"));
        c.check(report);
    }
    // These must be reported as failures: no text at all, text without markup, elements left open,
    // and an end tag that does not match its start tag.
    for (const char *text : {"", "not xml", "<feedback><record>", "<a></b>"})
    {
        SCOPED_TRACE(text);
        Report report;
        // The empty text is handed over as a null pointer with length zero, so this also covers a
        // caller that has no buffer.
        EXPECT_FALSE(XMLReportSaxParser(&report).parseData(*text != '\0' ? text : nullptr, strlen(text)));
    }
}

TEST(DmarcReport, FixturesAndTotals)
{
    Report report;
    // The parser is given the report's address and fills it while parsing, so the report is
    // declared first and outlives it.
    XMLReportSaxParser parser(&report);
    ASSERT_TRUE(parser.parseFile((fixtures + "full.xml").c_str()));
    ASSERT_NE(report.metadata(), nullptr);
    EXPECT_EQ(report.metadata()->orgName.value(), "receiver.example");
    EXPECT_EQ(report.metadata()->reportId.value(), "15536914836521798613");
    EXPECT_EQ(report.metadata()->dateRange.begin.value(), 1766707200u);
    // The range covers 86399 seconds, one day with its first and last second both included.
    EXPECT_EQ(report.metadata()->dateRange.end.value(), 1766793599u);
    ASSERT_NE(report.published(), nullptr);
    EXPECT_EQ(report.published()->domain.value(), "example.com");
    EXPECT_EQ(report.published()->adkim.value(), AlignmentType::relaxed);
    EXPECT_EQ(report.published()->p.value(), DispositionType::quarantine);
    EXPECT_EQ(report.published()->sp.value(), DispositionType::reject);
    EXPECT_EQ(report.published()->pct.value(), 100u);
    EXPECT_EQ(report.published()->fo.value(), "1");
    ASSERT_EQ(report.records().size(), 3u);
    // Used only before the next reading: appending records could move them and leave the reference
    // dangling.
    const Record &second = report.records()[1];
    EXPECT_EQ(second.sourceIp.value(), "198.51.100.7");
    EXPECT_EQ(second.envelopeFrom.value(), "bounce.esp.example");
    EXPECT_EQ(second.policyEvaluated.disposition.value(), DispositionType::quarantine);
    // Results are kept by domain, so a size of two means two different signing domains in this one
    // record.
    EXPECT_EQ(second.authResults.dkimResults.size(), 2u);
    EXPECT_EQ(report.records()[2].sourceIp.value(), "2001:db8:0:0:0:0:0:1");
    EXPECT_EQ(report.messages(), 18u);
    EXPECT_EQ(report.failed(), 8u);
    EXPECT_EQ(report.dkimFailed(), 5u);
    EXPECT_EQ(report.spfFailed(), 3u);

    // A second reading appends; the first metadata and policy stay.
    EXPECT_TRUE(XMLReportSaxParser(&report).parseData(slurp(fixtures + "minimal.xml").data(),
                                                      slurp(fixtures + "minimal.xml").size()));
    EXPECT_EQ(report.records().size(), 4u);
    EXPECT_EQ(report.records()[3].sourceIp.value(), "203.0.113.9");
    EXPECT_EQ(report.metadata()->orgName.value(), "receiver.example");
    EXPECT_EQ(report.published()->domain.value(), "example.com");
    EXPECT_EQ(report.messages(), 19u);
    // The failure total is not the sum of the two below it. The added record has a count of 1 and
    // raises all three by one, to 9, 6 and 4, while 6 and 4 would add up to 10: a message that
    // fails both checks is one failed message.
    EXPECT_EQ(report.failed(), 9u);
    EXPECT_EQ(report.dkimFailed(), 6u);
    EXPECT_EQ(report.spfFailed(), 4u);

    // What was read before an error stays; the record that was cut off is kept but never counted.
    Report cut;
    EXPECT_FALSE(XMLReportSaxParser(&cut).parseFile((fixtures + "truncated.xml").c_str()));
    // The number of records is therefore not the number of records behind the total of 5.
    EXPECT_EQ(cut.records().size(), 2u);
    EXPECT_EQ(cut.messages(), 5u);
    // A file that is not there gives the same false as broken XML.
    EXPECT_FALSE(XMLReportSaxParser(&cut).parseFile((fixtures + "missing.xml").c_str()));
}

// Lets xmllint check the fixtures against an adapted copy of the installed schema, so that the
// samples which the reading tests rely on have the form of real reports.
TEST(DmarcReport, FixturesMatchTheSchema)
{
    ASSERT_EQ(access(schema, R_OK), 0) << schema << " is missing: scripts/install-deps unpacks it";
    // The schema's own type references are unqualified and do not compile in its target namespace; reports carry
    // no namespace anyway.
    std::string text = slurp(schema);
    const size_t at = text.find("targetNamespace=\"");
    ASSERT_NE(at, std::string::npos);
    // The offset 17 is the length of the searched text, so the search for the closing quote starts
    // at the value's first character. With a value of five characters the quote is at offset 22,
    // and 23 characters are erased, quote included. Without the assertion above, a failed search
    // would make erase throw.
    text.erase(at, text.find('"', at + 17) + 1 - at);
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/kestrom-dmarc-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string local = std::string(directory) + "/rua.xsd";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before xmllint opens it.
    std::ofstream(local) << text;
    for (const char *name : {"full.xml", "minimal.xml"})
    {
        SCOPED_TRACE(name);
        // The output is discarded, so only the exit status tells the result; --nonet keeps xmllint
        // from fetching anything over the network.
        const std::string command =
            "xmllint --noout --nonet --schema " + local + " " + fixtures + name + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status and not the exit code, so WIFEXITED has to hold before
        // WEXITSTATUS has a meaning.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    // The file goes first, because rmdir removes only an empty directory.
    std::remove(local.c_str());
    rmdir(directory);
}

// Builds the published policy from a tree that is already parsed, without the event parser.
// Elements are found at any depth below the given node, and a later one replaces an earlier one.
TEST(DmarcReport, PolicyFromANodeTree)
{
    struct Case
    {
        const char *what;
        std::string xml;
        std::function<void(const PolicyPublished &)> check;
    } cases[] = {
        {"every member, at any depth, the later one winning",
         "<policy_published><domain>A.Example</domain><x><adkim>s</adkim><aspf>r</aspf></x><p>reject</p>"
         "<sp>quarantine</sp><pct>40</pct><fo>1:d</fo><y><domain>B.<!--c-->Example</domain></y></policy_published>",
         [](const PolicyPublished &p)
         {
             // The comment splits the second domain into two text nodes; they are joined, put into
             // lower case, and replace the earlier A.Example.
             EXPECT_EQ(p.domain.value(), "b.example");
             EXPECT_EQ(p.adkim.value(), AlignmentType::strict);
             EXPECT_EQ(p.aspf.value(), AlignmentType::relaxed);
             EXPECT_EQ(p.p.value(), DispositionType::reject);
             EXPECT_EQ(p.sp.value(), DispositionType::quarantine);
             EXPECT_EQ(p.pct.value(), 40u);
             EXPECT_EQ(p.fo.value(), "1:d");
         }},
        {"empty elements after full ones",
         "<policy_published><domain>a</domain><adkim>s</adkim><p>reject</p><pct>40</pct><fo>1</fo>"
         "<domain/><adkim/><p/><pct/><fo/></policy_published>",
         [](const PolicyPublished &p)
         {
             EXPECT_EQ(p.domain.value(), "");
             EXPECT_EQ(p.adkim.value(), AlignmentType::unknown);
             EXPECT_EQ(p.p.value(), DispositionType::none);
             // The percentage is the exception: an empty element clears the texts and sets
             // alignment to unknown and policy to none, but leaves the 40 that was read before.
             EXPECT_EQ(p.pct.value(), 40u);
             EXPECT_EQ(p.fo.value(), "");
         }},
        {"nothing of it", "<policy_published><other>x</other></policy_published>",
         [](const PolicyPublished &p)
         {
             EXPECT_EQ(p.domain.value(), "");
             EXPECT_EQ(p.aspf.value(), AlignmentType::unknown);
             EXPECT_EQ(p.sp.value(), DispositionType::none);
             // A missing percentage reads as 0 and not as 100, so a 0 may also mean that the
             // report gave none.
             EXPECT_EQ(p.pct.value(), 0u);
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        XML::Document document(
            XML::xmlReadMemory(c.xml.data(), static_cast<int>(c.xml.size()), nullptr, nullptr, 2144));
        // xmlReadMemory returns null for text it cannot parse, and the root element must not be
        // asked for then.
        ASSERT_NE(document.document(), nullptr);
        // The policy is a temporary that lives until the check has returned, so the check may use
        // its reference but must not keep it.
        c.check(PolicyPublished(XML::Node(XML::xmlDocGetRootElement(document.document()))));
    }
}

// Parses reports that name a file, name a network address or expand nested entities, and looks at
// three things: the parser's result, the texts in the report and the connections made.
TEST(DmarcReport, OutsideInputStaysOutside)
{
    const Fixtures::SecretFile secret;
    const std::string name = secret.path();
    // On Linux the whole 127 block belongs to the loopback interface, so this address needs no
    // setup.
    Fixtures::QuietListener listener("127.0.93.1");
    const std::string laughs = Fixtures::nestedEntities("feedback");
    // The entity is used in the metadata and in a record, so both places are tried as a way into
    // the report.
    const std::string body = "<feedback><report_metadata><org_name>o&e;</org_name></report_metadata>" +
                             record("<row><source_ip>&e;</source_ip><count>1</count></row>") + "</feedback>";
    struct Case
    {
        const char *what;
        std::string text;
        bool result;
    } cases[] = {
        {"an external entity naming a file",
         "<!DOCTYPE feedback [<!ENTITY e SYSTEM \"file://" + std::string(name) + "\">]>" + body, false},
        {"a DTD and an entity on a listener",
         "<!DOCTYPE feedback SYSTEM \"" + listener.url() + "/feedback.dtd\" [<!ENTITY e SYSTEM \"" + listener.url() +
             "/e\">]>" + body,
         true},
        {"nested internal entities",
         laughs + "<feedback><report_metadata><org_name>&l9;</org_name></report_metadata></feedback>", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Report report;
        // The listener case is expected to parse as true and the other two as false, so the result
        // alone does not tell whether outside input was kept out.
        EXPECT_EQ(read(report, c.text), c.result);
        // Checked whatever the result was, because a reading that fails keeps what it had stored
        // before the error.
        EXPECT_EQ(everything(report).find("secret"), std::string::npos) << everything(report);
        EXPECT_EQ(everything(report).find("haha"), std::string::npos);
    }
    // Asked after the loop, so that a connection made by any of the cases is counted.
    EXPECT_EQ(listener.connections(), 0);
}
