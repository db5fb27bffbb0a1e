// The cross-built tour.exe: what it is made of, and the program run under
// Wine on a terminal as a person uses it. Where Wine's console on a Unix
// terminal cannot deliver what Windows would, the test says so and skips;
// tour_console_tests reaches those cases through the console's own input.

#include "wine_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// ---- the file -------------------------------------------------------------------

// What i686-w64-mingw32-objdump shows of the file with the given option.
std::string objdump(const std::string& option) {
    // The option reaches the shell unquoted; only the program's path is quoted.
    const std::string command = "i686-w64-mingw32-objdump " + option + " " + quoted_program();
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened gives an empty text, so a test that looks for an absence must
    // first find something it knows is there.
    if (pipe == nullptr) return text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
    ::pclose(pipe);
    return text;
}

std::string pe_headers() { return objdump("-p"); }

TEST(ProgramFile, IsA32BitConsoleProgramThatMayUseAddressesAbove2GB) {
    const std::string headers = pe_headers();
    EXPECT_NE(headers.find("file format pei-i386"), std::string::npos) << headers;
    EXPECT_NE(headers.find("(PE32)"), std::string::npos) << "not PE32";
    EXPECT_NE(headers.find("(Windows CUI)"), std::string::npos) << "not a console program";
    EXPECT_NE(headers.find("large address aware"), std::string::npos);
}

// Every DLL it needs comes with every Windows: the C++ runtime, libgcc and
// the threads library are inside the file.
TEST(ProgramFile, ImportsOnlyDllsOfEveryWindows) {
    std::istringstream lines(pe_headers());
    std::set<std::string> imported;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("DLL Name: ");
        // "DLL Name: " is ten characters long: in a line of a tab and "DLL Name: KERNEL32.dll" it
        // is found at 1, and substr(11) leaves "KERNEL32.dll".
        if (at != std::string::npos) imported.insert(line.substr(at + 10));
    }
    // An empty set would pass the loop below without checking anything.
    ASSERT_FALSE(imported.empty()) << "no import table found";
    for (const std::string& dll : imported) {
        // The names are compared with their case as objdump prints it; rfind from position 0 is a
        // test for the prefix alone.
        const bool system_dll = dll == "KERNEL32.dll" || dll == "msvcrt.dll" || dll == "ucrtbase.dll" ||
                                dll.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(system_dll) << dll << " is not on every Windows";
    }
}

// What a user is handed is stripped: no debugging sections, no symbols.
TEST(ProgramFile, CarriesNoDebuggingSections) {
    const std::string sections = objdump("-h");
    // Finding .text first shows that objdump really listed the sections; otherwise an empty text
    // would pass the next check.
    ASSERT_NE(sections.find(".text"), std::string::npos) << "no section table found:\n" << sections;
    EXPECT_EQ(sections.find(".debug"), std::string::npos) << sections;
    EXPECT_NE(pe_headers().find("symbols stripped"), std::string::npos) << "symbols left in the file";
}

// ---- typed sessions -----------------------------------------------------------------

const std::string RUN_PROGRAM = "wine \"$TOUR\"";

// Waits for the prompt before typing, so that no reply runs ahead of the program. The prompt may
// match anywhere on the screen, even where it was answered earlier. A failed ASSERT leaves only
// this helper: the calling test goes on.
void answer(WineTerminal& terminal, std::string_view prompt, std::string_view reply) {
    ASSERT_TRUE(terminal.wait_for(prompt)) << "no prompt " << prompt << " on:\n" << terminal.screen();
    terminal.type(reply);
    terminal.press("Enter");
}

// On a screen of nothing but line feeds the search gives npos, and erase then removes the whole
// text.
std::string without_leading_blank_rows(std::string screen) { return screen.erase(0, screen.find_first_not_of('\n')); }

TEST(TypedSession, ShowsEveryPromptAndTheResultThenEndsWithTheKey) {
    WineTerminal terminal(RUN_PROGRAM);
    answer(terminal, "Enter City Number:", "3");
    // The pairs stand in the order the program asks, row by row; the diagonal entries are missing
    // because the program fills those in as =0 itself. The route V1, V2, V3, V1 costs 1 + 1 + 1 =
    // 3, the other way round 5 + 5 + 5 = 15.
    const std::pair<const char*, const char*> replies[] = {
        {"w[1][2]:", "1"}, {"w[1][3]:", "5"}, {"w[2][1]:", "5"}, {"w[2][3]:", "1"}, {"w[3][1]:", "1"}, {"w[3][2]:", "5"}};
    for (const auto& [prompt, reply] : replies) answer(terminal, prompt, reply);
    ASSERT_TRUE(terminal.wait_for("Masir Harakat:{V1,V2,V3,V1}=3"));
    const std::string screen = terminal.screen();
    // The screen is compared before the final key is pressed, while the program is still waiting.
    EXPECT_EQ(screen,
              "\nEnter City Number:3\n"
              "w[1][1]:=0\nw[1][2]:1\nw[1][3]:5\n"
              "w[2][1]:5\nw[2][2]:=0\nw[2][3]:1\n"
              "w[3][1]:1\nw[3][2]:5\nw[3][3]:=0\n"
              "Kotahtarin masir:3\nMasir Harakat:{V1,V2,V3,V1}=3\n");
    // Both numbers count from 0. The last line is 14 characters of "Masir Harakat:", 13 of the
    // route and 2 of "=3", which puts the cursor in column 29; the blank first row, the prompt,
    // nine entries and the cost line come before it, which makes it row 12.
    EXPECT_EQ(terminal.cursor(), std::make_pair(29, 12)) << "the cursor waits behind the cost";
    terminal.press("x");
    // The exit status is the character code of the key that ended the program.
    EXPECT_EQ(terminal.wait_exit(), 'x');
    // Wine's console may scroll the terminal by a row as it closes.
    EXPECT_EQ(without_leading_blank_rows(terminal.screen()), without_leading_blank_rows(screen)) << "the key was echoed";
}

