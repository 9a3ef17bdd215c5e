#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;
class TBookProject;

// The "Book &For" menu of the organiser and the main window: Linux, Windows, or both, the
// project's choice ticked each time the menu opens. Choosing Windows in a copy whose
// support archive holds no Windows reader says so and leaves the choice as it was.
// `supportArchive` gives the support archive the compiler will use.
QMenu* AddBookTargetMenu(QMenu* parent, TBookProject& project, std::function<QString()> supportArchive);
