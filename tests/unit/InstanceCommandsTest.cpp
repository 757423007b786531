// The commands a running program takes over the single-instance channel, on
// the simulated desktop, and how the command line reads its arguments and
// puts the answers to the user.
#include "ScopedLanguage.h"
#include "TempDir.h"
#include "backends/sim/SimEnvironment.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/DebugLog.h"
#include "loftwing/commands/CommandLine.h"
#include "loftwing/commands/InstanceCommands.h"
#include "loftwing/pins/WindowDetector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>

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
    EXPECT_EQ(send("toggle"), "ok {\"done\":\"pinned\",\"name\":\"Notes \\\"one\\\"\\tand a tab\"}");
    ASSERT_TRUE(app->tracker().isPinned(notes));
    const nlohmann::json one = listed();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["window"], notes);
    EXPECT_EQ(one[0]["pid"], editor);
    EXPECT_EQ(one[0]["owner"], "TextEdit");
    EXPECT_EQ(one[0]["title"], "Notes \"one\"\tand a tab");

    // Again on the same window: unpinned, as the shortcut does.
    EXPECT_EQ(send("toggle"), "ok {\"done\":\"unpinned\",\"name\":\"Notes \\\"one\\\"\\tand a tab\"}");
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

TEST_F(CommandWorld, PinAndUnpinActOnTheFrontWindowWhateverElseIsPinned) {
    const std::string pinnedNotes = "ok {\"done\":\"pinned\",\"name\":\"Notes \\\"one\\\"\\tand a tab\"}";
    const std::string none = "ok {\"done\":\"none\"}";
    desktop.focusWindow(draft);
    EXPECT_EQ(send("unpin"), none);  // the front window is not pinned
    EXPECT_EQ(send("pin"), "ok {\"done\":\"pinned\",\"name\":\"Draft\"}");
    // One window pinned and another in front: --pin pins that one too, where
    // the shortcut's toggle would unpin the pinned one.
    desktop.focusWindow(notes);
    EXPECT_EQ(send("pin"), pinnedNotes);
    EXPECT_TRUE(app->tracker().isPinned(draft));
    EXPECT_TRUE(app->tracker().isPinned(notes));
    EXPECT_EQ(send("pin"), pinnedNotes);  // pinned already: stays so
    EXPECT_EQ(app->tracker().pinnedWindows().size(), 2u);
    EXPECT_EQ(send("unpin"), "ok {\"done\":\"unpinned\",\"name\":\"Notes \\\"one\\\"\\tand a tab\"}");
    EXPECT_FALSE(app->tracker().isPinned(notes));
    EXPECT_TRUE(app->tracker().isPinned(draft));
    // The shortcut's rule: with one pinned, the toggle unpins it even though
    // another window is in front.
    EXPECT_EQ(send("toggle"), "ok {\"done\":\"unpinned\",\"name\":\"Draft\"}");
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    // Nothing of another application in front.
    desktop.activateApp(desktop.selfPID);
    for (const std::string request : {"toggle", "pin", "unpin"}) EXPECT_EQ(send(request), none) << request;
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
}

// The refusals say why in the user's language, Italian when no catalogue
// matches; "error: " is the channel's own and stays.
TEST_F(CommandWorld, ArgumentsAndAGoneDelegateAreErrors) {
    struct Case {
        std::string language;
        std::string noArguments, shuttingDown;
    };
    const std::vector<Case> cases = {
        {"en", "error: this request takes no arguments", "error: loftwing is shutting down"},
        {"it", "error: questa richiesta non accetta argomenti", "error: loftwing si sta chiudendo"},
        {"de", "error: questa richiesta non accetta argomenti", "error: loftwing si sta chiudendo"},
    };
    for (const Case& c : cases) {
        const ScopedLanguage language(c.language);
        EXPECT_EQ(send("toggle", "now"), c.noArguments) << c.language;
        EXPECT_EQ(send("list", "x"), c.noArguments) << c.language;
    }
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    app.reset();
    env.advanceBy(1);
    for (const Case& c : cases) {
        const ScopedLanguage language(c.language);
        for (const std::string request : {"toggle", "pin", "unpin", "list", "quit", "reopen"})
            EXPECT_EQ(send(request), c.shuttingDown) << c.language << " " << request;
    }
}

