// The commands a running program takes over the single-instance channel, on
// the simulated desktop, and how the command line reads its arguments and
// puts the answers to the user.
#include "ScopedLanguage.h"
#include "TempDir.h"
#include "backends/sim/SimEnvironment.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/commands/CommandLine.h"
#include "loftwing/commands/InstanceCommands.h"
#include "loftwing/pins/WindowDetector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace loftwing;

namespace {

struct CommandWorld : ::testing::Test {
    test::TempDir home;
    SimEnvironment env{home.path()};
    SimDesktop& desktop = env.desktop;
    RecordingOverlayFactory overlays;
    std::vector<std::string> journal;
    RecordingShellParts shell{journal};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(env.runtime, overlays, shell);
    std::map<std::string, InstanceCommands::Handler> commands = InstanceCommands::table(app);
    ProcessID editor = 801;
    WindowID notes = 0, draft = 0;

    CommandWorld() {
        desktop.addApp(editor, "TextEdit");
        notes = desktop.addWindow(editor, "Notes \"one\"\tand a tab", Rect(0, 0, 500, 400)).number;
        draft = desktop.addWindow(editor, "Draft", Rect(600, 0, 500, 400)).number;
        app->applicationDidFinishLaunching();
        env.advanceBy(0);
    }
    ~CommandWorld() override {
        app.reset();
        env.advanceBy(1);
    }
    std::string send(const std::string& request, const std::string& arguments = "") {
        const auto it = commands.find(request);
        return it == commands.end() ? "(none)" : it->second(arguments);
    }
    nlohmann::json listed() {
        const std::string answer = send("list");
        EXPECT_TRUE(answer.starts_with("ok ")) << answer;
        return nlohmann::json::parse(answer.substr(3));
    }
};

TEST_F(CommandWorld, TheCommandsDoWhatTheShortcutAndTheMenuDo) {
    desktop.focusWindow(notes);
    env.advanceBy(1);
    EXPECT_EQ(send("toggle"), "ok");
    ASSERT_TRUE(app->tracker().isPinned(notes));
    const nlohmann::json one = listed();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["window"], notes);
    EXPECT_EQ(one[0]["pid"], editor);
    EXPECT_EQ(one[0]["owner"], "TextEdit");
    EXPECT_EQ(one[0]["title"], "Notes \"one\"\tand a tab");

    // Again on the same window: unpinned, as the shortcut does.
    EXPECT_EQ(send("toggle"), "ok");
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    EXPECT_EQ(listed(), nlohmann::json::array());

    desktop.focusWindow(notes);
    app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));
    desktop.focusWindow(draft);
    app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(send("unpin-all"), "ok");
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());

    journal.clear();
    EXPECT_EQ(send("settings"), "ok");
    EXPECT_EQ(send("about"), "ok");
    EXPECT_EQ(journal, (std::vector<std::string>{"showSettingsWindow", "showAboutWindow"}));

    app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));
    EXPECT_FALSE(desktop.terminateRequested);
    EXPECT_EQ(send("quit"), "ok");
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    EXPECT_TRUE(desktop.terminateRequested);
}

TEST_F(CommandWorld, ArgumentsAndAGoneDelegateAreErrors) {
    EXPECT_EQ(send("toggle", "now"), "error: this request takes no arguments");
    EXPECT_EQ(send("list", "x"), "error: this request takes no arguments");
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    app.reset();
    env.advanceBy(1);
    for (const std::string request : {"toggle", "list", "quit", "reopen"})
        EXPECT_EQ(send(request), "error: loftwing is shutting down") << request;
}

// Many windows with long titles: the answer stays within the channel's line,
// titles cut at a character boundary, the rest counted.
TEST(InstanceCommandsList, TheAnswerFitsTheLine) {
    std::vector<PinnedWindow> many;
    std::string longTitle;
    for (int i = 0; i < 100; ++i) longTitle += "\u00e9\u6f22";  // two- and three-byte characters
    for (WindowID w = 1; w <= 60; ++w) many.push_back({w, 42, "Owner", longTitle});
    const std::string answer = InstanceCommands::listAnswer(many, InstanceCommands::maxLineBytes);
    ASSERT_LE(answer.size(), InstanceCommands::maxLineBytes);
    const nlohmann::json entries = nlohmann::json::parse(answer.substr(3));  // throws on a cut character
    ASSERT_GE(entries.size(), 2u);
    const nlohmann::json& last = entries.back();
    ASSERT_TRUE(last.contains("more"));
    EXPECT_EQ(entries.size() - 1 + last["more"].get<std::size_t>(), many.size());
    const std::string title = entries[0]["title"];
    EXPECT_LE(title.size(), InstanceCommands::maxTitleBytes + 3);
    EXPECT_TRUE(title.ends_with("\u2026"));

    // A title that is not UTF-8 is answered, not thrown on.
    const std::string odd = InstanceCommands::listAnswer({{7, 1, "x", "bad \xff byte"}},
                                                         InstanceCommands::maxLineBytes);
    EXPECT_EQ(nlohmann::json::parse(odd.substr(3))[0]["window"], 7);
}

