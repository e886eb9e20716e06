// The main window's keys: menu mnemonics, the window-wide shortcuts of the commands (shown in the
// menus and the buttons' tooltips), and the preview's keys for keys no control took.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include "app/MainFrm.h"

namespace {

// Puts the mnemonic before the first letter of the text (before a tab) that is letter; a text
// without it stays as it is.
QString WithMnemonic(const QString& text, QChar letter) {
    if (text.contains('&')) return text;
    const int tab = text.indexOf('\t');
    const int at = text.left(tab < 0 ? text.size() : tab).indexOf(letter);
    if (at < 0) return text;
    QString marked = text;
    marked.insert(at, '&');
    return marked;
}

// The menu's title with a mnemonic on its first letter.
void MarkMenu(QMenu* menu) {
    const QString title = menu->title();
    for (int i = 0; i < title.size(); ++i) {
        if (title[i].isLetter()) {
            menu->setTitle(WithMnemonic(title, title[i]));
            return;
        }
    }
}

// A key for an action: the text drops a written key, the menu shows the real one, and the key
// works anywhere in the window while the command applies.
void GiveKeys(QWidget* window, QAction* action, const QList<QKeySequence>& keys) {
    action->setText(action->text().section('\t', 0, 0));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
}

QString KeyText(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

}  // namespace

void TMainFrm::InstallKeys() {
    for (QAction* menu : mnuMain->actions())
        if (menu->menu()) MarkMenu(menu->menu());
    const struct {
        QAction* Action;
        char Letter;
    } mnemonics[] = {
        {actAddFiles, 'F'},  {actAddFolder, 'o'},      {actFileInfo, 'I'},   {actConvert, 'S'},
        {actExit, 'x'},      {actDuplicate, 'D'},      {actEdit, 'E'},       {actClip, 'C'},
        {actMerge, 'M'},     {actCheckAll, 'k'},       {actUncheckAll, 'U'}, {actRemove, 'R'},
        {actClearAll, 'l'},  {actRename, 'n'},         {actOption, 'O'},     {actCustomize, 'C'},
        {actSmallIcon, 'S'}, {actThumbnails, 'T'},     {actHelp, 'H'},       {actUpdate, 'U'},
        {actAbout, 'A'},     {actFileProperties, 'P'}, {actTracks, 'T'},     {actWatchFolder, 'W'},
    };
    for (const auto& m : mnemonics) m.Action->setText(WithMnemonic(m.Action->text(), QLatin1Char(m.Letter)));

    const QKeySequence addFiles(Qt::CTRL | Qt::Key_O);
    const QKeySequence addFolder(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    const QKeySequence convert(Qt::CTRL | Qt::Key_Return);
    GiveKeys(this, actAddFiles, {addFiles});
    GiveKeys(this, actAddFolder, {addFolder});
    GiveKeys(this, actConvert, {convert, QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Wherever the list's commands apply, not only in the list; a text field keeps its own Del.
    GiveKeys(this, actRemove, {QKeySequence(Qt::Key_Delete)});
    GiveKeys(this, actRename, {QKeySequence(Qt::Key_F2)});

    btnFile->setToolTip(QStringLiteral("%1 (%2)").arg(btnFile->toolTip(), KeyText(addFiles)));
    btnRemove->setToolTip(
        QStringLiteral("%1 (%2)").arg(btnRemove->toolTip(), KeyText(QKeySequence(Qt::Key_Delete))));
    btnConverter->setToolTip(QStringLiteral("Convert (%1)").arg(KeyText(convert)));
    playerFrm_.btnPlay->setToolTip(QStringLiteral("Play (Space)"));
    playerFrm_.btnPause->setToolTip(QStringLiteral("Pause (Space)"));
    btnNextFrame->setToolTip(QStringLiteral("Next frame (Right)"));

    // The track menu is read right after the picture controls.
    if (playerFrm_.btnTracks) QWidget::setTabOrder(btnNextFrame, playerFrm_.btnTracks);
    playerFrm_.PlayPause = [this] { Play(); };
    playerFrm_.StepForward = [this] { NextFrame(); };
}

void TMainFrm::keyPressEvent(QKeyEvent* event) {
    // Keys no control took: the preview's (the list keeps Space for its check boxes).
    if (canPlay_ || previewLoaded_) {
        if (playerFrm_.HandleKey(event->key(), event->modifiers())) return;
    }
    QWidget::keyPressEvent(event);
}
