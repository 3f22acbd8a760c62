#pragma once

#include <QPoint>
#include <QRect>

class QScrollArea;
class QWidget;

// Keeps top-level windows inside the part of the screen that windows may take (the available
// area, without panels and docks), at any scale: a window designed larger than that opens
// smaller, its content scrolling, rather than with its buttons off the screen.
namespace screenfit {

// A frameless scroll area holding `content`, to take its place in the window: the content
// keeps at least its minimum size and scrolls when the window is smaller; otherwise it fills
// the area. Its size hint is the content's, however large.
[[nodiscard]] QScrollArea* scrollable(QWidget* content);

// The available area of the screen `near`'s window is on (the primary screen without one).
[[nodiscard]] QRect availableArea(const QWidget* near);

// Shrinks `window` (a top-level one) where needed so that its frame fits into `area`, and
// moves it so that its frame is centred on `centre` as far as the area allows. The frame is
// known once the native window exists (create()); before that the window alone is fitted.
void fit(QWidget& window, const QRect& area, QPoint centre);

// Enlarges `window` to `share` (0 to 1) of `area` in each direction where it is smaller: a
// window whose content has use for the room (a list, a chart) grows with the screen. fit()
// then keeps it inside.
void growTo(QWidget& window, const QRect& area, double share);

// fit() on the available area of `near`'s screen: centred over `near`'s window when given,
// else on that area. The window is then kept inside as keepInsideOnceFramed() says.
void fitOver(QWidget& window, const QWidget* near);

// For a while after `window` is shown, brings it back inside `area` whenever it lands partly
// outside: a window manager that frames a window only as it appears may keep the window where
// it was put and add the title bar above it, off the screen, with the close button.
void keepInsideOnceFramed(QWidget& window, const QRect& area);

} // namespace screenfit