TEST(CommandLineParse, ArgumentsGiveOneAction) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::string request;
        bool json;
    };
    const std::vector<Case> cases = {
        {{}, A::Run, "", false},
        {{"--version"}, A::Version, "", false},
        {{"--help"}, A::Help, "", false},
        {{"-h"}, A::Help, "", false},
        {{"--toggle"}, A::Command, "toggle", false},
        {{"--unpin-all"}, A::Command, "unpin-all", false},
        {{"--list"}, A::Command, "list", false},
        {{"--list", "--json"}, A::Command, "list", true},
        {{"--json", "--list"}, A::Command, "list", true},
        {{"--settings"}, A::Command, "settings", false},
        {{"--about"}, A::Command, "about", false},
        {{"--quit"}, A::Command, "quit", false},
        {{"--json"}, A::Usage, "", false},
        {{"--toggle", "--json"}, A::Usage, "", false},
        {{"--toggle", "--quit"}, A::Usage, "", false},
        {{"--pin"}, A::Usage, "", false},
        {{"toggle"}, A::Usage, "", false},
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed p = CommandLine::parse(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(p.action, c.action) << label;
        EXPECT_EQ(p.request, c.request) << label;
        EXPECT_EQ(p.json, c.json) << label;
        EXPECT_EQ(p.problem.empty(), c.action != A::Usage) << label;
    }
}

TEST(CommandLinePresent, AnswersBecomeLinesAndStatuses) {
    const ScopedLanguage english("en");
    const CommandLine::Parsed list = CommandLine::parse({"--list"});
    const CommandLine::Parsed json = CommandLine::parse({"--list", "--json"});
    const CommandLine::Parsed toggle = CommandLine::parse({"--toggle"});
    const std::string answer =
        InstanceCommands::listAnswer({{0x1a00007, 12, "xterm", "a\ttab\nline"}, {0x2c00001, 13, "Firefox", ""}}, 4096);

    const CommandLine::Outcome text = CommandLine::present(list, answer);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "0x01a00007\txterm\ta tab line\n0x02c00001\tFirefox\t\n");
    EXPECT_EQ(text.err, "");
    const CommandLine::Outcome asJson = CommandLine::present(json, answer);
    EXPECT_EQ(asJson.status, 0);
    EXPECT_EQ(nlohmann::json::parse(asJson.out)[1]["pid"], 13);
    EXPECT_EQ(CommandLine::present(list, "ok []").out, "");
    EXPECT_EQ(CommandLine::present(list, "ok [{\"more\": 3}]").out, "(and 3 more)\n");

    EXPECT_EQ(CommandLine::present(toggle, "ok").status, 0);
    struct Bad {
        CommandLine::Outcome outcome;
        int status;
    };
    for (const Bad& b : std::vector<Bad>{
             {CommandLine::present(toggle, "error: unknown request \"toggle\""), CommandLine::kExitRefused},
             {CommandLine::present(list, "ok not json"), CommandLine::kExitRefused},
             {CommandLine::present(list, "ok"), CommandLine::kExitRefused},
             {CommandLine::nobodyRuns(toggle, ":7"), CommandLine::kExitNotRunning},
             {CommandLine::nobodyRuns(toggle, ""), CommandLine::kExitNotRunning},
             {CommandLine::noAnswer(toggle, "no answer from the running program"), CommandLine::kExitRefused},
         }) {
        EXPECT_EQ(b.outcome.status, b.status) << b.outcome.err;
        EXPECT_EQ(b.outcome.out, "");
        // One line, naming the command.
        EXPECT_TRUE(b.outcome.err.starts_with("loftwing: ")) << b.outcome.err;
        EXPECT_EQ(std::count(b.outcome.err.begin(), b.outcome.err.end(), '\n'), 1) << b.outcome.err;
        EXPECT_NE(b.outcome.err.find("--"), std::string::npos) << b.outcome.err;
    }
}

// The messages in each language of the catalogues, Italian when none matches.
TEST(CommandLinePresent, MessagesFollowTheLanguage) {
    const CommandLine::Parsed list = CommandLine::parse({"--list"});
    const CommandLine::Parsed toggle = CommandLine::parse({"--toggle"});
    struct Case {
        std::string language;
        std::string more, nobody, unknown;
    };
    for (const Case& c : std::vector<Case>{
             {"en", "(and 3 more)\n",
              "loftwing: no loftwing runs on display :7 to take --toggle; start loftwing first\n",
              "unknown argument \"--bogus\""},
             {"it", "(e altre 3)\n",
              "loftwing: nessun loftwing \u00e8 in esecuzione sul display :7 per accettare --toggle; avvia prima "
              "loftwing\n",
              "argomento sconosciuto \u00ab--bogus\u00bb"},
             {"de", "(e altre 3)\n",
              "loftwing: nessun loftwing \u00e8 in esecuzione sul display :7 per accettare --toggle; avvia prima "
              "loftwing\n",
              "argomento sconosciuto \u00ab--bogus\u00bb"},
         }) {
        const ScopedLanguage language(c.language);
        EXPECT_EQ(CommandLine::present(list, "ok [{\"more\": 3}]").out, c.more) << c.language;
        EXPECT_EQ(CommandLine::nobodyRuns(toggle, ":7").err, c.nobody) << c.language;
        EXPECT_EQ(CommandLine::parse({"--bogus"}).problem, c.unknown) << c.language;
    }
}

}  // namespace
