// Black-box tests: each one runs the built program as a child process and
// checks the exact bytes it writes, its standard error and its exit status.
#include "child.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

namespace {

const std::string question = "\nMe puede dar un valor entero: ";
const std::string even = " es Par\n\n";
const std::string odd = " es ImPar\n\n";
const std::string write_error = "paridad: no se pudo escribir la respuesta\n";

// What the program writes for an answer that it reads as `shown`.
std::string dialogue(const std::string& shown, const std::string& verdict)
{
    return question + "\n" + shown + verdict;
}

// A run that wrote `out`, left standard error empty and exited with status 0.
Result answered(const std::string& out)
{
    return {out, "", 0};
}

// --- The dialogue, for answers of every kind -------------------------------

struct Case {
    const char* name;
    std::string input;
    std::string shown;
    const std::string& verdict;
};

const Case cases[] = {
    {"odd", "7\n", "7", odd},
    {"zero", "0\n", "0", even},
    {"negative_even", "-4\n", "-4", even},
    {"negative_odd", "-3\n", "-3", odd},
    {"white_space_and_empty_lines_first", " \t\n\n\r\n\v\f 12\n", "12", even},
    {"plus_sign", "+5\n", "5", odd},
    {"leading_zeros", "007\n", "7", odd},
    {"minus_zero", "-0\n", "0", even},
    {"only_the_first_number", "4 5\n", "4", even},
    {"letters_after", "12abc\n", "12", even},
    {"decimal_point", "3.9\n", "3", odd},
    {"digit_grouping", "1,500\n", "1", odd},
    {"no_number", "abc\n", "0", even},
    {"lone_minus", "-\n", "0", even},
    {"sign_then_blank", "+ 3\n", "0", even},
    {"hex_prefix", "0x1A\n", "0", even},
    {"octal_looking", "010\n", "10", even},
    {"no_final_line_feed", "7", "7", odd},
    {"largest", "2147483647\n", "2147483647", odd},
    {"just_above_largest", "2147483648\n", "2147483647", odd},
    {"far_above_largest", "123456789012345678901234567890\n", "2147483647", odd},
    {"smallest", "-2147483648\n", "-2147483648", even},
    {"just_below_smallest", "-2147483649\n", "-2147483648", even},
    {"far_below_smallest", "-99999999999999999999999999\n", "-2147483648", even},
    {"empty_input", "", "0", even},
    {"only_white_space", "  \n\n\t \n", "0", even},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Answer : public testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(Answer, ShowsTheNumberAsReadAndItsParity)
{
    const auto& [c, through_files] = GetParam();
    Options o;
    if (through_files) {
        o.in = In::file;
        o.out = Out::file;
    }
    Result r = run(c.input, o);
    EXPECT_EQ(r, answered(dialogue(c.shown, c.verdict)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Answer, testing::Combine(testing::ValuesIn(cases), testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                 (std::get<1>(p.param) ? "_files" : "_pipes");
                         });

TEST(Dialogue, WritesExactlyTheseBytesForSeven)
{
    Result r = run("7\n");
    EXPECT_EQ(r.out, "\nMe puede dar un valor entero: \n7 es ImPar\n\n");
    EXPECT_EQ(r.out.size(), 44U);
}

TEST(Dialogue, IgnoresArguments)
{
    Options o;
    o.args = {"--help", "3", "-"};
    Result r = run("8\n", o);
    EXPECT_EQ(r, answered(dialogue("8", even)));
}

// Makes de_DE.UTF-8, a locale that groups digits, in a new folder of the
// test's own, so that no locale need be installed and suites that run at once,
// as other users, never share it; returns that folder, or "" where the locale
// cannot be made (no localedef, or no locale sources).
std::string make_grouping_locale()
{
    std::string dir = testing::TempDir() + "paridad_locale.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return "";
    const std::string localedef = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' 2>&1";
    if (std::system(localedef.c_str()) == 0 && std::ifstream(dir + "/de_DE.UTF-8/LC_NUMERIC"))
        return dir;
    std::filesystem::remove_all(dir);
    return "";
}

TEST(Dialogue, TakesNothingFromTheLocaleInTheEnvironment)
{
    const std::string locales = make_grouping_locale();
    if (locales.empty()) {
        const char* why =
            "localedef cannot make de_DE.UTF-8 here (the locales package has its sources)";
        // CI must not pass without this test.
        if (std::getenv("CI") != nullptr) FAIL() << why;
        GTEST_SKIP() << why;
    }
    Options o;
    o.env = {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
    Result r = run("1234567\n", o);
    std::filesystem::remove_all(locales);
    EXPECT_EQ(r.out, dialogue("1234567", odd));
    EXPECT_EQ(r.err, "");
}

// --- Asking before reading ---------------------------------------------------

TEST(Dialogue, ShowsTheQuestionBeforeAnyInputAndThenWaitsForTheAnswer)
{
    Child child({}, "8\n");
    EXPECT_EQ(child.read_output(question.size()), question);
    // Had the program not waited, it would have answered for no number (0).
    Result r = child.finish();
    EXPECT_EQ(r, answered("\n8" + even));
}

TEST(Dialogue, OnATerminalTheAnswerLineFollowsTheTypedNumber)
{
    Options o;
    o.terminal = true;
    Child child(o, "-13\n");
    // The terminal turns each line feed into a carriage return and a line feed,
    // and echoes what the user types on the question's own line.
    const std::string shown_question = "\r\nMe puede dar un valor entero: ";
    EXPECT_EQ(child.read_output(shown_question.size()), shown_question);
    Result r = child.finish();
    EXPECT_EQ(r, answered("-13\r\n\r\n-13 es ImPar\r\n\r\n"));
}

// --- Long input ---------------------------------------------------------------

// Tens of MiB of one character between a head and a tail, made in the test
// itself rather than when the program starts.
struct LongCase {
    const char* name;
    std::string head;
    char fill;
    std::string tail;
    std::string shown;
    const std::string& verdict;
};

void PrintTo(const LongCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongInput : public testing::TestWithParam<LongCase> {};

TEST_P(LongInput, IsReadThroughAPipeToTheEnd)
{
    const LongCase& c = GetParam();
    Result r = run(c.head + std::string(std::size_t{24} << 20, c.fill) + c.tail);
    EXPECT_EQ(r, answered(dialogue(c.shown, c.verdict)));
}

INSTANTIATE_TEST_SUITE_P(Cases, LongInput,
                         testing::Values(LongCase{"blank_lines", "", '\n', "-7\n", "-7", odd},
                                         LongCase{"leading_zeros", "", '0', "12\n", "12", even},
                                         LongCase{"digits", "-", '9', "\n", "-2147483648", even}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Input that cannot be read ---------------------------------------------

class UnreadableInput : public testing::TestWithParam<In> {};

TEST_P(UnreadableInput, IsAnsweredLikeNoNumber)
{
    Options o;
    o.in = GetParam();
    Result r = run("", o);
    EXPECT_EQ(r, answered(dialogue("0", even)));
}

INSTANTIATE_TEST_SUITE_P(Stdin, UnreadableInput, testing::Values(In::closed, In::directory),
                         [](const auto& p) {
                             return std::string(p.param == In::closed ? "closed" : "directory");
                         });

// --- Output that cannot be written -------------------------------------------

class LostAnswer : public testing::TestWithParam<Out> {};

TEST_P(LostAnswer, IsReportedOnStandardErrorWithStatusOne)
{
    Options o;
    o.out = GetParam();
    Result r = run("7\n", o);
    EXPECT_EQ(r.err, write_error);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Stdout, LostAnswer,
                         testing::Values(Out::dev_full, Out::closed, Out::reader_gone),
                         [](const auto& p) {
                             switch (p.param) {
                             case Out::dev_full: return std::string("dev_full");
                             case Out::closed: return std::string("closed");
                             default: return std::string("reader_gone_sigpipe_ignored");
                             }
                         });

}  // namespace
