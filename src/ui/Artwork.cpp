/*
 * Paints the background, the chat bubble and the program icon at the size asked for; the icon is
 * the bubble laid over the background, drawn once per side length.
 */
#include "Artwork.h"

#include "platform/DesktopId.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap backgroundArt(QSize size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0.0, QColor(0x2B, 0x3A, 0x47));
    gradient.setColorAt(1.0, QColor(0x12, 0x1A, 0x21));
    p.fillRect(pixmap.rect(), gradient);
    return pixmap;
}

QPixmap chatBubbleArt(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal w = size.width();
    const qreal h = size.height();
    const QRectF body(w * 0.08, h * 0.10, w * 0.84, h * 0.62);
    QPainterPath bubble;
    bubble.addRoundedRect(body, w * 0.08, w * 0.08);
    QPainterPath tail;
    // The tail starts 2 px inside the body so that the union gives one outline with no seam: at
    // 100 by 100 the body ends at y 72, the tail starts at 70 and its tip is at 90.
    tail.moveTo(w * 0.22, body.bottom() - 2);
    tail.lineTo(w * 0.16, h * 0.90);
    tail.lineTo(w * 0.40, body.bottom() - 2);
    tail.closeSubpath();
    bubble = bubble.united(tail);

    p.setPen(QPen(QColor(0x25, 0xD3, 0x66), 4));
    p.setBrush(QColor(0x25, 0xD3, 0x66, 0x40));
    p.drawPath(bubble);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xC0));
    // At width 100 each dot is 7 wide and the centres are 12.6 apart.
    const qreal dot = w * 0.07;
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(body.center() + QPointF(i * dot * 1.8, 0), dot / 2, dot / 2);
    return pixmap;
}

QIcon programIcon() {
    QIcon drawn;
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        QPixmap square = backgroundArt(QSize(side, side));
        QPainter p(&square);
        p.drawPixmap(0, 0, chatBubbleArt(QSize(side, side)));
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        drawn.addPixmap(square);
    }
    return QIcon::fromTheme(KestrovaDesktopId, drawn);
}
