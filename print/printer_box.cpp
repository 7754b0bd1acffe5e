/*
 * Helpers for the printer choice in print dialogs: listing installed printers, storing the chosen
 * one, and showing the platform's setup dialog.
 */
#include "print/printer_box.h"

#include "print/printer_choice.h"

#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace print {

bool fillPrinterBox(QComboBox *box, const QString *programPrinter)
{
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // Items are appended, so the box is expected to be empty beforehand.
    box->addItems(printers);
    QString current = programPrinter ? *programPrinter : QString();
    // The default printer is used when the program has no printer or its printer is not installed.
    if (!printers.contains(current))
        current = QPrinterInfo::defaultPrinterName();
    // When even the default is not listed, `indexOf` gives -1 and the first printer is shown.
    box->setCurrentIndex(std::max(0, int(printers.indexOf(current))));
    return !printers.isEmpty();
}

void choosePrinter(const QString &printer, QString *programPrinter)
{
    if (programPrinter)
        *programPrinter = printer;
    setDefaultPrinter(printer);
}

bool askPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace print
