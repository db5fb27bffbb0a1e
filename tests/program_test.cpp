// The whole program, run on a pseudo-terminal as a person uses it.

#include "terminal_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

// Moves the cursor home, then erases the whole display. The program sends this to the terminal
// itself, so it begins the screen text even where standard output goes elsewhere. It is a
// string_view, which std::string cannot be joined to with `+`, hence the std::string(CLEAR) in the
// checks below.
constexpr std::string_view CLEAR = "\x1b[H\x1b[2J";
// The Enter key sends a carriage return. In cooked input the terminal hands it on as a newline,
// which ends a typed number; at the raw key wait it arrives as it is, which is why the tests that
// press it there expect status 13.
constexpr char ENTER = '\r';

// Turns a wait status into one number to compare. An end by a signal comes out at -1000 or below,
// so it cannot pass for an exit code of 0 to 255: ended by SIGINT, status 2, it gives -1002.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

// Types one answer after its prompt has appeared, as a person would.
void answer(TerminalSession& session, std::string_view prompt, std::string_view reply) {
    // A failed ASSERT leaves just this function, not the test that called it: nothing is typed
    // when the prompt is missing, and the test goes on to its own next check. ASSERT macros also
    // need the function to return void.
    ASSERT_TRUE(session.wait_for(prompt)) << "no prompt " << prompt << " in:\n" << session.screen_text();
    session.type(std::string(reply) + ENTER);
}

// The weights make the tour 1, 2, 3, 1 cost 1 + 1 + 1 = 3 and the other way round 5 + 5 + 5 = 15,
// so both the cost and the direction of the tour are settled.
TEST(TypedSession, ShowsEveryPromptAndTheResultThenEndsWithTheKey) {
    TerminalSession session({});
    answer(session, "Enter City Number:", "3");
    // In the order the program asks: row by row, without the diagonal, which it fills in itself as
    // `=0`.
    const std::pair<const char*, const char*> replies[] = {
        {"w[1][2]:", "1"}, {"w[1][3]:", "5"}, {"w[2][1]:", "5"}, {"w[2][3]:", "1"}, {"w[3][1]:", "1"}, {"w[3][2]:", "5"}};
    // Waiting for each prompt before typing puts the echo of the reply right behind it, as the
    // transcript below has it. Typed ahead, the replies could show up before their prompts.
    for (const auto& [prompt, reply] : replies) answer(session, prompt, reply);
    // The key has to wait for raw input: typed while the terminal is still cooked, it would be
    // echoed into the transcript and held back until an Enter.
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("x");
    EXPECT_EQ(exit_code(session.wait_exit()), 'x');
    // The replies and the line breaks after them are the terminal's echo of what was typed. With
    // input from a file that echo is absent, and the same prompts run together.
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) +
                                         "\nEnter City Number:3\n"
                                         "w[1][1]:=0\nw[1][2]:1\nw[1][3]:5\n"
                                         "w[2][1]:5\nw[2][2]:=0\nw[2][3]:1\n"
                                         "w[3][1]:1\nw[3][2]:5\nw[3][3]:=0\n"
                                         "Kotahtarin masir:3\nMasir Harakat:{V1,V2,V3,V1}=3");
    // Compared after the program has ended, so this covers what it leaves behind for the shell.
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// After the refusal the count is asked for afresh and the dialogue goes on as if 26 had not been
// given. Two cities have a single tour, so its cost is 4 + 6 = 10 whatever the search does.
TEST(TypedSession, RefusesTooManyCitiesAndAsksAgain) {
    TerminalSession session({});
    answer(session, "Enter City Number:", "26");
    answer(session, "Enter City Number:", "2");
    answer(session, "w[1][2]:", "4");
    answer(session, "w[2][1]:", "6");
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 13);
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) +
                                         "\nEnter City Number:26\n"
                                         "Too many cities: at most 25 can be given.\n"
                                         "\nEnter City Number:2\n"
                                         "w[1][1]:=0\nw[1][2]:4\nw[2][1]:6\nw[2][2]:=0\n"
                                         "Kotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10");
}

// While numbers are typed the terminal is in cooked input, where Ctrl-C raises SIGINT. At the
// final key wait the same byte is a plain key with status 3, as the FinalKey cases check.
TEST(TypedSession, CtrlCWhileTypingANumberEndsTheProgramByTheSignal) {
    TerminalSession session({});
    answer(session, "Enter City Number:", "2");
    ASSERT_TRUE(session.wait_for("w[1][2]:"));
    // Typed without answer(), since no Enter may follow: the 4 is still an unfinished line when
    // Ctrl-C arrives.
    session.type("4\x03");
    const int status = session.wait_exit();
    // WTERMSIG has a meaning just for a status that WIFSIGNALED accepts, so this has to stop the
    // test if it fails.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// ---- standard input from a file ------------------------------------------------

struct FileCase {
    const char* name;
    // The whole content of standard input. The final key is not part of it; the test types that on
    // the terminal.
    std::string input;
    std::string transcript;  // what the terminal shows after the clearing
};

// GoogleTest finds this by the type of its argument, so it has to stand in the same namespace as
// the type. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class InputFromFile : public testing::TestWithParam<FileCase> {};

// Numbers come from the file but the key from the terminal, so the program still reaches raw input
// after the file is used up, and the typed Enter gives the status.
TEST_P(InputFromFile, PromptsRunTogetherAndTheResultFollows) {
    TerminalSession session({InputFrom::File, GetParam().input, OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 13);
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) + GetParam().transcript);
}