// A command on one copy acts on the copy given by number, or on the one
// pinned most recently; the arguments it takes on the channel.
TEST_F(CommandWorld, ACopyCommandFindsItsCopy) {
    std::vector<std::pair<WindowID, std::string>> acted;
    const InstanceCommands::Handler record =
        InstanceCommands::copyCommand(app, [&](AppDelegate&, const PinnedWindow& target, const std::string& value) {
            acted.emplace_back(target.windowID, value);
            return value == "refuse" ? std::string("not this value") : std::string();
        });
    const std::string none = "ok {\"done\":\"none\"}";
    EXPECT_EQ(record("60"), none);  // nothing pinned
    desktop.focusWindow(notes);
    ASSERT_EQ(send("pin").substr(0, 3), "ok ");
    desktop.focusWindow(draft);
    ASSERT_EQ(send("pin").substr(0, 3), "ok ");
    const auto answered = [&](const std::string& arguments) {
        const std::string answer = record(arguments);
        EXPECT_TRUE(answer.starts_with("ok ")) << answer;
        return nlohmann::json::parse(answer.substr(3), nullptr, false);
    };
    EXPECT_EQ(answered("60"), (nlohmann::json{{"done", "set"}, {"window", draft}, {"name", "Draft"}}));
    EXPECT_EQ(answered("on window=" + std::to_string(notes))["window"], notes);
    EXPECT_EQ(record("40 window=" + std::to_string(notes + draft + 1)), none);  // not pinned
    EXPECT_EQ(acted, (std::vector<std::pair<WindowID, std::string>>{{draft, "60"}, {notes, "on"}}));
    EXPECT_EQ(record("refuse"), "error: not this value");

    // Once the most recent is unpinned, the one before it is the default.
    app->tracker().unpin(draft);
    acted.clear();
    EXPECT_EQ(answered("80")["window"], notes);
    ASSERT_EQ(acted.size(), 1u);
    EXPECT_EQ(acted[0].first, notes);

    acted.clear();
    for (const std::string bad : {"", " window=1", "60 window=", "60 window=0", "60 window=x1", "60 win=5",
                                  "60 window=4294967296", "60 window=-3", "60 window=99999999999"})
        EXPECT_TRUE(record(bad).starts_with("error: ")) << bad;
    EXPECT_TRUE(acted.empty());
    app.reset();
    env.advanceBy(1);
    EXPECT_EQ(record("60"), "error: loftwing si sta chiudendo");
}

