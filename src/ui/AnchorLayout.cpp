#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace {

// One axis of a placement: the design start and length, whether the near and far sides are
// anchored, and how much the form has grown (negative: shrunk) along the axis.
struct Span {
    int start;
    int length;
};

Span place(int start, int length, bool nearSide, bool farSide, int growth) {
    if (nearSide && farSide)
        return {start, std::max(0, length + growth)};
    if (farSide)
        return {start + growth, length};
    return {start, length};
}

// The smallest form extent along one axis at which the widget is still whole: a stretching
// widget may shrink to nothing, a moving one must not pass the near edge.
int neededExtent(int start, int length, bool nearSide, bool farSide, int designExtent) {
    if (nearSide && farSide)
        return designExtent - length;
    if (farSide)
        return designExtent - start;
    return start + length;
}

} // namespace

AnchorLayout::AnchorLayout(QWidget* form, QSize designSize)
    : QLayout(form), m_designSize(designSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnchorLayout::~AnchorLayout() = default;

void AnchorLayout::addWidget(QWidget* widget, QRect designRect, Anchors anchors, Fit fit) {
    addChildWidget(widget);
    m_entries.push_back({std::make_unique<QWidgetItem>(widget), designRect, anchors, fit});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    // Items added without a design position stay where they were put, unanchored.
    const QRect where = item->widget() ? item->widget()->geometry() : QRect();
    m_entries.push_back({std::unique_ptr<QLayoutItem>(item), where, TopLeft, Fit::Exact});
}

int AnchorLayout::count() const {
    return static_cast<int>(m_entries.size());
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].item.get();
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    auto it = m_entries.begin() + index;
    QLayoutItem* item = it->item.release();
    m_entries.erase(it);
    return item;
}

QSize AnchorLayout::sizeHint() const {
    return m_designSize;
}

QSize AnchorLayout::minimumSize() const {
    QSize needed(0, 0);
    for (const Entry& e : m_entries) {
        needed.setWidth(
            std::max(needed.width(), neededExtent(e.design.x(), e.design.width(), e.anchors & Left,
                                                  e.anchors & Right, m_designSize.width())));
        needed.setHeight(
            std::max(needed.height(), neededExtent(e.design.y(), e.design.height(), e.anchors & Top,
                                                   e.anchors & Bottom, m_designSize.height())));
    }
    return needed;
}

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int dx = rect.width() - m_designSize.width();
    const int dy = rect.height() - m_designSize.height();
    for (const Entry& e : m_entries) {
        Span h = place(e.design.x(), e.design.width(), e.anchors & Left, e.anchors & Right, dx);
        if (e.fit != Fit::Exact && e.item->widget()) {
            const int missing = e.item->widget()->sizeHint().width() - h.length;
            if (missing > 0) {
                if (e.fit == Fit::GrowLeft)
                    h.start = std::max(0, h.start - missing);
                h.length += missing;
            }
        }
        const Span v =
            place(e.design.y(), e.design.height(), e.anchors & Top, e.anchors & Bottom, dy);
        const QRect r(rect.x() + h.start, rect.y() + v.start, h.length, v.length);
        // A widget goes exactly where it is placed, whatever its size hints say.
        if (QWidget* w = e.item->widget())
            w->setGeometry(r);
        else
            e.item->setGeometry(r);
    }
}