// With no echo between them, prompts follow each other on one line; a line ends just after a
// diagonal `=0`. That is why w[1][2] and w[1][3] share their line with w[2][1] and w[2][2].
const std::string THREE_CITY_PROMPTS =
    "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[1][3]:w[2][1]:w[2][2]:=0\nw[2][3]:w[3][1]:w[3][2]:w[3][3]:=0\n";
// What is reported when the count is missing, unreadable, zero or negative: the cost 10000 and the
// starting city alone. One city gives the same cost, but its tour is written V1,V1.
const std::string NO_CITIES_RESULT = "Kotahtarin masir:10000\nMasir Harakat:{V1}=10000";

// Numbers take C prefixes, and one that cannot be read leaves its weight and the later ones at 0.
// In "3 010 0x1A -010 08" the weights are 8, 26 and -8; 08 stops at its 8, which is no octal
// digit, giving 0 and then 8, and the last weight stays 0. The tour 1, 2, 3, 1 costs 8 + 0 + 8 =
// 16, the other 26 + 0 - 8 = 18. With "3 1 x" just w[1][2] is 1, so the tour that avoids it wins
// at 0.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, InputFromFile,
    testing::Values(
        FileCase{"three_cities", "3 1 5 5 1 1 5", THREE_CITY_PROMPTS + "Kotahtarin masir:3\nMasir Harakat:{V1,V2,V3,V1}=3"},
        FileCase{"three_cities_other_way", "3\n5\n1\n1\n5\n5\n1\n", THREE_CITY_PROMPTS + "Kotahtarin masir:3\nMasir Harakat:{V1,V3,V2,V1}=3"},
        FileCase{"crlf_lines", "2\r\n4\r\n6\r\n",
                 "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[2][1]:w[2][2]:=0\nKotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10"},
        FileCase{"empty_input", "", "\nEnter City Number:" + NO_CITIES_RESULT},
        FileCase{"count_not_a_number", "many", "\nEnter City Number:" + NO_CITIES_RESULT},
        FileCase{"negative_count", "-4 1 2", "\nEnter City Number:" + NO_CITIES_RESULT},
        FileCase{"one_city", "1", "\nEnter City Number:w[1][1]:=0\nKotahtarin masir:10000\nMasir Harakat:{V1,V1}=10000"},
        FileCase{"count_with_fraction_reads_no_weight", "3.5", THREE_CITY_PROMPTS + "Kotahtarin masir:0\nMasir Harakat:{V1,V2,V3,V1}=0"},
        FileCase{"letter_stops_later_weights", "3 1 x 9 9 9 9", THREE_CITY_PROMPTS + "Kotahtarin masir:0\nMasir Harakat:{V1,V3,V2,V1}=0"},
        FileCase{"octal_and_hexadecimal", "3 010 0x1A -010 08", THREE_CITY_PROMPTS + "Kotahtarin masir:16\nMasir Harakat:{V1,V2,V3,V1}=16"},
        FileCase{"sum_beyond_32_bits", "2 2147483647 2147483647",
                 "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[2][1]:w[2][2]:=0\n"
                 "Kotahtarin masir:4294967294\nMasir Harakat:{V1,V2,V1}=4294967294"},
        FileCase{"too_many_then_end_of_input", "26",
                 "\nEnter City Number:Too many cities: at most 25 can be given.\n\nEnter City Number:" + NO_CITIES_RESULT},
        // Counts that wrap to the most negative ones are negative counts too.
        FileCase{"count_2_to_the_31_wraps_negative", "2147483648 1 2", "\nEnter City Number:" + NO_CITIES_RESULT},
        FileCase{"count_0x80000000_wraps_negative", "0x80000000", "\nEnter City Number:" + NO_CITIES_RESULT},
        FileCase{"count_one_above_the_most_negative", "-2147483647", "\nEnter City Number:" + NO_CITIES_RESULT}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---- the largest count --------------------------------------------------------

// Twenty-five cities typed in full, answered as soon as the last weight is in.
struct LargeCase {
    const char* name;
    // Called for from != to alone. The numbers are one lower than those in the prompts: weight(0,
    // 1) answers w[1][2].
    std::function<std::int32_t(std::int32_t, std::int32_t)> weight;  // from, to (0-based)
    std::string result;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class TwentyFiveCities : public testing::TestWithParam<LargeCase> {};

// Builds the input and the expected prompts in one pass, so that the weights stand in the order
// the program asks for them. 25 is the largest count it takes.
TEST_P(TwentyFiveCities, AreSolvedAndReported) {
    constexpr std::int32_t n = 25;
    std::string input = std::to_string(n) + "\n";
    std::string transcript = "\nEnter City Number:";
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            const std::string cell = "w[" + std::to_string(from + 1) + "][" + std::to_string(to + 1) + "]:";
            if (from == to) {
                // The line break belongs to the diagonal cell alone, as there is no echo to end
                // the other lines.
                transcript += cell + "=0\n";
            } else {
                transcript += cell;
                input += std::to_string(GetParam().weight(from, to)) + " ";
            }
        }
    }
    TerminalSession session({InputFrom::File, input, OutputTo::File});
    // Raw input begins once the tour has been found, so this wait has to last through the search
    // as well.
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 13);
    // Read after the program has ended, because the lines after the last prompt reach the file no
    // earlier. The clearing is not expected here: it goes to the terminal.
    EXPECT_EQ(session.output_file(), transcript + GetParam().result);
}