// --opacity and --click-through set the copy's options; --list --json shows them.
TEST_F(CommandWorld, OpacityAndClickThroughActOnTheCopyAndTheListShowsThem) {
    desktop.focusWindow(notes);
    ASSERT_EQ(send("pin").substr(0, 3), "ok ");
    desktop.focusWindow(draft);
    ASSERT_EQ(send("pin").substr(0, 3), "ok ");
    EXPECT_EQ(listed()[0]["opacity"], 100);
    EXPECT_EQ(listed()[1]["clickThrough"], false);

    EXPECT_TRUE(send("opacity", "60").starts_with("ok {\"done\":\"set\""));
    EXPECT_EQ(overlays.latestFor(draft)->options().opacityPercent(), 60);  // the latest pinned
    EXPECT_TRUE(send("click-through", "on window=" + std::to_string(notes)).starts_with("ok "));
    EXPECT_TRUE(overlays.latestFor(notes)->options().clickThrough());
    EXPECT_FALSE(overlays.latestFor(draft)->options().clickThrough());
    const nlohmann::json entries = listed();
    EXPECT_EQ(entries[0]["window"], notes);
    EXPECT_EQ(entries[0]["opacity"], 100);
    EXPECT_EQ(entries[0]["clickThrough"], true);
    EXPECT_EQ(entries[1]["opacity"], 60);
    EXPECT_EQ(entries[1]["clickThrough"], false);
    EXPECT_TRUE(send("click-through", "off window=" + std::to_string(notes)).starts_with("ok "));
    EXPECT_FALSE(overlays.latestFor(notes)->options().clickThrough());

    // The running program checks the values too.
    for (const std::string bad : {"9", "101", "60%", "-5", "1e2", "sixty"})
        EXPECT_TRUE(send("opacity", bad).starts_with("error: ")) << bad;
    for (const std::string bad : {"yes", "ON", "1"})
        EXPECT_TRUE(send("click-through", bad).starts_with("error: ")) << bad;
    EXPECT_EQ(overlays.latestFor(draft)->options().opacityPercent(), 60);
    EXPECT_EQ(send("opacity", "40 window=" + std::to_string(notes + draft + 7)), "ok {\"done\":\"none\"}");

    // --crop takes --window as they do.
    EXPECT_TRUE(send("crop", "10,20,300,200 window=" + std::to_string(notes)).starts_with("ok "));
    EXPECT_EQ(overlays.latestFor(notes)->crop().region(), Rect(10, 20, 300, 200));
    EXPECT_FALSE(overlays.latestFor(draft)->crop().isCropped());
    EXPECT_EQ(listed()[0]["crop"], (nlohmann::json{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}));
    EXPECT_EQ(send("crop", "none window=" + std::to_string(notes + draft + 7)), "ok {\"done\":\"none\"}");
    EXPECT_TRUE(send("crop", "none window=x").starts_with("error: "));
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
        {{"--pin"}, A::Command, "pin", false},
        {{"--unpin"}, A::Command, "unpin", false},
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

// The commands on one copy: their values, --window, and the line they send.
TEST(CommandLineParse, CopyCommandsTakeAValueAndAWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the request line; empty for a usage error
        std::string problem = "";
    };
    const std::vector<Case> cases = {
        {{"--opacity", "60"}, "opacity 60"},
        {{"--opacity=100"}, "opacity 100"},
        {{"--opacity", "10"}, "opacity 10"},
        {{"--window", "0x01a00007", "--opacity", "40"}, "opacity 40 window=27262983"},
        {{"--opacity", "80", "--window=0x01A00007"}, "opacity 80 window=27262983"},
        {{"--click-through", "on", "--window", "123"}, "click-through on window=123"},
        {{"--click-through", "off"}, "click-through off"},
        {{"--window", "0xffffffff", "--click-through", "off"}, "click-through off window=4294967295"},
        {{"--crop", "0010,20,300,200", "--window", "0x1a"}, "crop 10,20,300,200 window=26"},
        {{"--window=26", "--crop=none"}, "crop none window=26"},
        {{"--opacity"}, "", "--opacity vuole un valore"},
        {{"--opacity", "9"}, "", "--opacity vuole una percentuale da 10 a 100, non \u00ab9\u00bb"},
        {{"--opacity", "101"}, "", "--opacity vuole una percentuale da 10 a 100, non \u00ab101\u00bb"},
        {{"--opacity", "60%"}, "", "--opacity vuole una percentuale da 10 a 100, non \u00ab60%\u00bb"},
        {{"--opacity", "-60"}, "", "--opacity vuole una percentuale da 10 a 100, non \u00ab-60\u00bb"},
        {{"--opacity", ""}, "", "--opacity vuole una percentuale da 10 a 100, non \u00ab\u00bb"},
        {{"--click-through", "yes"}, "", "--click-through vuole on oppure off, non \u00abyes\u00bb"},
        {{"--opacity", "60", "--opacity", "80"}, "", "--opacity dato due volte"},
        {{"--opacity", "60", "--click-through", "on"}, "", "un comando alla volta (--click-through e --opacity)"},
        {{"--opacity", "60", "--list"}, "", "un comando alla volta (--list e --opacity)"},
        {{"--window", "5", "--list"}, "", "--window va con --click-through, --crop, --opacity"},
        {{"--window", "5"}, "", "--window va con --click-through, --crop, --opacity"},
        {{"--opacity", "60", "--window"}, "", "--window vuole un valore"},
        {{"--opacity", "60", "--window", "0"},
         "",
         "--window vuole l\u2019id di una finestra come lo mostra --list, non \u00ab0\u00bb"},
        {{"--opacity", "60", "--window", "0x1g"},
         "",
         "--window vuole l\u2019id di una finestra come lo mostra --list, non \u00ab0x1g\u00bb"},
        {{"--opacity", "60", "--window", "0x100000000"},
         "",
         "--window vuole l\u2019id di una finestra come lo mostra --list, non \u00ab0x100000000\u00bb"},
        {{"--opacity", "60", "--window", "5", "--window", "6"}, "", "--window dato due volte"},
        {{"--opacity", "60", "--json"}, "", "--json va con --list"},
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed p = CommandLine::parse(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        if (c.line.empty()) {
            EXPECT_EQ(p.action, CommandLine::Action::Usage) << label;
            EXPECT_EQ(p.problem, c.problem) << label;
            continue;
        }
        EXPECT_EQ(p.action, CommandLine::Action::Command) << label << ": " << p.problem;
        EXPECT_EQ(p.line(), c.line) << label;
    }
    // The others send their request word alone.
    EXPECT_EQ(CommandLine::parse({"--list", "--json"}).line(), "list");
}

TEST(CommandLineParse, AUsageErrorIsOneInAnyOrder) {
    // Each set of arguments is a usage error in every order it can be given.
    const std::vector<std::vector<std::string>> cases = {
        {"--version", "--bogus"},
        {"--help", "--bogus"},
        {"-h", "--bogus"},
        {"--json", "--json", "--list"},
        {"--toggle", "--toggle"},
        {"--list", "--list"},
        {"--help", "--help"},
        {"--help", "-h"},
        {"--version", "--help"},
        {"--version", "--toggle"},
        {"--help", "--list"},
        {"--toggle", "--quit"},
        {"--pin", "--unpin"},
        {"--json", "--toggle"},
        {"--list", "--json", "x"},
        {"--version", "--version"},
        {""},
        {"--bogus", "--help", "--version"},
    };
    for (std::vector<std::string> args : cases) {
        std::sort(args.begin(), args.end());
        std::set<std::string> problems;
        do {
            const std::string label = ::testing::PrintToString(args);
            const CommandLine::Parsed p = CommandLine::parse(args);
            EXPECT_EQ(p.action, CommandLine::Action::Usage) << label;
            EXPECT_FALSE(p.problem.empty()) << label;
            problems.insert(p.problem);
            const std::string printed = CommandLine::usageError(p.problem);
            // One line of the problem and the hint to see --help, never the whole usage.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
            EXPECT_TRUE(printed.starts_with("loftwing: " + p.problem + "\n")) << printed;
            EXPECT_NE(printed.find("--help"), std::string::npos) << printed;
            EXPECT_EQ(printed.find("Usage:"), std::string::npos) << printed;
        } while (std::next_permutation(args.begin(), args.end()));
        // What is said does not depend on the order either.
        EXPECT_EQ(problems.size(), 1u) << ::testing::PrintToString(args) << ": " << *problems.begin();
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
    // Controls are escaped as the debug log does: a tab cannot shift the fields.
    EXPECT_EQ(text.out, "0x01a00007\txterm\ta\\ttab\\nline\n0x02c00001\tFirefox\t\n");
    EXPECT_EQ(text.err, "");
    const CommandLine::Outcome asJson = CommandLine::present(json, answer);
    EXPECT_EQ(asJson.status, 0);
    EXPECT_EQ(nlohmann::json::parse(asJson.out)[1]["pid"], 13);
    EXPECT_EQ(CommandLine::present(list, "ok []").out, "");
    EXPECT_EQ(CommandLine::present(list, "ok [{\"more\": 3}]").out, "(and 3 more)\n");

    EXPECT_EQ(CommandLine::present(CommandLine::parse({"--quit"}), "ok").status, 0);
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

TEST(CommandLinePresent, AMalformedListAnswerIsStatus5AndOneSentence) {
    const CommandLine::Parsed list = CommandLine::parse({"--list"});
    const CommandLine::Parsed json = CommandLine::parse({"--list", "--json"});
    const std::string good = R"({"window":7,"pid":1,"owner":"o","title":"t"})";
    const std::vector<std::string> cases = {
        "ok [1]",
        "ok [\"x\"]",
        "ok [null]",
        "ok [[]]",
        "ok {}",
        "ok 3",
        "ok [{\"window\":\"x\"}]",
        R"(ok [{"window":1e20,"pid":1,"owner":"o","title":"t"}])",
        R"(ok [{"window":4294967296,"pid":1,"owner":"o","title":"t"}])",
        R"(ok [{"window":-1,"pid":1,"owner":"o","title":"t"}])",
        R"(ok [{"window":7.5,"pid":1,"owner":"o","title":"t"}])",
        R"(ok [{"pid":1,"owner":"o","title":"t"}])",
        R"(ok [{"window":7,"owner":"o","title":"t"}])",
        R"(ok [{"window":7,"pid":"1","owner":"o","title":"t"}])",
        R"(ok [{"window":7,"pid":1e300,"owner":"o","title":"t"}])",
        R"(ok [{"window":7,"pid":1,"title":"t"}])",
        R"(ok [{"window":7,"pid":1,"owner":2,"title":"t"}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":null}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":["t"]}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":"t","opacity":"60"}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":"t","opacity":101}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":"t","opacity":-1}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":"t","clickThrough":1}])",
        R"(ok [{"window":7,"pid":1,"owner":"o","title":"t","clickThrough":"on"}])",
        R"(ok [{"more":-2}])",
        R"(ok [{"more":"2"}])",
        "ok [{\"more\":2}," + good + "]",
        "ok [" + good + ",2]",
        "ok [\"\xff\"]",
        "ok [",
        "ok",
        "",
        "nonsense",
    };
    for (const std::string& answer : cases) {
        for (const CommandLine::Parsed* command : {&list, &json}) {
            const CommandLine::Outcome o = CommandLine::present(*command, answer);
            EXPECT_EQ(o.status, CommandLine::kExitRefused) << answer;
            EXPECT_EQ(o.out, "") << answer;
            EXPECT_TRUE(o.err.starts_with("loftwing: ")) << o.err;
            EXPECT_NE(o.err.find("--list"), std::string::npos) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
    // The largest window number and extra members are fine.
    const CommandLine::Outcome largest =
        CommandLine::present(list, R"(ok [{"window":4294967295,"pid":0,"owner":"o","title":"t","new":1}])");
    EXPECT_EQ(largest.status, 0) << largest.err;
    EXPECT_EQ(largest.out, "0xffffffff\to\tt\n");
}

TEST(CommandLinePresent, ControlsInTitlesAreEscapedAsTheDebugLogDoes) {
    const CommandLine::Parsed list = CommandLine::parse({"--list"});
    const CommandLine::Parsed json = CommandLine::parse({"--list", "--json"});
    // CSI (U+009B) and ESC would drive a terminal: clear the screen, move the cursor.
    const std::string title = "\xc2\x9b"
                              "2J\x1b[Hhi\x7f \xe2\x80\xa8 caf\xc3\xa9";
    const std::string answer = InstanceCommands::listAnswer({{1, 2, "ev\xc2\x85il", title}}, 4096);
    const CommandLine::Outcome text = CommandLine::present(list, answer);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "0x00000001\t" + DebugLog::oneLine("ev\xc2\x85il") + "\t" + DebugLog::oneLine(title) + "\n");
    EXPECT_EQ(text.out, "0x00000001\tev\\u0085il\t\\u009b2J\\x1b[Hhi\\x7f \\u2028 caf\xc3\xa9\n");
    // The JSON carries the same values, with no control raw on the line.
    const CommandLine::Outcome asJson = CommandLine::present(json, answer);
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(asJson.out.find("\xc2\x9b"), std::string::npos) << asJson.out;
    EXPECT_EQ(asJson.out.find('\x1b'), std::string::npos) << asJson.out;
    EXPECT_EQ(asJson.out.find('\x7f'), std::string::npos) << asJson.out;
    const nlohmann::json parsed = nlohmann::json::parse(asJson.out);
    EXPECT_EQ(parsed[0]["title"], title);
    EXPECT_EQ(parsed[0]["owner"], "ev\xc2\x85il");
}

TEST(CommandLinePresent, PinCommandsSayWhatTheyDidInOneLine) {
    struct Case {
        std::string option;
        std::string answer;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"--toggle", R"(ok {"done":"pinned","name":"Appunti"})", 0, "Fissata \u00abAppunti\u00bb\n", ""},
        {"--pin", R"(ok {"done":"pinned","name":"Appunti"})", 0, "Fissata \u00abAppunti\u00bb\n", ""},
        {"--toggle", R"(ok {"done":"unpinned","name":"Notes"})", 0, "Sbloccata \u00abNotes\u00bb\n", ""},
        {"--unpin", R"(ok {"done":"unpinned","name":"a\u009b\nb"})", 0, "Sbloccata \u00aba\\u009b\\nb\u00bb\n", ""},
        {"--toggle", R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "", "Nessuna finestra da fissare\n"},
        {"--pin", R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "", "Nessuna finestra da fissare\n"},
        {"--unpin", R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "",
         "Nessuna finestra fissata in primo piano\n"},
    };
    for (const Case& c : cases) {
        const CommandLine::Outcome o = CommandLine::present(CommandLine::parse({c.option}), c.answer);
        EXPECT_EQ(o.status, c.status) << c.answer;
        EXPECT_EQ(o.out, c.out) << c.answer;
        EXPECT_EQ(o.err, c.err) << c.answer;
    }
    for (const std::string answer : {"ok", "ok {}", R"(ok {"done":"pinned"})", R"(ok {"done":"gone","name":"x"})",
                                     R"(ok {"done":1})", "ok [1]", "ok {"}) {
        const CommandLine::Outcome o = CommandLine::present(CommandLine::parse({"--toggle"}), answer);
        EXPECT_EQ(o.status, CommandLine::kExitRefused) << answer;
        EXPECT_TRUE(o.err.starts_with("loftwing: ")) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// What is wrong with a malformed answer, after the sentence's colon, in
// English and in Italian.
TEST(CommandLinePresent, WhatIsWrongWithAMalformedAnswerFollowsTheLanguage) {
    const CommandLine::Parsed list = CommandLine::parse({"--list"});
    const CommandLine::Parsed toggle = CommandLine::parse({"--toggle"});
    const std::string good = R"({"window":7,"pid":1,"owner":"o","title":"t"})";
    struct Case {
        const CommandLine::Parsed& command;
        std::string answer;
        std::string english, italian;
    };
    const std::vector<Case> cases = {
        {list, "ok {}", "not a JSON array", "non \u00e8 un array JSON"},
        {list, "ok [" + good + ",1]", "entry 2 is not an object", "la voce 2 non \u00e8 un oggetto"},
        {list, R"(ok [{"more":"2"}])", "entry 1 has a bad \"more\"", "la voce 1 ha un \u00abmore\u00bb non valido"},
        {list, R"(ok [{"pid":1,"owner":"o","title":"t"}])", "entry 1 has no window number",
         "la voce 1 non ha il numero della finestra"},
        {list, R"(ok [{"window":7,"owner":"o","title":"t"}])", "entry 1 has no process number",
         "la voce 1 non ha il numero del processo"},
        {list, R"(ok [{"window":7,"pid":1,"title":"t"}])", "entry 1 has no owner text",
         "la voce 1 non ha il testo \u00abowner\u00bb"},
        {list, R"(ok [{"window":7,"pid":1,"owner":"o"}])", "entry 1 has no title text",
         "la voce 1 non ha il testo \u00abtitle\u00bb"},
        {list, "ok [", "not JSON", "non \u00e8 JSON"},
        {toggle, "ok {}", "no \"done\" member", "manca il membro \u00abdone\u00bb"},
        {toggle, R"(ok {"done":"pinned"})", "no window name", "manca il nome della finestra"},
        {toggle, R"(ok {"done":"kept","name":"n"})", "\"done\" is \"kept\"", "\u00abdone\u00bb vale \u00abkept\u00bb"},
    };
    for (const Case& c : cases) {
        {
            const ScopedLanguage english("en");
            EXPECT_EQ(CommandLine::present(c.command, c.answer).err,
                      "loftwing: the running loftwing gave a malformed answer to " + c.command.option + ": " +
                          c.english + "\n");
        }
        const ScopedLanguage italian("it");
        EXPECT_EQ(CommandLine::present(c.command, c.answer).err,
                  "loftwing: il loftwing in esecuzione ha dato una risposta malformata a " + c.command.option + ": " +
                      c.italian + "\n");
    }
}

TEST(CommandLinePresent, CopyCommandsSayWhatTheyDidInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string answer;
        int status;
        std::string out;
        std::string err;
    };
    const std::string set = R"(ok {"done":"set","window":7,"name":"Appunti"})";
    const std::vector<Case> cases = {
        {{"--opacity", "60"}, set, 0, "Opacit\u00e0 di \u00abAppunti\u00bb: 60%\n", ""},
        {{"--click-through", "on"}, set, 0, "\u00abAppunti\u00bb lascia passare i clic\n", ""},
        {{"--click-through", "off"}, set, 0, "\u00abAppunti\u00bb riceve di nuovo i clic\n", ""},
        {{"--opacity", "60"}, R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "", "Nessuna finestra fissata\n"},
        {{"--opacity", "60", "--window", "26"},
         R"(ok {"done":"none"})",
         CommandLine::kExitNoWindow,
         "",
         "Nessuna finestra fissata con id 0x0000001a\n"},
        // --crop names the window it did not find as the other copy commands do.
        {{"--crop", "none"}, R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "", "Nessuna finestra fissata\n"},
        {{"--crop", "10,20,300,200", "--window", "0x1a"},
         R"(ok {"done":"none"})",
         CommandLine::kExitNoWindow,
         "",
         "Nessuna finestra fissata con id 0x0000001a\n"},
    };
    for (const Case& c : cases) {
        const CommandLine::Outcome o = CommandLine::present(CommandLine::parse(c.args), c.answer);
        EXPECT_EQ(o.status, c.status) << c.answer;
        EXPECT_EQ(o.out, c.out) << c.answer;
        EXPECT_EQ(o.err, c.err) << c.answer;
    }
    for (const std::string answer : {"ok", "ok {}", R"(ok {"done":"set"})", R"(ok {"done":"pinned","name":"x"})",
                                     "ok [1]", "error: no such thing"}) {
        const CommandLine::Outcome o = CommandLine::present(CommandLine::parse({"--opacity", "60"}), answer);
        EXPECT_EQ(o.status, CommandLine::kExitRefused) << answer;
        EXPECT_NE(o.err.find("--opacity"), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// The help's options stand in one column and their descriptions in another,
// from the 17th: an option too long for its column stands alone on its line,
// the description on the lines below. In each language of the catalogues.
TEST(CommandLineHelp, EachOptionsDescriptionStartsInTheDescriptionsColumn) {
    constexpr std::size_t column = 16;
    for (const char* language : {"it", "en"}) {
        SCOPED_TRACE(language);
        const ScopedLanguage scoped(language);
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        CommandLine::printUsage(out);
        std::fclose(out);
        std::vector<std::string> lines;
        std::istringstream in(std::string(text, size));
        std::free(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        int options = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (!line.starts_with("  --")) continue;
            ++options;
            SCOPED_TRACE(line);
            if (line.size() > column && line[column - 1] == ' ') {
                EXPECT_NE(line[column], ' ');  // the description, in its column
                continue;
            }
            // Alone: the option and at most its argument, then the description below.
            const std::string option = line.substr(2);
            EXPECT_LE(std::count(option.begin(), option.end(), ' '), 1);
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(lines[i + 1].starts_with(std::string(column, ' ')));
            EXPECT_NE(lines[i + 1][column], ' ');
        }
        EXPECT_GE(options, 12);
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

// --crop acts on the copy pinned last; --list --json shows what each copy shows.
TEST_F(CommandWorld, CropActsOnTheCopyPinnedLastAndTheListShowsEachCrop) {
    EXPECT_EQ(send("crop", "10,20,300,200"), "ok {\"done\":\"none\"}");  // nothing pinned
    desktop.focusWindow(notes);
    app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));
    desktop.focusWindow(draft);
    app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));

    const std::string cropped = send("crop", "10,20,300,200");
    ASSERT_TRUE(cropped.starts_with("ok ")) << cropped;
    EXPECT_EQ(nlohmann::json::parse(cropped.substr(3)),
              (nlohmann::json{{"done", "cropped"},
                              {"name", "Draft"},
                              {"crop", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}}));
    EXPECT_NE(cropped.find(R"("width":300,)"), std::string::npos) << cropped;  // whole numbers as integers
    EXPECT_EQ(overlays.latestFor(draft)->crop().region(), Rect(10, 20, 300, 200));
    EXPECT_FALSE(overlays.latestFor(notes)->crop().isCropped());
    const nlohmann::json entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0]["crop"].is_null());
    EXPECT_EQ(entries[1]["crop"], (nlohmann::json{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}));

    // The draft is 500 × 400: a region with nothing of it inside is refused,
    // one partly inside is kept as given.
    const std::string outside = send("crop", "500,0,100,100");
    EXPECT_TRUE(outside.starts_with("error: ")) << outside;
    EXPECT_NE(outside.find("500x400"), std::string::npos) << outside;
    EXPECT_EQ(overlays.latestFor(draft)->crop().region(), Rect(10, 20, 300, 200));
    EXPECT_NE(send("crop", "450,350,100,100").find(R"("done":"cropped")"), std::string::npos);
    EXPECT_EQ(overlays.latestFor(draft)->crop().region(), Rect(450, 350, 100, 100));

    EXPECT_EQ(send("crop", "none"), R"(ok {"done":"whole","name":"Draft"})");
    EXPECT_FALSE(overlays.latestFor(draft)->crop().isCropped());
    for (const std::string bad : {"", "1,2,3", "0,0,4,4", "-1,0,100,100", "all"})
        EXPECT_TRUE(send("crop", bad).starts_with("error: ")) << bad;
    EXPECT_FALSE(overlays.latestFor(draft)->crop().isCropped());
}