TEST(TypedSession, RefusesACountOf26AndAsksAgain) {
    WineTerminal terminal(RUN_PROGRAM);
    answer(terminal, "Enter City Number:", "26");
    ASSERT_TRUE(terminal.wait_for("Too many cities: at most 25 can be given.\n\nEnter City Number:"));
    // "Enter City Number:" alone would also match the first prompt, already answered with 26. The
    // longer text can match only once the second prompt is there.
    answer(terminal, "Enter City Number:26\nToo many cities: at most 25 can be given.\n\nEnter City Number:", "2");
    answer(terminal, "w[1][2]:", "4");
    answer(terminal, "w[2][1]:", "6");
    // With two cities the route goes out and back: 4 + 6 = 10.
    ASSERT_TRUE(terminal.wait_for("Masir Harakat:{V1,V2,V1}=10"));
    EXPECT_EQ(terminal.screen(),
              "\nEnter City Number:26\n"
              "Too many cities: at most 25 can be given.\n"
              "\nEnter City Number:2\n"
              "w[1][1]:=0\nw[1][2]:4\nw[2][1]:6\nw[2][2]:=0\n"
              "Kotahtarin masir:10\nMasir Harakat:{V1,V2,V1}=10\n");
    terminal.press("Enter");
    // Enter arrives as a carriage return, code 13, not as a line feed.
    EXPECT_EQ(terminal.wait_exit(), 13);
}

// ---- the final key ------------------------------------------------------------------

struct KeyCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    std::string name;
    std::string key;  // as tmux names it
    // The exit status expected after the key: its character code, or 0 for a key that gives no
    // plain character.
    int status;
    const char* wine_deviation = nullptr;  // why Wine cannot show it, if it cannot
};

// GoogleTest finds this by its name and shows the case's name in its messages in place of the raw
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class FinalKey : public testing::TestWithParam<KeyCase> {};

// Runs one whole session for each key, because the key ends the program.
TEST_P(FinalKey, GivesItsCode) {
    // Skipping comes before the terminal is made, so a case Wine cannot show starts no session.
    if (GetParam().wine_deviation != nullptr) GTEST_SKIP() << GetParam().wine_deviation;
    WineTerminal terminal(RUN_PROGRAM);
    // A count of 0 leads to the result without any w prompt, so the key under test is the next
    // thing the program reads.
    answer(terminal, "Enter City Number:", "0");
    ASSERT_TRUE(terminal.wait_for("Masir Harakat:{V1}=10000"));
    terminal.press(GetParam().key);
    EXPECT_EQ(terminal.wait_exit(), GetParam().status);
}

// These two texts do double duty: being set in a KeyCase makes the test skip, and they are printed
// as the reason.
constexpr const char* ESC_UNDER_WINE =
    "Wine's console on a terminal delivers Esc with no character (code 0); tour_console_tests types it as Windows does";
constexpr const char* SIGNAL_UNDER_WINE =
    "Wine turns this key on a terminal into a signal even in mode 0; tour_console_tests types it as Windows does";

// Control with a letter gives the letter's place in the alphabet, as in C-q for 17. Arrows, Home,
// Insert, function keys, Shift+Tab and Alt+a are expected to give 0.
std::vector<KeyCase> key_cases() {
    std::vector<KeyCase> cases{
        {"enter", "Enter", 13},
        {"esc", "Escape", 27, ESC_UNDER_WINE},
        {"space", "Space", 32},
        {"tab", "Tab", 9},
        {"backspace", "BSpace", 8},
        {"letter", "a", 'a'},
        {"shifted_letter", "Q", 'Q'},
        {"digit", "7", '7'},
        {"ctrl_a", "C-a", 1},
        {"ctrl_c", "C-c", 3, SIGNAL_UNDER_WINE},
        {"ctrl_q", "C-q", 17},
        {"ctrl_s", "C-s", 19},
        {"ctrl_z", "C-z", 26, SIGNAL_UNDER_WINE},
        {"up", "Up", 0},
        {"down", "Down", 0},
        {"left", "Left", 0},
        {"right", "Right", 0},
        {"home", "Home", 0},
        {"page_up", "PPage", 0},
        {"insert", "IC", 0},
        {"shift_tab", "BTab", 0},
        {"alt_letter", "M-a", 0},
    };
    // Adds f1 to f12, pressed as F1 to F12; the small letter is for the test's name, the capital
    // for tmux.
    for (int f = 1; f <= 12; ++f) {
        std::string name = "f";
        name += std::to_string(f);
        std::string key = "F";
        key += std::to_string(f);
        cases.push_back({name, key, 0});
    }
    return cases;
}

