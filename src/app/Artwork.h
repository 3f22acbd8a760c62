#pragma once

#include <QPixmap>
#include <QSize>

// The main window's pictures, drawn rather than shipped.

// A dark background that the window's white and light grey texts read well on.
[[nodiscard]] QPixmap backgroundArt(QSize size);

// A chat bubble, the decoration beside the log; transparent around it.
[[nodiscard]] QPixmap chatBubbleArt(QSize size);
