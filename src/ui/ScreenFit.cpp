#include "ScreenFit.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// QScrollArea bounds its size hint to a few dozen lines of text, which would shrink a window
// that is sized from its hint; this one asks for the whole content.
class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    [[nodiscard]] QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

// How long after a window is shown its frame may still arrive.
constexpr qint64 FramingMs = 3000;

// Watches a window's first moves after it is shown (see keepInsideOnceFramed()).
class FrameWatch final : public QObject {
public:
    static inline const QString Name = QStringLiteral("screenFitFrameWatch");

    FrameWatch(QWidget& window, const QRect& area)
        : QObject(&window), m_window(window), m_area(area) {
        setObjectName(Name);
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window)
            return false;
        if (event->type() == QEvent::Show) {
            m_shown.start();
            // A frame that comes without moving the window moves nothing: looked at again a
            // few times while it may still come.
            for (const int ms : {100, 500, 1500, int(FramingMs)})
                QTimer::singleShot(ms, this, [this] { check(); });
        }
        if ((event->type() == QEvent::Show || event->type() == QEvent::Move ||
             event->type() == QEvent::Resize) &&
            m_shown.isValid() && m_shown.elapsed() < FramingMs)
            // After the event: the frame the platform reports is then the one it moved by.
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    void check() {
        if (!m_window.isVisible() || m_area.contains(m_window.frameGeometry()))
            return;
        screenfit::fit(m_window, m_area, m_window.frameGeometry().center());
    }

    QWidget& m_window;
    const QRect m_area;
    QElapsedTimer m_shown;
};

} // namespace

namespace screenfit {

QScrollArea* scrollable(QWidget* content) {
    auto* area = new FittingScrollArea;
    area->setObjectName(QStringLiteral("screenFitScroll"));
    area->setFrameShape(QFrame::NoFrame);
    // A click on a control that takes no focus (a button kept from committing a cell being
    // edited) must not hand the focus to the area instead.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

QRect availableArea(const QWidget* near) {
    const QScreen* screen = near ? near->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit(QWidget& window, const QRect& area, QPoint centre) {
    if (area.isEmpty())
        return;
    const QMargins frame =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize room = area.size().shrunkBy(frame);
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    QRect outer = QRect(QPoint(), window.size()).marginsAdded(frame);
    outer.moveCenter(centre);
    // Kept inside the area, the top left corner first should the window still be larger.
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() - outer.width() + 1)));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() - outer.height() + 1)));
    window.move(outer.topLeft());
}

void growTo(QWidget& window, const QRect& area, double share) {
    if (area.isEmpty())
        return;
    const QSize room(int(area.width() * share), int(area.height() * share));
    window.resize(window.size().expandedTo(room).boundedTo(window.maximumSize()));
}

void fitOver(QWidget& window, const QWidget* near) {
    const QRect area = availableArea(near ? near : &window);
    fit(window, area, near ? near->window()->frameGeometry().center() : area.center());
    keepInsideOnceFramed(window, area);
}

void keepInsideOnceFramed(QWidget& window, const QRect& area) {
    if (area.isEmpty() || window.findChild<QObject*>(FrameWatch::Name, Qt::FindDirectChildrenOnly))
        return;
    new FrameWatch(window, area);
}

} // namespace screenfit
