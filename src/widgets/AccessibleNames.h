#pragma once

#include <QStringList>

class QWidget;

// The controls of a window a screen reader could not name: every shown control the user can
// press, type in, choose in or move (buttons, boxes, fields, sliders, lists, tabs) whose
// accessible name is empty, as "objectName (role)" in the order of the accessible tree.
QStringList UnnamedControls(QWidget* window);