// The generator names each test after its case, so one key can be picked with a filter such as
// Keys/FinalKey.GivesItsCode/ctrl_q.
INSTANTIATE_TEST_SUITE_P(Keys, FinalKey, testing::ValuesIn(key_cases()),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// ---- redirection ------------------------------------------------------------------------

TEST(OutputToFile, GetsCarriageReturnsAndTheResultOnlyAfterTheKey) {
    // Declared before the terminal and so destroyed after it: the program has ended by the time
    // its output file is removed.
    ScratchFile output;
    WineTerminal terminal(RUN_PROGRAM + " >" + shell_quoted(output.path()));
    // The prompts go to the file and not to the screen, so terminal.wait_for cannot see them. The
    // file is read again every 50 ms, at most 600 times, which is about 30 seconds of pauses.
    const auto wait_for_output = [&](std::string_view text) {
        for (int tries = 0; tries < 600 && output.contents().find(text) == std::string::npos; ++tries) {
            ::usleep(50000);
        }
        // One more read decides the answer, so text that came during the last pause still counts.
        return output.contents().find(text) != std::string::npos;
    };
    ASSERT_TRUE(wait_for_output("Enter City Number:"));
    terminal.type("2");
    terminal.press("Enter");
    ASSERT_TRUE(wait_for_output("w[1][2]:"));
    terminal.type("4");
    terminal.press("Enter");
    ASSERT_TRUE(wait_for_output("w[2][1]:"));
    terminal.type("6");
    terminal.press("Enter");
    // Typed numbers are echoed on the console; the screen holds nothing else.
    ASSERT_TRUE(terminal.wait_for("2\n4\n6"));
    ::usleep(500000);
    // Half a second after the last number the file still ends at the last prompt: the rest of the
    // transcript is held until the key.
    EXPECT_EQ(output.contents(), "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:");
    terminal.press("q");
    EXPECT_EQ(terminal.wait_exit(), 'q');
    // The replies and their line ends went to the console, which is why w[1][2]: and w[2][1]:
    // stand together here. No line end follows the cost.
    EXPECT_EQ(output.contents(),
              "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:w[2][2]:=0\r\nKotahtarin masir:10\r\nMasir Harakat:{V1,V2,V1}=10");
}

TEST(InputFromFile, CrlfLinesGiveThePromptsRunTogetherAndTheResult) {
    // The first number is the count, the other six are the entries off the diagonal, row by row.
    ScratchFile input("3\r\n1\r\n5\r\n5\r\n1\r\n1\r\n5\r\n");
    WineTerminal terminal(RUN_PROGRAM + " <" + shell_quoted(input.path()));
    ASSERT_TRUE(terminal.wait_for("Masir Harakat:{V1,V2,V3,V1}=3"));
    EXPECT_EQ(terminal.screen(),
              "\nEnter City Number:w[1][1]:=0\n"
              "w[1][2]:w[1][3]:w[2][1]:w[2][2]:=0\n"
              "w[2][3]:w[3][1]:w[3][2]:w[3][3]:=0\n"
              "Kotahtarin masir:3\nMasir Harakat:{V1,V2,V3,V1}=3\n");
    // Ends the session now; otherwise the destructor would wait for an exit that does not come and
    // report a failure.
    terminal.end();
    GTEST_SKIP() << "Under Wine a program whose standard input is redirected gets no keys from the terminal, so "
                    "the key wait cannot end here; tour_console_tests ends it through the console's input";
}

// Without a console (no terminal under Wine) there is no key to wait for:
// the run ends at once with -1, which a Unix parent sees as 255.
TEST(NoConsole, EndsAtOnceWithStatus255AfterTheWholeTranscript) {
    // Spaces separate the numbers as well as line ends do: two cities, then the costs 4 and 6.
    ScratchFile input("2 4 6");
    ScratchFile output;
    ::setenv("WINEDEBUG", "-all", 0);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
    ::unsetenv("DISPLAY");
    // setsid starts Wine in a new session, which has no controlling terminal even when the tests
    // were started from one. With -w it waits and passes the program's status on.
    const std::string command = "setsid -w wine " + quoted_program() + " <" + shell_quoted(input.path()) + " >" +
                                shell_quoted(output.path()) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(output.contents(),
              "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:w[2][2]:=0\r\nKotahtarin masir:10\r\nMasir Harakat:{V1,V2,V1}=10");
}

}  // namespace
