#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include <initializer_list>

// A row of buttons centred under a dialog's content.
inline QHBoxLayout* CentredButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    row->addStretch();
    return row;
}

// The "&OK" (default) and "&Cancel" buttons of a small modal prompt, named OKBtn and
// CancelBtn and tied to accept and reject; their row is returned for the layout.
inline QHBoxLayout* AddOkCancel(QDialog* dialog, QWidget* parent, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("&OK"), parent);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"), parent);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return CentredButtonRow({ok, cancel});
}
