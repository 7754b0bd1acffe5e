/*
 * Makes a printer the user's CUPS default by rewriting the user's destination list.
 */
#include "print/printer_choice.h"

#include <cups/cups.h>

#include <cstring>

namespace print {

bool setDefaultPrinter(const QString &printer)
{
    const QByteArray name = printer.toUtf8();
    cups_dest_t *dests = nullptr;
    // Starts from the destinations the user already has, with their options.
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Adds the printer when it is not in the list yet; the returned count includes it.
    count = cupsAddDest(name.constData(), nullptr, count, &dests);
    for (int i = 0; i < count; ++i)
        dests[i].is_default = !dests[i].instance && std::strcmp(dests[i].name, name.constData()) == 0;
    const bool written = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
    // The list is freed whether or not writing succeeded.
    cupsFreeDests(count, dests);
    return written;
}

} // namespace print
