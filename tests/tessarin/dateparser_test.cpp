/*
 * Compares DateParser with the GNU date command: a text is parsed in this process and also given
 * to date, and both must give the same seconds or both reject it. gnuDate() starts date as a child
 * with its own zone and, where the text depends on the current time, under faketime, so that date
 * sees the instant that is passed to parse(). shown() turns either result into text for the
 * comparison. Where date reads a text differently or not at all, the tests use a fixed number or
 * another text of the same meaning. The last test needs no outside program and relies on gmtime_r
 * and strftime.
 */
#include "tessarin/dateparser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

using Tessarin::Internal::DateParser;

namespace
{

/// 2024-02-29 12:34:56 UTC: a leap day, so months and years have something to run over.
constexpr int64_t instant = 1709210096;
// faketime reads this text in the child's zone, so it equals `instant` only when gnuDate() is
// called with "UTC", as the calls with `fake` set do.
constexpr const char *fakeInstant = "2024-02-29 12:34:56";

/// What `date -d text +%s` prints in the zone `tz`, at the fixed instant when `fake`; nothing when it rejects the text.
std::optional<int64_t> gnuDate(const std::string &text, const char *tz, bool fake)
{
    std::vector<std::string> arguments;
    // faketime goes in front and takes date with its arguments as the command to run, so argv[0]
    // is the program to start either way.
    if (fake) arguments = {"faketime", "-f", fakeInstant};
    for (const char *argument : {"date", "-d", text.c_str(), "+%s"})
        arguments.emplace_back(argument);
    // The pointers are taken only when `arguments` is complete, since a growing vector may move
    // its strings. The list must end with a null pointer.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string zone = std::string("TZ=") + tz,
                path = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    // The child gets TZ and PATH and nothing else, so locale settings of the host cannot change
    // how date reads or prints.
    char *envp[] = {zone.data(), path.data(), nullptr};

    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end of the pipe becomes standard output. Messages go to /dev/null
    // because a rejected text is an ordinary result here, told by the exit status.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end before reading, or the loop below would never see
    // the end of the output.
    close(output[1]);
    // A program that cannot be started throws, so that it is not mistaken for a rejected text.
    if (failed != 0)
    {
        close(output[0]);
        throw std::runtime_error(std::string("cannot run ") + argv[0] + " (packages coreutils and faketime)");
    }
    std::string printed;
    char buffer[256];
    for (ssize_t read; (read = ::read(output[0], buffer, sizeof(buffer))) > 0;)
        printed.append(buffer, size_t(read));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) throw std::runtime_error("date died on " + text);
    // A nonzero exit status counts as a rejection. Otherwise stoll reads the number and stops at
    // the newline after it.
    if (WEXITSTATUS(status) != 0) return std::nullopt;
    return std::stoll(printed);
}

