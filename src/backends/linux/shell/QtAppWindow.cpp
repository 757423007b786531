#include "backends/linux/shell/QtAppWindow.h"

#include "backends/linux/shell/QtAppWindowFactory.h"

#include "kestrin/windows/KestrinApplicationMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace loftwing {

namespace {

// The secondary text style: the text colour half way to the background.
QColor dimmed(const QPalette& p) {
    const QColor t = p.color(QPalette::WindowText);
    const QColor b = p.color(QPalette::Window);
    return QColor((t.red() + b.red()) / 2, (t.green() + b.green()) / 2, (t.blue() + b.blue()) / 2);
}

QColor colourOf(FormItem::Colour c, const QPalette& p) {
    switch (c) {
    case FormItem::Colour::Secondary: return dimmed(p);
    case FormItem::Colour::Orange: return QColor(0xd9, 0x6a, 0x00);
    case FormItem::Colour::Green: return QColor(0x24, 0x8a, 0x3d);
    default: return p.color(QPalette::WindowText);
    }
}

// The caption style: a smaller font.
void makeCaption(QWidget* w) {
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    w->setFont(f);
}

void paint(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

QLabel* dimmedCaption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    makeCaption(l);
    paint(l, dimmed(l->palette()));
    return l;
}

}  // namespace

// The top-level widget: closing it only hides it, and the rows hear that
// they left the screen.
class QtAppWindow::Window : public QWidget {
public:
    explicit Window(QtAppWindow& owner) : owner_(owner) {}
    void closeEvent(QCloseEvent* event) override {
        event->accept();  // hidden, not deleted
        owner_.leftTheScreen();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        noteTitleBar();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        noteTitleBar();
    }
    void noteTitleBar() {
        const int chrome = frameGeometry().height() - geometry().height();
        if (chrome > 0) owner_.factory_.sawTitleBar(chrome);
    }

private:
    QtAppWindow& owner_;
};

