#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

// A skin picture for a control: skin/Form/<name>.png beside the executable, or <name>@2x.png on a
// screen of higher density; when neither can be read, the picture painted in code. Its device
// pixel ratio is set, so deviceIndependentSize() is its size in the layout.
QPixmap LoadSkinPicture(const QString& name, qreal devicePixelRatio);

// The folders (under the data folder) that hold the skin's window pictures, first first: on the
// dark scheme its own set under skin/Form/Dark, then skin/Form.
QStringList SkinFormFolders();