TEST(CommandLineParse, CropTakesTheRegionOrNoneAfterIt) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // what goes to the running program; empty: a usage error
    };
    const std::vector<Case> cases = {
        {{"--crop", "10,20,300,200"}, "crop 10,20,300,200"},
        {{"--crop", "none"}, "crop none"},
        {{"--crop", "0010,20,300,200"}, "crop 10,20,300,200"},
        {{"--crop"}, ""},
        {{"--crop", "10,20,300"}, ""},
        {{"--crop", "10,20,4,200"}, ""},
        {{"--crop", "-10,20,300,200"}, ""},
        {{"--crop", "--list"}, ""},
        {{"--crop", "none", "--list"}, ""},
        {{"--crop", "none", "--json"}, ""},
        {{"--crop", "none", "--crop", "none"}, ""},
        {{"none", "--crop"}, ""},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const CommandLine::Parsed p = CommandLine::parse(c.args);
        if (c.line.empty()) {
            EXPECT_EQ(p.action, CommandLine::Action::Usage) << label;
            EXPECT_FALSE(p.problem.empty()) << label;
            continue;
        }
        EXPECT_EQ(p.action, CommandLine::Action::Command) << label;
        EXPECT_EQ(p.option, "--crop") << label;
        EXPECT_EQ(p.line(), c.line) << label;
    }
    // The other commands send their word alone.
    EXPECT_EQ(CommandLine::parse({"--list", "--json"}).line(), "list");
    // The value is said in the problem.
    EXPECT_NE(CommandLine::parse({"--crop", "1,2,3"}).problem.find("1,2,3"), std::string::npos);
}

