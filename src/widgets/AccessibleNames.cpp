/*
 * Walks a window's accessible tree depth-first and collects every visible interactive control
 * whose accessible name is blank. Each is described by its object name, or its class name when it
 * has none, plus its role number.
 */
#include "widgets/AccessibleNames.h"

#include <QAccessible>
#include <QWidget>

namespace {

bool Interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Dial:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

// The rows of a list are named by their own text; what matters is the list's name.
bool HasOwnItems(QAccessible::Role role) {
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree ||
           role == QAccessible::ComboBox || role == QAccessible::PageTabList ||
           role == QAccessible::MenuBar || role == QAccessible::ScrollBar;
}

QString Describe(QAccessibleInterface* control) {
    QString name;
    if (QObject* object = control->object())
        name = object->objectName().isEmpty() ? object->metaObject()->className() : object->objectName();
    // The role is printed as the enum's integer value.
    return QStringLiteral("%1 (role %2)").arg(name).arg(static_cast<int>(control->role()));
}

void Walk(QAccessibleInterface* node, QStringList& unnamed, int depth) {
    // The depth cap bounds recursion, so nodes more than 64 levels down are never examined.
    if (!node || depth > 64) return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // A skipped child is not descended either, so nothing inside an invisible container is
        // reported.
        if (!child || !child->isValid() || child->state().invisible) continue;
        const QAccessible::Role role = child->role();
        if (Interactive(role) && child->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << Describe(child);
        // The container itself was already checked above. Only its item children are left out.
        if (!HasOwnItems(role)) Walk(child, unnamed, depth + 1);
    }
}

}  // namespace

QStringList UnnamedControls(QWidget* window) {
    QStringList unnamed;
    // A window with no accessible interface yields null, and Walk then returns an empty list.
    Walk(QAccessible::queryAccessibleInterface(window), unnamed, 0);
    return unnamed;
}
