#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The main window's pictures, drawn rather than shipped.

// A dark background that the window's white and light grey texts read well on.
[[nodiscard]] QPixmap backgroundArt(QSize size);

// A chat bubble, the decoration beside the log; transparent around it.
[[nodiscard]] QPixmap chatBubbleArt(QSize size);

// The program's icon: the icon theme's (installed with the program), or the chat bubble on the
// dark background where the theme has none (a program run from its build folder).
[[nodiscard]] QIcon programIcon();