TEST(CommandLinePresent, CropSaysWhatItDidInOneLine) {
    const ScopedLanguage english("en");
    const CommandLine::Parsed crop = CommandLine::parse({"--crop", "10,20,300,200"});
    struct Case {
        std::string answer;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {R"(ok {"done":"cropped","name":"Draft","crop":{"x":10,"y":20,"width":300,"height":200}})", 0,
         "\u201cDraft\u201d shows only 10,20,300,200\n", ""},
        {R"(ok {"done":"whole","name":"Draft"})", 0, "\u201cDraft\u201d shows the whole window\n", ""},
        {R"(ok {"done":"none"})", CommandLine::kExitNoWindow, "", "No window is pinned\n"},
    };
    for (const Case& c : cases) {
        const CommandLine::Outcome o = CommandLine::present(crop, c.answer);
        EXPECT_EQ(o.status, c.status) << c.answer;
        EXPECT_EQ(o.out, c.out) << c.answer;
        EXPECT_EQ(o.err, c.err) << c.answer;
    }
    for (const std::string answer :
         {"ok", R"(ok {"done":"cropped","name":"x"})", R"(ok {"done":"cropped","name":"x","crop":{"x":1}})",
          R"(ok {"done":"cropped","name":"x","crop":"10,20,300,200"})", R"(ok {"done":"whole"})",
          R"(ok {"done":"more","name":"x"})", "error: the region lies outside the window, which is 500x400 points"}) {
        const CommandLine::Outcome o = CommandLine::present(crop, answer);
        EXPECT_EQ(o.status, CommandLine::kExitRefused) << answer;
        EXPECT_EQ(o.out, "") << answer;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // A list entry's crop is null or a region; anything else is a malformed answer.
    const CommandLine::Parsed json = CommandLine::parse({"--list", "--json"});
    const std::string entry = R"({"window":7,"pid":1,"owner":"o","title":"t")";
    EXPECT_EQ(CommandLine::present(json, "ok [" + entry + R"(,"crop":null}])").status, 0);
    EXPECT_EQ(CommandLine::present(json, "ok [" + entry + "}]").status, 0);  // an older program
    EXPECT_EQ(CommandLine::present(json, "ok [" + entry + R"(,"crop":{"x":0,"y":0,"width":100,"height":50}}])").status,
              0);
    for (const std::string bad : {R"("crop":"all")", R"("crop":{"x":0,"y":0,"width":1,"height":50})", R"("crop":[])"}) {
        std::string answer = "ok [" + entry;
        answer += "," + bad + "}]";
        const CommandLine::Outcome o = CommandLine::present(json, answer);
        EXPECT_EQ(o.status, CommandLine::kExitRefused) << bad;
        EXPECT_NE(o.err.find("crop"), std::string::npos) << o.err;
    }
}

}  // namespace