QtAppWindow::QtAppWindow(QtAppWindowFactory& factory, std::optional<Form> form, std::optional<AboutContent> about)
    : factory_(factory), form_(std::move(form)), about_(std::move(about)) {
    auto* w = new Window(*this);
    window_ = w;
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setFocusPolicy(Qt::StrongFocus);  // the window itself may hold the focus, so no control must
    w->setObjectName(form_ ? "settingsWindow" : "aboutWindow");
    if (form_) buildForm();
    else buildAbout();

    // Linux has no application-wide menu bar: the application menu's quit
    // command is a shortcut of each of our windows, Ctrl for Command. The
    // edit commands are the focused field's own (Qt's standard keys).
    const KestrinApplicationMenu::Item quitItem = KestrinApplicationMenu::quitItem(factory_.system());
    auto* quit = new QShortcut(QKeySequence(QString("Ctrl+") + QChar(quitItem.key).toUpper()), w);
    Application* app = &factory_.application();
    QObject::connect(quit, &QShortcut::activated, w, [app] { app->terminate(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    QObject::connect(escape, &QShortcut::activated, w, [this] { close(); });
    w->winId();  // the native window now, so that its screen changes can be followed
    if (QWindow* handle = w->windowHandle()) {
        QObject::connect(handle, &QWindow::screenChanged, w, [this](QScreen*) {
            if (onScreenChanged) onScreenChanged();
        });
    }
    rereadNow();
}

QtAppWindow::~QtAppWindow() {
    *alive_ = false;
    delete window_.data();
}

void QtAppWindow::buildForm() {
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(window_);
    scroll_->setObjectName("settingsScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 8 + 12, 20, 12);
    column->setSpacing(6);
    for (const FormSection& section : form_->sections) {
        if (!section.header.empty()) {
            auto* header = new QLabel(QString::fromStdString(section.header), content_);
            QFont f = header->font();
            f.setBold(true);
            header->setFont(f);
            column->addSpacing(6);
            column->addWidget(header);
        }
        auto* group = new QFrame(content_);
        group->setFrameShape(QFrame::StyledPanel);
        group->setAutoFillBackground(true);
        group->setBackgroundRole(QPalette::Base);
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(12, 8, 12, 10);
        rows->setSpacing(0);
        bool first = true;
        for (const FormRow& row : section.rows) {
            QWidget* r = buildRow(row);
            r->layout()->setContentsMargins(0, first ? 0 : (row.joinsPrevious ? 3 : 10), 0, 0);
            rows->addWidget(r);
            first = false;
        }
        column->addWidget(group);
    }
    column->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_, 1);

    bar_ = new QWidget(window_);
    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->addStretch(1);
    auto* done = new QPushButton(QString::fromStdString(form_->doneButton), bar_);
    done->setObjectName("doneButton");
    done->setAutoDefault(false);
    QObject::connect(done, &QPushButton::clicked, window_, [this] { close(); });
    bar->addWidget(done);
    outer->addWidget(bar_);
}

QWidget* QtAppWindow::buildRow(const FormRow& row) {
    auto* w = new QWidget(content_);
    const QString text = QString::fromStdString(row.text);
    auto isShown = row.isShown;
    switch (row.kind) {
    case FormRow::Kind::Toggle: {
        auto* l = new QHBoxLayout(w);
        l->addWidget(new QLabel(text, w));
        l->addStretch(1);
        auto* box = new QCheckBox(w);
        box->setAccessibleName(text);
        box->setObjectName("toggle:" + text);
        l->addWidget(box);
        QObject::connect(box, &QCheckBox::toggled, w, [this, set = row.setOn](bool on) {
            set(on);
            refresh();
        });
        rereaders_.push_back([w, box, get = row.isOn, isShown] {
            const QSignalBlocker quiet(box);
            box->setChecked(get());
            w->setVisible(!isShown || isShown());
        });
        break;
    }
    case FormRow::Kind::Picker: {
        auto* l = new QHBoxLayout(w);
        l->addWidget(new QLabel(text, w));
        l->addStretch(1);
        auto* combo = new QComboBox(w);
        combo->setAccessibleName(text);
        combo->setObjectName("picker:" + text);
        for (const FormOption& o : row.options) combo->addItem(QString::fromStdString(o.text), o.value);
        l->addWidget(combo);
        QObject::connect(combo, &QComboBox::activated, w, [this, combo, select = row.select](int index) {
            select(combo->itemData(index).toDouble());
            refresh();
        });
        rereaders_.push_back([w, combo, get = row.selectedValue, isShown] {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(combo->findData(get()));
            w->setVisible(!isShown || isShown());
        });
        break;
    }
    case FormRow::Kind::Caption: {
        auto* l = new QVBoxLayout(w);
        l->addWidget(dimmedCaption(text, w));
        rereaders_.push_back([w, isShown] { w->setVisible(!isShown || isShown()); });
        break;
    }
    case FormRow::Kind::Line: {
        auto* l = new QHBoxLayout(w);
        l->setSpacing(8);
        rereaders_.push_back([this, w, row] {
            fillLine(w, row);
            w->setVisible(!row.isShown || row.isShown());
        });
        break;
    }
    }
    return w;
}

void QtAppWindow::fillLine(QWidget* line, const FormRow& row) {
    auto* l = static_cast<QHBoxLayout*>(line->layout());
    // Built anew from the row's items; the old widgets go once their events are over.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const FormItem& item : row.items()) {
        const QString text = QString::fromStdString(item.text);
        QWidget* made = nullptr;
        switch (item.kind) {
        case FormItem::Kind::FlexibleSpace: l->addStretch(1); continue;
        case FormItem::Kind::Label:
        case FormItem::Kind::Text: {
            auto* label = new QLabel(item.symbol.empty() ? text : QString::fromUtf8("\u2714 ") + text, line);
            if (item.monospacedDigits) label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            paint(label, colourOf(item.colour, label->palette()));
            made = label;
            break;
        }
        case FormItem::Kind::Button: {
            auto* button = new QPushButton(text, line);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, line, [this, action = item.action] {
                action();
                refresh();
            });
            made = button;
            break;
        }
        }
        made->setObjectName("item:" + text);
        if (item.font == FormItem::Font::Caption) makeCaption(made);
        l->addWidget(made);
    }
}

void QtAppWindow::buildAbout() {
    auto* column = new QVBoxLayout(window_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* image = new QLabel(window_);
        image->setPixmap(icon.pixmap(64, 64));
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto* heading = new QLabel(QString::fromStdString(about_->heading), window_);
    QFont hf = heading->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.5);
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* version = dimmedCaption(QString::fromStdString(about_->versionLine), window_);
    version->setObjectName("aboutVersion");
    version->setAlignment(Qt::AlignHCenter);
    column->addWidget(version);
    auto* divider = new QFrame(window_);
    divider->setObjectName("aboutDivider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(40, 0, 40, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    auto* credits = new QVBoxLayout;
    credits->setSpacing(4);
    auto* credit = new QLabel(QString::fromStdString(about_->credit), window_);
    makeCaption(credit);
    QFont cf = credit->font();
    cf.setWeight(QFont::Medium);
    credit->setFont(cf);
    credit->setAlignment(Qt::AlignHCenter);
    credit->setWordWrap(true);
    credits->addWidget(credit);
    auto* tagline = dimmedCaption(QString::fromStdString(about_->tagline), window_);
    tagline->setAlignment(Qt::AlignHCenter);
    credits->addWidget(tagline);
    column->addLayout(credits);
    auto* closeButton = new QPushButton(QString::fromStdString(about_->closeButton), window_);
    closeButton->setObjectName("doneButton");
    closeButton->setAutoDefault(false);
    QObject::connect(closeButton, &QPushButton::clicked, window_, [this] { close(); });
    column->addWidget(closeButton, 0, Qt::AlignHCenter);
    window_->setFixedWidth(300);
}

void QtAppWindow::setTitle(const std::string& title) { window_->setWindowTitle(QString::fromStdString(title)); }

std::string QtAppWindow::title() const { return window_->windowTitle().toStdString(); }

Size QtAppWindow::fittingSize() {
    if (!form_) {
        window_->layout()->activate();
        const QSize s = window_->layout()->sizeHint();
        return {300, static_cast<double>(window_->layout()->hasHeightForWidth() ? window_->layout()->heightForWidth(300)
                                                                                : s.height())};
    }
    // A hidden window's layouts keep the size hints their items had when
    // first asked (a change inside a row reaches its parents' layouts only
    // once the window is visible): every item is asked afresh.
    window_->ensurePolished();
    for (QWidget* c : content_->findChildren<QWidget*>()) c->updateGeometry();
    for (QLayout* l : content_->findChildren<QLayout*>()) l->invalidate();
    content_->layout()->invalidate();
    content_->layout()->activate();
    // Never narrower than the widest row can be (a word-wrapped caption's
    // hint alone may be narrower), plus the room of the scroll bar.
    QSize s = content_->layout()->sizeHint().expandedTo(content_->layout()->minimumSize());
    const int width = s.width() + scroll_->verticalScrollBar()->sizeHint().width();
    const int height = (content_->layout()->hasHeightForWidth() ? content_->layout()->heightForWidth(s.width())
                                                                : s.height()) +
                       bar_->sizeHint().height();
    return {static_cast<double>(width), static_cast<double>(height)};
}

Size QtAppWindow::contentSize() const { return {double(window_->width()), double(window_->height())}; }

void QtAppWindow::setContentSize(Size size) {
    window_->setFixedSize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

int QtAppWindow::titleBarHeight() const {
    const int chrome = window_->frameGeometry().height() - window_->geometry().height();
    return chrome > 0 ? chrome : static_cast<int>(factory_.titleBarHeight());
}

Rect QtAppWindow::frame() const {
    const QRect g = window_->geometry();
    const QRect f = window_->frameGeometry();
    // Before the window manager has framed it, the title bar it will get.
    const int top = f.height() > g.height() ? g.y() - f.y() : titleBarHeight();
    const double width = f.width() > g.width() ? f.width() : g.width();
    const double height = g.height() + (f.height() > g.height() ? f.height() - g.height() : top);
    const double x = f.width() > g.width() ? f.x() : g.x();
    const double y = g.y() - top;
    return Rect(x, factory_.screens().primaryHeight() - (y + height), width, height);
}

void QtAppWindow::setFrame(const Rect& frame) {
    const Rect now = this->frame();
    setContentSize(
        {frame.width() - (now.width() - contentSize().width), frame.height() - (now.height() - contentSize().height)});
    setFrameOrigin(frame.origin);
}

void QtAppWindow::setFrameOrigin(Point origin) {
    const Rect f = frame();
    double topY = factory_.screens().primaryHeight() - (origin.y + f.height());
    // Until the window manager has framed the window, Qt places the client
    // area where asked, not its frame: the title bar goes above that point.
    if (window_->frameGeometry().height() <= window_->geometry().height()) topY += titleBarHeight();
    window_->move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(topY)));
}

std::optional<Screen> QtAppWindow::screen() { return factory_.screens().screenHoldingMostOf(frame()); }

void QtAppWindow::center() {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = window_->frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        window_->move(r.topLeft());
    }
}

