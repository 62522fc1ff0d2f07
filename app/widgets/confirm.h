#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class Navigator;

// Asks a yes-or-no question in a dialog: `title` (may be empty) over `text`,
// "Cancel" and a filled `confirmText`. True only when the member confirmed;
// closing the dialog any other way answers no. Texts arrive translated.
QCoro::Task<bool> confirm(Navigator* navigator, QString title, QString text, QString confirmText);
