#pragma once
// The printer the user chooses in a print dialog becomes the default destination of every program
// the user runs, through the CUPS user defaults (lpoptions).

#include <QString>

namespace print {

// False when the defaults could not be written.
bool setDefaultPrinter(const QString &printer);

} // namespace print
