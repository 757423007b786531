#pragma once

#include <functional>
#include <string>
#include <vector>

namespace loftwing {

// The settings window's content as a model the backend draws: grouped
// sections of rows. Everything a row shows is read through its functions
// each time the window redraws, so the rows always show the current state;
// every change goes through the row's own setter.

// One item of a horizontal line (label, flexible space, text, button).
struct FormItem {
    enum class Kind { Label, FlexibleSpace, Text, Button };
    enum class Colour { Primary, Secondary, Orange, Green };
    enum class Font { Body, Caption };
    Kind kind = Kind::Label;
    std::string text;
    Colour colour = Colour::Primary;
    Font font = Font::Body;
    bool monospacedDigits = false;
    std::string symbol;            // a symbol shown before the text ("checkmark.circle.fill"); empty: none
    std::function<void()> action;  // buttons only
};

struct FormOption {
    std::string text;
    double value = 0;
};

struct FormRow {
    enum class Kind { Line, Toggle, Picker, Caption };
    Kind kind = Kind::Line;
    std::string text;                              // the toggle's or picker's label, the caption's text
    std::function<std::vector<FormItem>()> items;  // Line
    std::function<bool()> isOn;                    // Toggle
    std::function<void(bool)> setOn;
    std::vector<FormOption> options;  // Picker
    std::function<double()> selectedValue;
    std::function<void(double)> select;
    // Shown only while this answers true; always when not given.
    std::function<bool()> isShown;
    // Told when the row leaves the screen (its window closes or goes).
    std::function<void()> disappeared;
    // Drawn close under the row before it (4 points), as one group.
    bool joinsPrevious = false;
};

struct FormSection {
    std::string header;  // empty: none
    std::vector<FormRow> rows;
};

// The settings form and the bar under it with its one button, which the
// Escape key also presses.
struct Form {
    std::vector<FormSection> sections;
    std::string doneButton;
};

}  // namespace loftwing
