#include "backends/sim/shell/SimAppWindow.h"

namespace loftwing {

SimAppWindow::SimAppWindow(MainLoop& loop, Screens& screens, double titleBarHeight, Size fittingSize,
                           std::optional<Form> formModel, std::optional<AboutContent> aboutContent)
    : fitting(fittingSize),
      form(std::move(formModel)),
      about(std::move(aboutContent)),
      loop_(loop),
      screens_(screens),
      titleBarHeight_(titleBarHeight) {
    setContentSize(fitting);
}

void SimAppWindow::setContentSize(Size size) {
    contentSize_ = size;
    frame_.size = {size.width, size.height + titleBarHeight_};
}

void SimAppWindow::setFrame(const Rect& frame) {
    frame_ = frame;
    contentSize_ = {frame.width(), frame.height() - titleBarHeight_};
}

void SimAppWindow::makeKeyAndOrderFront() {
    visible = true;
    journal.push_back(std::string("makeKeyAndOrderFront movesToActiveSpace=") +
                      (movesToActiveSpace ? "true" : "false"));
}

void SimAppWindow::close() {
    visible = false;
    journal.push_back("close");
    if (form)
        for (const FormSection& s : form->sections)
            for (const FormRow& r : s.rows)
                if (r.disappeared) r.disappeared();
}

void SimAppWindow::setMovesToActiveSpace(bool moves) {
    movesToActiveSpace = moves;
    journal.push_back(std::string("setMovesToActiveSpace ") + (moves ? "true" : "false"));
}

void SimAppWindow::clearFocus() {
    focusedControl = false;
    focusClearedAt.push_back(loop_.now());
}

bool SimAppWindow::scrollToTop() {
    if (!hasScrollArea) return false;
    scrollY = 0;
    return true;
}

const FormRow* SimAppWindow::row(FormRow::Kind kind, const std::string& label) const {
    if (!form) return nullptr;
    for (const FormSection& s : form->sections)
        for (const FormRow& r : s.rows)
            if (r.kind == kind && r.text == label && shown(r)) return &r;
    return nullptr;
}

bool SimAppWindow::toggle(const std::string& label, bool on) {
    const FormRow* r = row(FormRow::Kind::Toggle, label);
    if (r) r->setOn(on);
    return r;
}

std::optional<bool> SimAppWindow::toggleState(const std::string& label) const {
    const FormRow* r = row(FormRow::Kind::Toggle, label);
    return r ? std::optional<bool>(r->isOn()) : std::nullopt;
}

bool SimAppWindow::pick(const std::string& label, double value) {
    const FormRow* r = row(FormRow::Kind::Picker, label);
    if (r) r->select(value);
    return r;
}

bool SimAppWindow::press(const std::string& buttonText) {
    if (about && buttonText == about->closeButton) {
        close();
        return true;
    }
    if (!form) return false;
    if (buttonText == form->doneButton) {
        close();
        return true;
    }
    for (const FormSection& s : form->sections)
        for (const FormRow& r : s.rows) {
            if (r.kind != FormRow::Kind::Line || !shown(r)) continue;
            for (const FormItem& i : r.items())
                if (i.kind == FormItem::Kind::Button && i.text == buttonText) {
                    i.action();
                    return true;
                }
        }
    return false;
}

std::vector<std::string> SimAppWindow::texts() const {
    std::vector<std::string> out;
    if (about) out = {about->heading, about->versionLine, about->credit, about->tagline, about->closeButton};
    if (!form) return out;
    for (const FormSection& s : form->sections)
        for (const FormRow& r : s.rows) {
            if (!shown(r)) continue;
            if (r.kind != FormRow::Kind::Line) {
                out.push_back(r.text);
                continue;
            }
            for (const FormItem& i : r.items())
                if (i.kind != FormItem::Kind::FlexibleSpace) out.push_back(i.text);
        }
    return out;
}

std::vector<std::string> SimAppWindow::sectionHeaders() const {
    std::vector<std::string> out;
    if (form)
        for (const FormSection& s : form->sections) out.push_back(s.header);
    return out;
}

std::shared_ptr<AppWindow> SimAppWindowFactory::makeFormWindow(Form form) {
    auto w = std::make_shared<SimAppWindow>(loop_, screens_, titleBar, nextFittingSize, std::move(form), std::nullopt);
    made.push_back(w);
    return w;
}

std::shared_ptr<AppWindow> SimAppWindowFactory::makeAboutWindow(AboutContent content) {
    auto w = std::make_shared<SimAppWindow>(loop_, screens_, titleBar, nextFittingSize, std::nullopt,
                                            std::move(content));
    made.push_back(w);
    return w;
}

}  // namespace loftwing