// Gives "V1,V2,...,V25," with the comma at the end, so that a case closes the tour by adding
// "V1}".
std::string natural_tour_line() {
    std::string line;
    for (int city = 1; city <= 25; ++city) {
        line += 'V';
        line += std::to_string(city);
        line += ',';
    }
    return line;
}

// In the two ring cases a single dear step costs more than the whole ring: at least 50 against 25
// steps of 1, and at least 90 against 25 steps of 2. So the ring is the one cheapest tour. The two
// cases of equal weights stand on either side of a limit: 25 * 399 = 9975 lies below 10000, and 25
// * 400 reaches it exactly, where the tour must still be named in full and not reported as if
// there were none.
INSTANTIATE_TEST_SUITE_P(
    Largest, TwentyFiveCities,
    testing::Values(
        // The ring 1, 2, .., 25 is the one tour without a dear step.
        LargeCase{"one_cheap_ring", [](std::int32_t from, std::int32_t to) { return to == (from + 1) % 25 ? 1 : 50 + (from * 7 + to * 3) % 40; },
                  "Kotahtarin masir:25\nMasir Harakat:{" + natural_tour_line() + "V1}=25"},
        // The reverse ring, found among 24! orders.
        LargeCase{"one_cheap_reverse_ring", [](std::int32_t from, std::int32_t to) { return from == (to + 1) % 25 ? 2 : 90 + (from + to) % 7; },
                  "Kotahtarin masir:50\nMasir Harakat:{V1,V25,V24,V23,V22,V21,V20,V19,V18,V17,V16,V15,V14,V13,V12,V11,V10,V9,V8,V7,V6,V5,V4,V3,V2,V1}=50"},
        // Every tour ties: the first one met, the cities in order, wins.
        LargeCase{"every_tour_ties", [](std::int32_t, std::int32_t) { return 399; },
                  "Kotahtarin masir:9975\nMasir Harakat:{" + natural_tour_line() + "V1}=9975"},
        LargeCase{"every_tour_at_the_ceiling", [](std::int32_t, std::int32_t) { return 400; },
                  "Kotahtarin masir:10000\nMasir Harakat:{" + natural_tour_line() + "V1}=10000"}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

// ---- standard output redirected -------------------------------------------------

TEST(OutputToFile, ScreenIsClearedOnTheTerminalAndResultArrivesAfterTheKey) {
    TerminalSession session({InputFrom::File, "3 1 5 5 1 1 5", OutputTo::File});
    ASSERT_TRUE(session.wait_for_raw_mode());
    // Held output goes out before each read; the lines after the last read
    // wait for the end of the run.
    EXPECT_EQ(session.output_file(), "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[1][3]:w[2][1]:w[2][2]:=0\nw[2][3]:w[3][1]:w[3][2]:");
    session.type(" ");
    EXPECT_EQ(exit_code(session.wait_exit()), ' ');
    EXPECT_EQ(session.output_file(), THREE_CITY_PROMPTS + "Kotahtarin masir:3\nMasir Harakat:{V1,V2,V3,V1}=3");
    // The prompts and the result went to the file, so the clearing is all the terminal may show.
    EXPECT_EQ(session.screen_text(), CLEAR);
}

class UnwritableOutput : public testing::TestWithParam<OutputTo> {};

// The numbers are still read and the key still waited for when nothing can be written, and the
// status stays that of the key.
TEST_P(UnwritableOutput, RunStillWaitsForTheKeyAndReportsIt) {
    TerminalSession session({InputFrom::File, "2 4 6", GetParam()});
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("q");
    // Writing to a pipe nobody reads raises SIGPIPE, which by default ends a process; exit_code
    // would then give -1013 instead of the key.
    EXPECT_EQ(exit_code(session.wait_exit()), 'q');
    EXPECT_EQ(session.screen_text(), CLEAR);
}

INSTANTIATE_TEST_SUITE_P(Devices, UnwritableOutput, testing::Values(OutputTo::ClosedPipe, OutputTo::FullDevice),
                         [](const testing::TestParamInfo<OutputTo>& info) {
                             // GoogleTest wants a different name for each value, made of letters,
                             // digits and underscores. A third device needs a branch here, or it
                             // would share the name full_device.
                             return std::string(info.param == OutputTo::ClosedPipe ? "closed_pipe" : "full_device");
                         });

// ---- standard descriptors closed at start --------------------------------------------

struct ClosedCase {
    const char* name;
    InputFrom input;
    std::string input_text;
    OutputTo output;
    ErrorTo error;
    std::string transcript;  // what the terminal shows after the clearing
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

// Opening a file takes the lowest free descriptor, so with one of 0, 1 or 2 closed a terminal
// opened carelessly would become standard input, output or error. Each case would show it: the
// count would be awaited from the keyboard, the prompts would appear on the screen, or the refusal
// of 26 cities would.
class ClosedDescriptor : public testing::TestWithParam<ClosedCase> {};

// The terminal opened at start must not take the closed descriptor's place.
TEST_P(ClosedDescriptor, ActsAsEmptyOrDiscardingAndTheTerminalKeepsItsPlace) {
    const ClosedCase& c = GetParam();
    TerminalSession session({c.input, c.input_text, c.output, c.error});
    // With standard input closed this also shows that the count was taken as absent: a program
    // waiting for it on the terminal would not get as far as raw input.
    ASSERT_TRUE(session.wait_for_raw_mode()) << session.screen_text();
    session.type("q");
    EXPECT_EQ(exit_code(session.wait_exit()), 'q');
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) + GetParam().transcript);
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// Expected on the screen besides the clearing: for a closed input, what an empty file gives; for a
// closed output, nothing; for a closed error, both prompts without the message between them, since
// the refusal is written to standard error.
INSTANTIATE_TEST_SUITE_P(
    StandardDescriptors, ClosedDescriptor,
    testing::Values(
        ClosedCase{"input", InputFrom::Closed, "", OutputTo::Terminal, ErrorTo::Terminal,
                   "\nEnter City Number:" + NO_CITIES_RESULT},
        ClosedCase{"output", InputFrom::File, "2 4 6", OutputTo::Closed, ErrorTo::Terminal, ""},
        ClosedCase{"error", InputFrom::File, "26", OutputTo::Terminal, ErrorTo::Closed,
                   "\nEnter City Number:\nEnter City Number:" + NO_CITIES_RESULT}),
    [](const testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

// ---- non-blocking standard input ---------------------------------------------------------

TEST(NonBlockingInput, FromAPipeIsWaitedFor) {
    // On a non-blocking descriptor a read that finds nothing fails at once instead of waiting.
    // Taken for the end of input, that would give the result for no cities.
    TerminalSession session({InputFrom::NonBlockingPipe, "", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for("Enter City Number:"));
    // Typed by a slow writer, well after the program began to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stops right behind a digit: the 4 could still become 42, so the program has to wait again in
    // the middle of a number.
    session.feed_input("2 4");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.feed_input(" 6");
    // Nothing follows the 6, so the end of the input is what completes it. Until then more digits
    // could come.
    session.end_input();
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 13);
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) +
                                         "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[2][1]:w[2][2]:=0\n"
                                         "Kotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10");
}

// Each answer is typed after its prompt has appeared, so the program tends to look for input
// before there is any. Unlike the pipe, the terminal echoes the replies, and the transcript has
// them.
TEST(NonBlockingInput, FromTheTerminalIsWaitedFor) {
    TerminalSession session({InputFrom::NonBlockingTerminal, "", OutputTo::Terminal});
    answer(session, "Enter City Number:", "2");
    answer(session, "w[1][2]:", "4");
    answer(session, "w[2][1]:", "6");
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 13);
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) +
                                         "\nEnter City Number:2\nw[1][1]:=0\nw[1][2]:4\nw[2][1]:6\nw[2][2]:=0\n"
                                         "Kotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10");
}