/// Sets the process's TZ for one scope.
class Zone
{
public:
    explicit Zone(const char *tz)
    {
        if (const char *old = getenv("TZ")) _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // A TZ that was not set is removed again and not set to an empty text, because an empty TZ
    // means UTC while a missing one means the system's zone. tzset() makes the C library take up
    // the change.
    ~Zone()
    {
        if (_old)
            setenv("TZ", _old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _old;
};

std::string shown(const std::optional<int64_t> &value)
{
    return value ? std::to_string(*value) : "(rejected)";
}

} // namespace

TEST(DateParser, ZonedTextsAgreeWithDateInEveryZone)
{
    static const char *const texts[] = {
        "2024-01-02T03:04:05Z",
        "2024-01-02 03:04:05 UTC",
        "2024-01-02 03:04:05 GMT",
        "2024-01-02T03:04:05.123+02:00",
        "2024-01-02 03:04:05 +02",
        "2024-01-02 03:04 -0530",
        "2024-07-01 23:59:59 +0000",
        "1969-07-20 20:17:40 UTC",
        "Tue, 02 Jan 2024 03:04:05 +0000",
        "Tue, 02 Jan 2024 03:04:05 -0800",
        "02 Jan 2024 03:04 GMT",
        "Tuesday, 02-Jan-24 03:04:05 GMT",
        "Thursday, 01-Jan-70 00:00:01 GMT",
        "Tue Jan  2 03:04:05 2024 UTC",
        "January 2, 2024 10:00 UTC",
        "01/02/2024 10:00 +0100",
        "2024-01-02 UTC",
        "@1700000000",
        "@0",
    };
    for (const char *text : texts)
    {
        const auto parsed = DateParser::parse(text, instant);
        // Two rejections would compare equal below, so acceptance is asserted first.
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(shown(parsed), shown(gnuDate(text, "UTC", false))) << text;
        // The text names its own zone, so date must give the same seconds as under UTC. For
        // example, 03:04 -0530 is 08:34 UTC in either run.
        EXPECT_EQ(shown(parsed), shown(gnuDate(text, "America/New_York", false))) << text;
    }
}

TEST(DateParser, TextsWithoutZoneAreUtc)
{
    // Some of these lack a year or a date and take it from the given instant: "03:04:05" falls on
    // 2024-02-29. That is why date runs under faketime here.
    static const char *const texts[] = {
        "2024-01-02",
        "2024-01-02 03:04",
        "2024-01-02 03:04:05",
        "2024-1-2 3:04:05",
        "2024-12-31T23:59:59",
        "2000-02-29",
        "Tue Jan  2 03:04:05 2024",
        "Jan 2 2024",
        "Jan 2 10:00 2024",
        "January 2, 2024",
        "2 January 2024",
        "2-Jan-2024",
        "01/02/2024",
        "01/02/24",
        "12/31/99",
        "Jan 2",
        "01/02",
        "03:04:05",
        "23:59",
        "Sept 9 2024",
    };
    for (const char *text : texts)
    {
        const auto parsed = DateParser::parse(text, instant);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(shown(parsed), shown(gnuDate(text, "UTC", true))) << text;
        // The process's zone is never consulted.
        const Zone zone("America/New_York");
        EXPECT_EQ(shown(DateParser::parse(text, instant)), shown(parsed)) << text;
    }
}

TEST(DateParser, RelativeFormsAtOneInstant)
{
    // The leap day makes months and years overflow: one year on there is no February 29, so the
    // result is 2025-03-01. Likewise 2024-01-31 plus one month would be February 31 and becomes
    // March 2.
    static const char *const texts[] = {
        "now",
        "+1 day",
        "-2 hours",
        "3 days ago",
        "+3 days ago",
        "10 minutes ago",
        "+90 seconds",
        "1 sec",
        "2 weeks",
        "+1 fortnight",
        "+1 month",
        "-1 month",
        "+1 year",
        "-4 years",
        "1 day 3 hours",
        "2024-01-31 +1 month",
        "Jan 2 2024 -1 day",
        "tomorrow 00:00",
        "tomorrow 13:00",
        "13:00 tomorrow",
        "yesterday 08:30",
        "today 08:30",
        "08:30 today",
    };
    for (const char *text : texts)
        EXPECT_EQ(shown(DateParser::parse(text, instant)), shown(gnuDate(text, "UTC", true))) << text;
    // date takes "+1" after a time for a zone and "day" alone for one day more; here it is one day.
    EXPECT_EQ(DateParser::parse("2024-01-02 10:00 +1 day", instant), 1704276000);
    EXPECT_EQ(DateParser::parse("2024-01-02 10:00 +01 day", instant), 1704276000);
}

TEST(DateParser, KeywordsMeanTheirDays)
{
    // Each keyword against a text that date reads with the same meaning.
    static const struct
    {
        // For date, a bare "today" or "tomorrow" keeps the current time of day, while the parser
        // takes midnight, so the second text spells out the time.
        const char *keyword;
        const char *same;
    } pairs[] = {
        {"today", "today 00:00"},
        {"tomorrow", "tomorrow 00:00"},
        {"yesterday", "yesterday 00:00"},
        {"TODAY", "today 00:00"},
        {"noon tomorrow", "tomorrow 12:00"},
        {"tomorrow noon", "tomorrow 12:00"},
        {"yesterday midnight", "yesterday 00:00"},
        {"now", "now"},
    };
    for (const auto &pair : pairs)
        EXPECT_EQ(shown(DateParser::parse(pair.keyword, instant)), shown(gnuDate(pair.same, "UTC", true)))
            << pair.keyword;
    // date knows neither of these.
    EXPECT_EQ(DateParser::parse("noon", instant), 1709208000);
    // The instant is 12:34:56, which is 2096 seconds after noon: 1709210096 - 2096 = 1709208000.
    // Midnight lies another 43200 seconds earlier.
    EXPECT_EQ(DateParser::parse("midnight", instant), 1709164800);
    EXPECT_EQ(DateParser::parse(" Noon ", instant), 1709208000);
    EXPECT_EQ(DateParser::parse("2024-01-02 noon", instant), 1704196800);
}

TEST(DateParser, BothReject)
{
    static const char *const texts[] = {
        "next blue moon",
        "hello",
        "2024-02-30",
        "2023-02-29",
        "Feb 30 2024",
        "02/30/2024",
        "31-Apr-2024",
        "2024-13-01",
        "13/01/2024",
        "2024-01-32",
        "24:00",
        "25:00",
        "12:60",
        "2024-01-02 03:04:61",
        "2024-01-02 03:04 +2500",
        "Jan 2 2024 +0200",
        "1 parsec",
        "ago",
        "1 day ago ago",
        "@abc",
    };
    for (const char *text : texts)
    {
        // date is asked as well, so the list holds only texts on which both agree.
        EXPECT_EQ(shown(gnuDate(text, "UTC", true)), "(rejected)") << text;
        EXPECT_EQ(shown(DateParser::parse(text, instant)), "(rejected)") << text;
    }
    // Outside the subset, or a day name that does not fit its date.
    for (const char *text : {"", "   ", "Mon, 02 Jan 2024", "Mon", "1200", "@1 +1 day", "10:00 noon",
                             "+99999999999 years", "2024-01-02 03:04:05 +02:00 +01:00", "+9999999999999999999 days"})
        EXPECT_EQ(shown(DateParser::parse(text, instant)), "(rejected)") << text;
}

TEST(DateParser, IsoRoundTrip)
{
    // Days of the proleptic Gregorian calendar from year 1000 to 9999, back and forth.
    std::mt19937_64 generator(38);
    // The bounds keep the year at four digits, which is the form the parser is given below. The
    // fixed seed repeats the same 2000 instants on each run.
    std::uniform_int_distribution<int64_t> seconds(-30610224000, 253402300799);
    for (int i = 0; i < 2000; ++i)
    {
        const time_t when = seconds(generator);
        struct tm broken;
        gmtime_r(&when, &broken);
        char text[64];
        strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &broken);
        ASSERT_EQ(DateParser::parse(text, instant), int64_t(when)) << text;
    }
}
