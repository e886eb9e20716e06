#pragma once

#include <QString>

class QWidget;

// Dresses a dialog in the skin pictures under skin/Form beside the executable: every image
// control named after a frame piece (Head_left, Head_Center, top_Center, bottom_right, imglogo,
// ...; names compared without regard to letter case) gets its picture, and the buttons btnok,
// btncancel and btnclose get their normal, mouse-over and pressed pictures. Pictures that are
// missing leave the control as it is, so a dialog stays usable without a skin.
void ApplySkin(QWidget* window);

// Dresses every open dialog of the program again, after the scheme changed.
void ApplySkinToOpenDialogs();

// The skin picture of a control name ("Head_Center" -> ".../skin/Form/head_mid.bmp"), or an
// empty text when the name is not a frame piece or the picture is missing.
QString SkinPictureFor(const QString& controlName);