// With no terminal there is nowhere to clear and no key to wait for, so the output begins at the
// first prompt and the run ends by itself. The lines held back after the last read must still come
// out.
TEST(NoTerminal, EndsAtOnceWithStatus255AndACompleteTranscript) {
    const DetachedRun run = run_without_terminal("2 4 6");
    EXPECT_EQ(exit_code(run.status), 255);
    EXPECT_EQ(run.output, "\nEnter City Number:w[1][1]:=0\nw[1][2]:w[2][1]:w[2][2]:=0\nKotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10");
}

// ---- the final key ------------------------------------------------------------------

struct KeyCase {
    const char* name;
    // A hexadecimal escape takes in every hexadecimal digit after it, so the cases for Alt with a
    // letter or digit write "\x1b" "a" as two literals; "\x1ba" would be one escape. A zero byte
    // cannot be given by a plain literal, which ends there.
    std::string bytes;  // what the terminal sends for the key
    // The character's code where it is at most 255, with both Backspace bytes giving 8. Keys
    // without such a code, malformed bytes and the terminal's reports give 0.
    int status;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class FinalKey : public testing::TestWithParam<KeyCase> {};

// Types `bytes` at the key wait of a run with no cities and checks what any
// key must give: its status, the terminal's settings as they were, and no
// echo. `unread` learns what was left in the terminal's input.
void type_at_key_wait(std::string_view bytes, int status, std::string& unread) {
    // A count of 0 needs no weights and leads straight to the key wait, with a fixed, short
    // transcript.
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type(bytes);
    EXPECT_EQ(exit_code(session.wait_exit()), status);
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
    // Taken once the program has ended, so that it holds just what the program left. It is handed
    // back by reference because a function with ASSERT in it cannot return a value.
    unread = session.take_unread_input();
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) + "\nEnter City Number:" + NO_CITIES_RESULT) << "a key was echoed";
}

TEST_P(FinalKey, GivesItsCodeConsumesItWholeAndRestoresTheTerminal) {
    std::string unread;
    type_at_key_wait(GetParam().bytes, GetParam().status, unread);
    // Shows at most 16 bytes, as some cases send 300000; PrintToString writes the unprintable ones
    // as escapes.
    EXPECT_TRUE(unread.empty()) << unread.size() << " bytes of the key were left for the shell, from: "
                                << testing::PrintToString(unread.substr(0, 16));
}

