/*
 * Builds the "Book For" submenu with one checkable action per target in one action group, each
 * action carrying its target's integer as data. Choosing an action sets the project's target,
 * unless the target needs a Windows reader that the support archive lacks. Each time the menu is
 * about to show, the ticks are reset from the project's current target.
 */
#include "project/BookTargetMenu.h"

#include "compiler/BookCompiler.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "project/BookProject.h"

#include <QActionGroup>
#include <QMenu>

QMenu* AddBookTargetMenu(QMenu* parent, TBookProject& project, std::function<QString()> supportArchive)
{
    QMenu* menu = parent->addMenu(QStringLiteral("Book &For"));
    menu->setObjectName(QStringLiteral("BookForMi"));
    auto* group = new QActionGroup(menu);
    for (const TBookTarget target : {TBookTarget::Linux, TBookTarget::Windows, TBookTarget::Both}) {
        QAction* item = Commands::action(
            menu, QStringLiteral("BookFor") + BookTargetWord(target), BookTargetCaption(target),
            [&project, target, supportArchive] {
                // supportArchive is called when an item is chosen, not when the menu is built, so
                // it reflects the archive in use at that moment; Windows and Both both need the
                // reader.
                if (TargetsWindows(target) && !TBookCompiler::HasWindowsReader(supportArchive())) {
                    Dialogs().MessageDlg(CompileMessages::NoWindowsReader, TMsgDlgType::mtInformation, mbOK);
                    return; // the tick goes back to the project's choice when the menu opens
                }
                project.SetBookTarget(target);
            });
        item->setCheckable(true);
        // This integer is what the aboutToShow handler compares with project.BookTarget to decide
        // which item is ticked.
        item->setData(int(target));
        item->setStatusTip(
            target == TBookTarget::Both
                ? QStringLiteral("Create Book makes a Windows book and, beside it, a Linux book "
                                 "ending in .run")
                : QStringLiteral("Create Book makes a book for ") + BookTargetCaption(target).remove(u'&'));
        group->addAction(item);
        menu->addAction(item);
    }
    // After a refused choice the group has already ticked the refused item; resetting on every
    // open shows the project's real choice again.
    Commands::connect(menu, &QMenu::aboutToShow, menu, [menu, &project] {
        for (QAction* item : menu->actions())
            item->setChecked(item->data().toInt() == int(project.BookTarget));
    });
    return menu;
}