bool QtAppWindow::isVisible() const { return window_->isVisible(); }

void QtAppWindow::makeKeyAndOrderFront() {
    if (!window_->isVisible() && movesToActiveSpace_) moveToCurrentDesktop();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtAppWindow::moveToCurrentDesktop() {
    // Not mapped yet: the window manager learns where it is to appear (the
    // window system's business: the backend's desktops).
    factory_.desktops().showOnCurrentDesktop(window_->winId());
}

void QtAppWindow::close() {
    if (window_->isVisible()) window_->close();  // closeEvent tells the rows
    else leftTheScreen();
}

void QtAppWindow::leftTheScreen() {
    if (!form_) return;
    for (const FormSection& s : form_->sections)
        for (const FormRow& r : s.rows)
            if (r.disappeared) r.disappeared();
    refresh();
}

void QtAppWindow::clearFocus() {
    if (QWidget* f = window_->focusWidget(); f && f != window_) f->clearFocus();
    window_->setFocus(Qt::OtherFocusReason);
}

bool QtAppWindow::scrollToTop() {
    if (!scroll_) return false;
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->minimum());
    return true;
}

void QtAppWindow::refresh() {
    // After the event that asked for it: a button may be asking from its own click.
    if (rereadPending_) return;
    rereadPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, window_, [this, alive] {
        if (alive.expired()) return;
        rereadPending_ = false;
        rereadNow();
    });
}

void QtAppWindow::rereadNow() {
    for (auto& reread : rereaders_) reread();
}

}  // namespace loftwing
