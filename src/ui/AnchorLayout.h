#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

// Places widgets at fixed design positions in a form of a fixed design size and keeps them
// anchored to the sides of the form when it is resized: a widget anchored to both opposite
// sides stretches, one anchored to the far side only moves with it, one anchored to the near
// side only (the default) stays put.
class AnchorLayout final : public QLayout {
public:
    enum Anchor { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8 };
    Q_DECLARE_FLAGS(Anchors, Anchor)
    static constexpr Anchors TopLeft{Left | Top};
    static constexpr Anchors All{Left | Top | Right | Bottom};

    // Whether a widget may grow wider than its place to show its whole text (a label drawn in
    // a wider font than the design's), and to which side.
    enum class Fit { Exact, GrowRight, GrowLeft };

    AnchorLayout(QWidget* form, QSize designSize);
    ~AnchorLayout() override;

    // Adds `widget` at `designRect` (left, top, width, height in the design size).
    void addWidget(QWidget* widget, QRect designRect, Anchors anchors = TopLeft,
                   Fit fit = Fit::Exact);

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        QRect design;
        Anchors anchors;
        Fit fit;
    };

    QSize m_designSize;
    std::vector<Entry> m_entries;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Anchors)
