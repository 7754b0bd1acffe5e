#pragma once
// The printer list of the print dialogs and the printer-setup dialog of their runs.

#include <QString>

class QComboBox;
class QPrinter;
class QWidget;

namespace print {

// Fills `box` with the installed printers, the program's printer shown (the default one while
// the program has none); false when no printer is installed.
bool fillPrinterBox(QComboBox *box, const QString *programPrinter);
// The program prints on `printer` from now on, and so does every program of the user.
void choosePrinter(const QString &printer, QString *programPrinter);
// The platform's printer-setup dialog on `printer`; false when cancelled.
bool askPrinter(QPrinter &printer, QWidget *parent);

} // namespace print
