#pragma once

#include "platform/base/MainLoop.h"
#include "platform/shell/AppWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// A titled window of the simulated desktop: keeps the state the calls imply
// (title, sizes, frame, on screen, the focus and scroll calls with the
// virtual time they came at) and lets a test use the form as a person
// would: switch a toggle, pick an option, press a button, read the texts.
class SimAppWindow : public AppWindow {
public:
    SimAppWindow(MainLoop& loop, Screens& screens, double titleBarHeight, Size fitting, std::optional<Form> form,
                 std::optional<AboutContent> about);

    // AppWindow
    void setTitle(const std::string& title) override { title_ = title; }
    std::string title() const override { return title_; }
    Size fittingSize() override { return fitting; }
    Size contentSize() const override { return contentSize_; }
    void setContentSize(Size size) override;
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void setFrameOrigin(Point origin) override { frame_.origin = origin; }
    std::optional<Screen> screen() override { return screens_.screenHoldingMostOf(frame_); }
    void center() override { centred = true; }
    bool isVisible() const override { return visible; }
    void makeKeyAndOrderFront() override;
    void close() override;
    void setMovesToActiveSpace(bool moves) override;
    void clearFocus() override;
    bool scrollToTop() override;
    void refresh() override { ++refreshes; }

    // A person at the form. False when no shown row fits.
    bool toggle(const std::string& label, bool on);
    bool pick(const std::string& label, double value);
    bool press(const std::string& buttonText);
    // The texts of the shown rows' labels, texts and buttons, in order.
    std::vector<std::string> texts() const;
    std::optional<bool> toggleState(const std::string& label) const;
    std::vector<std::string> sectionHeaders() const;

    Size fitting;
    bool visible = false;
    bool centred = false;
    bool movesToActiveSpace = false;
    bool focusedControl = true;  // some control holds the keyboard focus until cleared
    double scrollY = 200;        // the form's scroll position; 0 is its top
    bool hasScrollArea = true;
    int refreshes = 0;
    std::vector<TimePoint> focusClearedAt;
    std::vector<std::string> journal;  // "makeKeyAndOrderFront movesToActiveSpace=true", "close", ...
    std::optional<Form> form;
    std::optional<AboutContent> about;

private:
    static bool shown(const FormRow& row) { return !row.isShown || row.isShown(); }
    // The shown row of this kind and label; none when there is none.
    const FormRow* row(FormRow::Kind kind, const std::string& label) const;
    MainLoop& loop_;
    Screens& screens_;
    double titleBarHeight_;
    std::string title_;
    Size contentSize_;
    Rect frame_;
};

// Makes SimAppWindows; a test sets the fitting size of the next window, the
// title bar's height and where the pointer is.
class SimAppWindowFactory : public AppWindowFactory {
public:
    SimAppWindowFactory(MainLoop& loop, Screens& screens) : loop_(loop), screens_(screens) {}
    std::shared_ptr<AppWindow> makeFormWindow(Form form) override;
    std::shared_ptr<AppWindow> makeAboutWindow(AboutContent content) override;
    double titleBarHeight() override { return titleBar; }
    Point mouseLocation() override { return mouse; }

    Size nextFittingSize{500, 600};
    double titleBar = 28;
    Point mouse{100, 100};
    std::vector<std::shared_ptr<SimAppWindow>> made;

private:
    MainLoop& loop_;
    Screens& screens_;
};

}  // namespace loftwing