// Letters beyond ASCII are read as UTF-8: c3 a9 is 3 * 64 + 41 = 233, or 0xe9, which fits a
// status, while the euro sign, 0x20ac, does not and gives 0. The bytes e0 83 a9 work out to 0xe9
// too, but in three bytes where two suffice; they are malformed and give 0. The control keys,
// Ctrl-C and Ctrl-Z among them, have to arrive as bytes and raise no signal. Malformed and
// truncated bytes are still used up, with nothing left unread.
INSTANTIATE_TEST_SUITE_P(
    Keys, FinalKey,
    testing::Values(
        KeyCase{"enter", "\r", 13}, KeyCase{"esc_alone", "\x1b", 27}, KeyCase{"space", " ", 32},
        KeyCase{"backspace_as_del", "\x7f", 8}, KeyCase{"backspace_as_ctrl_h", "\x08", 8}, KeyCase{"tab", "\t", 9},
        KeyCase{"digit", "7", '7'}, KeyCase{"letter", "a", 'a'}, KeyCase{"shifted_letter", "Z", 'Z'},
        KeyCase{"punctuation", "?", '?'},
        KeyCase{"ctrl_a", "\x01", 1}, KeyCase{"ctrl_c", "\x03", 3}, KeyCase{"ctrl_d", "\x04", 4},
        KeyCase{"ctrl_q", "\x11", 17}, KeyCase{"ctrl_s", "\x13", 19}, KeyCase{"ctrl_v", "\x16", 22},
        KeyCase{"ctrl_z", "\x1a", 26},
        KeyCase{"f1_ss3", "\x1bOP", 0}, KeyCase{"f1_vt", "\x1b[11~", 0}, KeyCase{"f1_linux_console", "\x1b[[A", 0},
        KeyCase{"f5_linux_console", "\x1b[[E", 0}, KeyCase{"f12", "\x1b[24~", 0}, KeyCase{"shift_f1", "\x1b[1;2P", 0},
        KeyCase{"ctrl_f5", "\x1b[15;5~", 0}, KeyCase{"f1_old_xterm_modifier", "\x1bO5P", 0},
        KeyCase{"up", "\x1b[A", 0}, KeyCase{"ctrl_up", "\x1b[1;5A", 0}, KeyCase{"up_application_mode", "\x1bOA", 0},
        KeyCase{"home", "\x1b[H", 0}, KeyCase{"end_vt", "\x1b[4~", 0}, KeyCase{"page_down", "\x1b[6~", 0},
        KeyCase{"insert", "\x1b[2~", 0}, KeyCase{"delete", "\x1b[3~", 0}, KeyCase{"shift_tab", "\x1b[Z", 0},
        KeyCase{"alt_letter", "\x1b" "a", 0}, KeyCase{"alt_digit", "\x1b" "5", 0}, KeyCase{"alt_esc", "\x1b\x1b", 0},
        KeyCase{"alt_up_as_esc_esc", "\x1b\x1b[A", 0}, KeyCase{"alt_latin_letter", "\x1b\xc3\xa9", 0},
        KeyCase{"latin1_letter", "\xc3\xa9", 0xe9}, KeyCase{"euro_sign", "\xe2\x82\xac", 0},
        KeyCase{"emoji", "\xf0\x9f\x98\x80", 0},
        KeyCase{"esc_run_then_up", "\x1b\x1b\x1b\x1b[A", 0},
        // Far deeper than any stack would hold one call per byte.
        KeyCase{"long_esc_run", std::string(300000, '\x1b'), 0},
        KeyCase{"long_esc_run_then_up", std::string(300000, '\x1b') + "[A", 0},
        KeyCase{"invalid_lead_c0_with_continuation", "\xc0\x80", 0},
        KeyCase{"overlong_latin1_letter", "\xe0\x83\xa9", 0},
        KeyCase{"lone_continuation", "\x80", 0},
        KeyCase{"lead_of_a_five_byte_form", "\xf8\x88\x80\x80\x80", 0},
        KeyCase{"truncated_euro_sign", "\xe2\x82", 0},
        // Reports a terminal sends, read whole, so that none of them is typed into the shell.
        KeyCase{"x10_mouse_report", "\x1b[M!!!", 0}, KeyCase{"x10_mouse_report_far_out", "\x1b[M\x1b\xff\xc3", 0},
        KeyCase{"sgr_mouse_press", "\x1b[<0;12;5M", 0}, KeyCase{"sgr_mouse_release", "\x1b[<0;12;5m", 0},
        KeyCase{"bracketed_paste", "\x1b[200~pasted\rtext\x1b[201~", 0},
        KeyCase{"bracketed_paste_of_keys", "\x1b[200~\x1b[A\x1b\x1b[20~\x1b[201~", 0},
        KeyCase{"dcs_reply", "\x1bP1$r0m\x1b\\", 0}, KeyCase{"osc_reply_ended_by_bel", "\x1b]11;rgb:0000/0000/0000\x07", 0},
        KeyCase{"osc_reply_ended_by_st", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", 0}, KeyCase{"apc_reply", "\x1b_Gi=31;OK\x1b\\", 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// What cannot continue the key begun belongs to the keys after it: they are
// left as input, whole and in order, where the system allows a program to put
// input back, and are otherwise all dropped.
bool input_can_be_put_back() {
    // Linux tells here whether TIOCSTI, the call that puts a byte back into a terminal's input, is
    // open to ordinary programs.
    std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
    char allowed = '1';
    // A missing or unreadable file counts as permission, for a system without the setting has no
    // such switch to turn it off. Just a 0 read from it gives false.
    return !(setting >> allowed) || allowed != '0';
}

struct KeyThenMoreCase {
    const char* name;
    std::string key;   // the final key's bytes
    std::string next;  // what follows at once
    // The status of `key` alone; `next` must not change it.
    int status;
};

void PrintTo(const KeyThenMoreCase& c, std::ostream* os) { *os << c.name; }

class KeyFollowedAtOnce : public testing::TestWithParam<KeyThenMoreCase> {};

TEST_P(KeyFollowedAtOnce, LeavesTheNextKeyUnread) {
    std::string unread;
    // Both parts are typed in one go, so `next` can already be there while the program decides
    // where the key ends.
    type_at_key_wait(GetParam().key + GetParam().next, GetParam().status, unread);
    EXPECT_EQ(unread, input_can_be_put_back() ? GetParam().next : "");
}

// The cut falls at the first byte that cannot belong to the key. After c3 a continuation byte
// would have to come, so "a" starts the next key; within "\x1b[1;5" neither Enter nor Esc can
// follow, so either is left. A broken key gives 0, a whole one its own code. Sequences such as a
// reply or a paste must be left complete, introducer included.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFollowedAtOnce,
    testing::Values(KeyThenMoreCase{"latin1_lead_then_letter", "\xc3", "a", 0},
                    KeyThenMoreCase{"truncated_euro_sign_then_letter", "\xe2\x82", "x", 0},
                    KeyThenMoreCase{"invalid_lead_then_lead", "\xc0", "\xc3", 0},
                    KeyThenMoreCase{"unfinished_csi_then_enter", "\x1b[1;5", "\r", 0},
                    KeyThenMoreCase{"bad_lead_then_up", "\xc3", "\x1b[A", 0},
                    KeyThenMoreCase{"unfinished_csi_then_up", "\x1b[1;5", "\x1b[A", 0},
                    KeyThenMoreCase{"unfinished_ss3_then_f1", "\x1bO", "\x1bOP", 0},
                    KeyThenMoreCase{"up_then_up", "\x1b[A", "\x1b[A", 0},
                    KeyThenMoreCase{"letter_then_keys", "q", "w\x1b[1;5Ce\xc3\xa9", 'q'},
                    KeyThenMoreCase{"x10_mouse_report_then_letter", "\x1b[M!!!", "x", 0},
                    KeyThenMoreCase{"latin1_letter_then_dcs_reply", "\xc3\xa9", "\x1bP1$r0m\x1b\\", 0xe9},
                    KeyThenMoreCase{"letter_then_osc_reply", "a", "\x1b]11;rgb:0000/0000/0000\x07", 'a'},
                    KeyThenMoreCase{"enter_then_paste", "\r", "\x1b[200~ls\r\x1b[201~", 13}),
    [](const testing::TestParamInfo<KeyThenMoreCase>& info) { return std::string(info.param.name); });

// ---- signals from outside during the key wait -----------------------------------------

class SignalDuringKeyWait : public testing::TestWithParam<int> {};

// The terminal is in raw input when the signal arrives, so a program that simply died would leave
// the shell without echo.
TEST_P(SignalDuringKeyWait, PutsTheTerminalBackThenEndsByThatSignal) {
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    ::kill(session.pid(), GetParam());
    const int status = session.wait_exit();
    // The parent has to see an end by the signal itself. A program that put the terminal back and
    // then called exit, even with 128 + 15 = 143 for SIGTERM, would not pass.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// sigabbrev_np, a GNU function, gives the name without SIG, such as TERM, and null for a number
// without one. Real-time signals get RT and their number instead, which keeps the test names
// distinct.
std::string signal_name(const testing::TestParamInfo<int>& info) {
    const char* name = sigabbrev_np(info.param);
    return name != nullptr ? std::string(name) : "RT" + std::to_string(info.param);
}

// Every signal whose default action ends the process, those a user sends
// most and the real-time ones among them.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringKeyWait,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
                                         SIGXCPU, SIGRTMIN, SIGRTMAX),
                         signal_name);

struct IgnoredCase {
    const char* name;
    int signal_number;
    // Zero where nobody ignored a signal beforehand.
    int ignored_at_start;  // by whoever started the program
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredSignalDuringKeyWait : public testing::TestWithParam<IgnoredCase> {};

// A signal ignored by the parent stays ignored across exec, which is how nohup works. A program
// that sets handlers for the key wait regardless would undo that and end here.
TEST_P(IgnoredSignalDuringKeyWait, StaysIgnored) {
    SessionSetup setup{InputFrom::File, "0", OutputTo::Terminal};
    setup.ignored_signal = GetParam().ignored_at_start;
    TerminalSession session(setup);
    ASSERT_TRUE(session.wait_for_raw_mode());
    ::kill(session.pid(), GetParam().signal_number);
    // Typed after the signal was sent: the status of this key shows that the program outlived it
    // and was still reading.
    session.type("k");
    EXPECT_EQ(exit_code(session.wait_exit()), 'k');
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalDuringKeyWait,
                         testing::Values(IgnoredCase{"usr1_ignored_at_start", SIGUSR1, SIGUSR1},
                                         IgnoredCase{"hup_under_nohup", SIGHUP, SIGHUP},
                                         // The program ignores it itself: a closed pipe is noticed as such.
                                         IgnoredCase{"pipe", SIGPIPE, 0}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

// ---- job control during the key wait ---------------------------------------------------

struct StopCase {
    const char* name;
    int stop_signal;
    // Whether the shell puts its own settings in place while the job is
    // stopped and leaves them there when it continues the job.
    bool shell_sets_its_own;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringKeyWait : public testing::TestWithParam<StopCase> {};

// Follows a job through Ctrl-Z and fg: stop, whatever the shell does to the terminal, continue,
// then the key. What must be in place at the end depends on whether the shell changed the settings
// in between.
TEST_P(StopDuringKeyWait, GivesTheTerminalBackWhileStoppedAndReadsRawAgainAfter) {
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    ::kill(session.pid(), GetParam().stop_signal);
    ASSERT_TRUE(session.wait_for_stop());
    // SIGSTOP cannot be caught: the terminal stays as it was until the job
    // continues.
    if (GetParam().stop_signal == SIGTSTP) {
        EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()))
            << "the terminal was left raw while the program was stopped";
    }
    // The settings expected at the end. Where the shell leaves the terminal alone after SIGSTOP,
    // it is still raw when the job continues, so the program must not mistake its own raw settings
    // for the ones to put back.
    termios after_stop = session.settings_at_start();
    if (GetParam().shell_sets_its_own) {
        // Two changes that leave the input cooked but tell these settings from those at the start.
        // If the program put back what it saved before the stop, the last comparison would show
        // it.
        after_stop.c_cc[VERASE] = 0x08;
        after_stop.c_lflag ^= ECHOCTL;
        session.set_settings(after_stop);
    }
    session.continue_job();
    // The stop or the shell may have left the terminal cooked, so the program has to switch to raw
    // input again before it reads on.
    ASSERT_TRUE(session.wait_for_raw_mode()) << "the program went on in cooked input";
    session.type("x");
    EXPECT_EQ(exit_code(session.wait_exit()), 'x');
    EXPECT_TRUE(same_settings(session.current_settings(), after_stop)) << "not the settings the job was continued with";
    EXPECT_EQ(session.take_unread_input(), "");
    EXPECT_EQ(session.screen_text(), std::string(CLEAR) + "\nEnter City Number:" + NO_CITIES_RESULT) << "the key was echoed";
}

// Both stop signals with both kinds of shell: SIGTSTP can be caught, so the program can tidy up
// first, while after SIGSTOP it can act no earlier than when it is continued.
INSTANTIATE_TEST_SUITE_P(
    JobControl, StopDuringKeyWait,
    testing::Values(StopCase{"tstp_shell_leaves_terminal", SIGTSTP, false},
                    StopCase{"tstp_shell_sets_its_own", SIGTSTP, true},
                    StopCase{"stop_shell_leaves_terminal", SIGSTOP, false},
                    StopCase{"stop_shell_sets_its_own", SIGSTOP, true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// `kill %1` and its kind on a job stopped at the key wait: the shell holds
// the terminal, and the job, continued in the background to take the
// signal, ends by it at once, leaving the terminal as the shell has it.
struct KillCase {
    const char* name;
    // Such a job has not yet had the terminal, so it has no settings of its own to put back when
    // it ends.
    bool started_in_background;  // and stopped at its switch to raw input, never brought forward
    int signal_number;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillStoppedJob : public testing::TestWithParam<KillCase> {};

// Changing the terminal's settings from the background raises SIGTTOU, which stops a job by
// default. A program that tried to restore them here could stop again instead of ending, or
// overwrite what the shell has set.
TEST_P(KillStoppedJob, EndsByTheSignalWithoutTouchingTheTerminal) {
    SessionSetup setup{InputFrom::File, "0", OutputTo::Terminal};
    setup.started_in_background = GetParam().started_in_background;
    setup.shell_edits_lines = GetParam().started_in_background;
    TerminalSession session(setup);
    // A job in the foreground is stopped by hand. One started in the background is left to stop by
    // itself when it tries to switch to raw input.
    if (!GetParam().started_in_background) {
        ASSERT_TRUE(session.wait_for_raw_mode());
        ::kill(session.pid(), SIGTSTP);
    }
    ASSERT_TRUE(session.wait_for_stop());
    session.take_terminal_back();
    // Taken after the shell has the terminal back and before the job is continued, so a later
    // difference is the job's doing.
    const termios shells = session.current_settings();
    session.kill_job(GetParam().signal_number);
    const int status = session.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal_number);
    EXPECT_TRUE(same_settings(session.current_settings(), shells));
}

INSTANTIATE_TEST_SUITE_P(JobControl, KillStoppedJob,
                         testing::Values(KillCase{"term", false, SIGTERM}, KillCase{"hup", false, SIGHUP},
                                         KillCase{"int", false, SIGINT}, KillCase{"usr1", false, SIGUSR1},
                                         KillCase{"term_started_in_background", true, SIGTERM},
                                         KillCase{"hup_started_in_background", true, SIGHUP}),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// Started with `&` while the shell's line editor held the terminal, the
// job waits for the terminal; what it puts back at the end are the settings
// it found once in the foreground, not the line editor's.
TEST(StartedInBackground, TakesTheSettingsOnceInTheForeground) {
    // Plays the shell through two rounds of fg: the first ends in another stop, the second in the
    // key. The settings differ each time, so that older ones put back by mistake are noticed.
    SessionSetup setup{InputFrom::File, "0", OutputTo::Terminal};
    setup.started_in_background = true;
    setup.shell_edits_lines = true;
    TerminalSession session(setup);
    ASSERT_TRUE(session.wait_for_stop());
    // A line editor turns echo and line input off. Both must still be off while the job is stopped
    // in the background.
    EXPECT_EQ(session.current_settings().c_lflag & (ECHO | ICANON), 0u) << "the job changed the shell's settings";
    for (int round = 0; round < 2; ++round) {
        // The shell puts cooked settings back before each `fg`.
        termios cooked = session.settings_at_start();
        // The second fg comes with another erase character than the first, so settings saved in
        // round 0 no longer match at the end.
        if (round == 1) cooked.c_cc[VERASE] = 0x08;
        session.set_settings(cooked);
        session.bring_to_foreground();
        ASSERT_TRUE(session.wait_for_raw_mode()) << "round " << round;
        if (round == 0) {
            ::kill(session.pid(), SIGTSTP);
            ASSERT_TRUE(session.wait_for_stop());
            EXPECT_TRUE(same_settings(session.current_settings(), cooked)) << "the terminal was left raw while stopped";
            // The shell takes the terminal and goes back to editing lines, so the next round
            // starts from settings the job must not save.
            session.take_terminal_back();
            termios editing = cooked;
            editing.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
            session.set_settings(editing);
        } else {
            session.type("x");
            EXPECT_EQ(exit_code(session.wait_exit()), 'x');
            EXPECT_TRUE(same_settings(session.current_settings(), cooked)) << "not the settings of the last fg";
        }
    }
    EXPECT_EQ(session.take_unread_input(), "");
}

// Continued in the background (`bg`), the job waits for the terminal
// without stopping again, and reads the key once brought forward.
TEST(ContinuedInBackground, WaitsWithoutStoppingAgain) {
    // The stop puts the cooked settings back. Continued without the terminal, the job may not
    // switch to raw input until it is brought forward.
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    ::kill(session.pid(), SIGTSTP);
    ASSERT_TRUE(session.wait_for_stop());
    session.take_terminal_back();
    session.continue_job();
    // Waits for the continue to take effect first; otherwise the stop from before could be taken
    // for a new one below.
    ASSERT_TRUE(session.wait_for_continue());
    // S is the state letter of a sleeping process, T that of a stopped one.
    EXPECT_EQ(session.wait_until_still(), 'S') << "the job stopped again instead of waiting";
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
    session.bring_to_foreground();
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("x");
    EXPECT_EQ(exit_code(session.wait_exit()), 'x');
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// A lone Esc is decided a tenth of a second after it arrived, however
// often the program is continued meanwhile: here every 20 ms for 3 s.
TEST(ContinueStorm, DoesNotPutOffTheLoneEsc) {
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type("\x1b");
    // At most 150 rounds of 20 ms make the 3 seconds, and the loop ends early once the job has. A
    // wait begun anew at each signal would never last its tenth of a second, since the next signal
    // comes after a fifth of that.
    for (int signal = 0; signal < 150 && !session.job_has_ended(); ++signal) {
        ::kill(session.pid(), SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(session.job_has_ended()) << "the Esc was still undecided when the signals stopped";
    // 27 is the code of Esc itself: the interruptions must not turn it into the start of a longer
    // key, which would give 0.
    EXPECT_EQ(exit_code(session.wait_exit()), 27);
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
}

// Three stops in a row show that the handling of a stop is set up again after each continue, and
// that the settings put back are still the cooked ones, not raw ones saved on the way.
TEST(StopDuringKeyWait, CanHappenAgainAndAgain) {
    TerminalSession session({InputFrom::File, "0", OutputTo::Terminal});
    ASSERT_TRUE(session.wait_for_raw_mode());
    for (int round = 0; round < 3; ++round) {
        ::kill(session.pid(), SIGTSTP);
        ASSERT_TRUE(session.wait_for_stop()) << "round " << round;
        EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start())) << "round " << round;
        session.continue_job();
        ASSERT_TRUE(session.wait_for_raw_mode()) << "round " << round;
    }
    // The Up key, three bytes long: after all the stops it must still be read whole, giving 0 and
    // leaving nothing behind.
    session.type("\x1b[A");
    EXPECT_EQ(exit_code(session.wait_exit()), 0);
    EXPECT_TRUE(same_settings(session.current_settings(), session.settings_at_start()));
    EXPECT_EQ(session.take_unread_input(), "");
}

}  // namespace
