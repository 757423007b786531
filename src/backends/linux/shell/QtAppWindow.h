#pragma once

#include "platform/desktop/Application.h"
#include "platform/shell/AppWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace loftwing {

class QtAppWindowFactory;

// A settings or About window in Qt Widgets: a top-level window with a close
// button only and a fixed size (the window manager sees equal minimum and
// maximum sizes, so it offers no resizing). The form is drawn as grouped
// sections with their headers, captions in the smaller dimmed style, in a
// scrolling area when the content is taller than the window; the bottom
// button is pressed by Escape too, and Ctrl+Q quits the application.
// Geometry is turned between Qt's root coordinates (y down) and screen
// coordinates (y up) with the primary screen's height.
class QtAppWindow : public AppWindow {
public:
    QtAppWindow(QtAppWindowFactory& factory, std::optional<Form> form, std::optional<AboutContent> about);
    ~QtAppWindow() override;

    void setTitle(const std::string& title) override;
    std::string title() const override;
    Size fittingSize() override;
    Size contentSize() const override;
    void setContentSize(Size size) override;
    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    void setFrameOrigin(Point origin) override;
    std::optional<Screen> screen() override;
    void center() override;
    bool isVisible() const override;
    void makeKeyAndOrderFront() override;
    void close() override;
    void setMovesToActiveSpace(bool moves) override { movesToActiveSpace_ = moves; }
    void clearFocus() override;
    bool scrollToTop() override;
    void refresh() override;

    QWidget* widget() const { return window_; }

private:
    class Window;
    void buildForm();
    void buildAbout();
    QWidget* buildRow(const FormRow& row);
    void fillLine(QWidget* line, const FormRow& row);
    void rereadNow();
    void leftTheScreen();
    // Brings the window to the desktop the user is on.
    void moveToCurrentDesktop();
    int titleBarHeight() const;

    QtAppWindowFactory& factory_;
    std::optional<Form> form_;
    std::optional<AboutContent> about_;
    QPointer<QWidget> window_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* bar_ = nullptr;
    std::vector<std::function<void()>> rereaders_;
    bool movesToActiveSpace_ = false;
    bool rereadPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace loftwing
