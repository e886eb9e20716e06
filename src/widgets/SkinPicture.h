#pragma once

#include <QPixmap>
#include <QString>

// A skin picture for a control: skin/Form/<name>.png beside the executable, or <name>@2x.png on a
// screen of higher density; when neither can be read, the picture painted in code. Its device
// pixel ratio is set, so deviceIndependentSize() is its size in the layout.
QPixmap LoadSkinPicture(const QString& name, qreal devicePixelRatio);
